#pragma once
// Test support: a file system mounted without execution (noexec) over a folder, seen by the
// calling thread only (and what it starts). The thread gets a mount namespace of its own, given up
// again at the end. Needs the right to mount.

#include "system/tests/thread_mount_namespace.h"

#include <cerrno>
#include <string>
#include <sys/mount.h>
#include <utility>

namespace testsupport {

class NoExecutionMount {
public:
    explicit NoExecutionMount(std::string folder) : folder_(std::move(folder)) {
        if (!namespace_.entered()) {
            error_ = namespace_.error();
            return;
        }
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOEXEC | MS_NOSUID | MS_NODEV,
                           "size=1m") == 0;
        if (!mounted_) {
            error_ = errno;
        }
    }
    ~NoExecutionMount() {
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    NoExecutionMount(const NoExecutionMount&) = delete;
    NoExecutionMount& operator=(const NoExecutionMount&) = delete;

    bool mounted() const { return mounted_; }
    // Why it is not mounted, an errno value.
    int error() const { return error_; }

private:
    // First, so that it is left last.
    ThreadMountNamespace namespace_;
    std::string folder_;
    bool mounted_ = false;
    int error_ = 0;
};

} // namespace testsupport
