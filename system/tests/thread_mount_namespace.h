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
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <utility>

namespace testsupport {

class ThreadMountNamespace {
public:
    ThreadMountNamespace() {
        sys::UniqueFd own(::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC));
        if (!own) {
            fail("the thread's mount namespace cannot be opened");
            return;
        }
        sys::UniqueFd workingFolder(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!workingFolder) {
            fail("the working folder cannot be opened");
            return;
        }
        if (::unshare(CLONE_NEWNS) != 0) {
            lacksTheRight_ = errno == EPERM;
            fail("no mount namespace of the thread's own can be made");
            return;
        }
        previous_ = std::move(own);
        workingFolder_ = std::move(workingFolder);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            fail("the mounts cannot be made private");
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
    bool entered() const { return failure_.empty(); }
    // Why it is not, an errno value.
    int error() const { return error_; }
    // Why it is not, in words: what failed, and the system's words.
    const std::string& failure() const { return failure_; }
    // Whether that is for want of the right to mount (a plain user, a container without it).
    bool lacksTheRight() const { return lacksTheRight_; }

private:
    // `what` failed, as errno tells, read before anything else can change it.
    void fail(const char* what) {
        error_ = errno;
        failure_ = std::string(what) + ": " +
                   (error_ != 0 ? std::strerror(error_) : "the system gave no error number");
    }

    sys::UniqueFd previous_;
    sys::UniqueFd workingFolder_;
    int error_ = 0;
    std::string failure_;
    bool lacksTheRight_ = false;
};

} // namespace testsupport
