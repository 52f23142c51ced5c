#pragma once
// Test support: a mount namespace of the calling thread's own (and of what it starts), its mounts
// private, given up again at the end, when the thread comes back to its working folder. Needs the
// right to mount.

#include "system/unique_fd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#include <utility>

namespace testsupport {

class ThreadMountNamespace {
public:
    ThreadMountNamespace() {
        sys::UniqueFd own(::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC));
        sys::UniqueFd workingFolder(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!own || !workingFolder || ::unshare(CLONE_NEWNS) != 0) {
            error_ = errno;
            return;
        }
        previous_ = std::move(own);
        workingFolder_ = std::move(workingFolder);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            error_ = errno;
        }
    }
    ~ThreadMountNamespace() {
        // Going back to a namespace moves the thread to its root folder: it comes back to its
        // working folder after.
        if (previous_) {
            EXPECT_EQ(::setns(previous_.get(), CLONE_NEWNS), 0) << std::strerror(errno);
            EXPECT_EQ(::fchdir(workingFolder_.get()), 0) << std::strerror(errno);
        }
    }
    ThreadMountNamespace(const ThreadMountNamespace&) = delete;
    ThreadMountNamespace& operator=(const ThreadMountNamespace&) = delete;

    // Whether the thread is in a namespace of its own with private mounts.
    bool entered() const { return error_ == 0; }
    // Why it is not, an errno value.
    int error() const { return error_; }

private:
    sys::UniqueFd previous_;
    sys::UniqueFd workingFolder_;
    int error_ = 0;
};

} // namespace testsupport
