#pragma once
// Test support: a file system mounted without execution (noexec) over a folder, seen by the
// calling thread only (and what it starts). The thread gets a mount namespace of its own, given up
// again at the end. Needs the right to mount.

#include "system/unique_fd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <utility>

namespace testsupport {

class NoExecutionMount {
public:
    explicit NoExecutionMount(std::string folder) : folder_(std::move(folder)) {
        sys::UniqueFd own(::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC));
        sys::UniqueFd workingFolder(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!own || !workingFolder || ::unshare(CLONE_NEWNS) != 0) {
            error_ = errno;
            return;
        }
        previous_ = std::move(own);
        workingFolder_ = std::move(workingFolder);
        mounted_ = ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOEXEC | MS_NOSUID | MS_NODEV,
                           "size=1m") == 0;
        if (!mounted_) {
            error_ = errno;
        }
    }
    ~NoExecutionMount() {
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
        // Going back to a namespace moves the thread to its root folder: it comes back to its
        // working folder after.
        if (previous_) {
            EXPECT_EQ(::setns(previous_.get(), CLONE_NEWNS), 0) << std::strerror(errno);
            EXPECT_EQ(::fchdir(workingFolder_.get()), 0) << std::strerror(errno);
        }
    }
    NoExecutionMount(const NoExecutionMount&) = delete;
    NoExecutionMount& operator=(const NoExecutionMount&) = delete;

    bool mounted() const { return mounted_; }
    // Why it is not mounted, an errno value.
    int error() const { return error_; }

private:
    std::string folder_;
    sys::UniqueFd previous_;
    sys::UniqueFd workingFolder_;
    bool mounted_ = false;
    int error_ = 0;
};

} // namespace testsupport
