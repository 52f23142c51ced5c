#pragma once
// Test support: the calling thread obeys files' permission bits as any user does, root included
// (root's capabilities that override them are lowered, for this thread only), or reaches files
// as another user.

#include <initializer_list>
#include <linux/capability.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testing_support {

class ScopedFilePermissions {
public:
    // CAP_FOWNER among the lowered makes the sticky bit of a folder hold for root too.
    explicit ScopedFilePermissions(std::initializer_list<int> lowered = {CAP_DAC_OVERRIDE,
                                                                         CAP_DAC_READ_SEARCH}) {
        if (::syscall(SYS_capget, &header_, saved_) != 0) {
            return;
        }
        __user_cap_data_struct kept[_LINUX_CAPABILITY_U32S_3];
        for (int i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i) {
            kept[i] = saved_[i];
        }
        for (const int capability : lowered) {
            kept[capability / 32].effective &= ~(1u << (capability % 32));
        }
        active_ = ::syscall(SYS_capset, &header_, kept) == 0;
    }
    ScopedFilePermissions(const ScopedFilePermissions&) = delete;
    ScopedFilePermissions& operator=(const ScopedFilePermissions&) = delete;
    ~ScopedFilePermissions() {
        if (active_) {
            ::syscall(SYS_capset, &header_, saved_);
        }
    }

    // False when the bits could not be made to hold.
    bool active() const { return active_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[_LINUX_CAPABILITY_U32S_3] = {};
    bool active_ = false;
};

// The calling thread reaches files as another user does: it is checked as that user, and the
// files it creates are that user's. Root only (active() is false otherwise); root's rights over
// files are lowered with it, for this thread only, and come back at the end.
class ScopedFileUser {
public:
    ScopedFileUser(uid_t user, gid_t group) {
        if (::geteuid() != 0) {
            return;
        }
        // The group first, while the thread may still change it.
        ::setfsgid(group);
        ::setfsuid(user);
        // Each call gives the id before it: an id that cannot be set (-1) reads the current one.
        active_ = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) == user &&
                  static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1))) == group;
    }
    ScopedFileUser(const ScopedFileUser&) = delete;
    ScopedFileUser& operator=(const ScopedFileUser&) = delete;
    ~ScopedFileUser() {
        if (::geteuid() == 0) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }

    bool active() const { return active_; }

private:
    bool active_ = false;
};

} // namespace testing_support
