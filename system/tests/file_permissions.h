#pragma once
// Test support: the calling thread obeys files' permission bits as any user does, root included
// (root's capabilities that override them are lowered, for this thread only), or acts as another
// user.

#include <grp.h>
#include <initializer_list>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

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

// The calling thread acts as a user without administrator rights, with that user's id as its
// group and no other groups, for the scope (root only). Through the raw system calls, which
// change this thread alone: glibc's wrappers would change every thread of the process. The real
// and saved ids stay root's, so that the rights come back at the end.
class ScopedThreadUser {
public:
    explicit ScopedThreadUser(uid_t user) {
        const int count = ::getgroups(0, nullptr);
        if (::geteuid() != 0 || count < 0) {
            return;
        }
        groups_.resize(static_cast<std::size_t>(count));
        if (::getgroups(count, groups_.data()) != count) {
            return;
        }
        group_ = ::getegid();
        active_ = ::syscall(SYS_setgroups, 0, nullptr) == 0 &&
                  ::syscall(SYS_setresgid, -1, static_cast<gid_t>(user), -1) == 0 &&
                  ::syscall(SYS_setresuid, -1, user, -1) == 0;
        if (!active_) {
            restore();
        }
    }
    ScopedThreadUser(const ScopedThreadUser&) = delete;
    ScopedThreadUser& operator=(const ScopedThreadUser&) = delete;
    ~ScopedThreadUser() {
        if (active_) {
            restore();
        }
    }

    // False when the thread could not be made to act as the user.
    bool active() const { return active_; }

private:
    void restore() {
        // Root's rights come back with root's effective id, before the groups can be set again.
        ::syscall(SYS_setresuid, -1, 0, -1);
        ::syscall(SYS_setresgid, -1, group_, -1);
        ::syscall(SYS_setgroups, groups_.size(), groups_.data());
    }

    std::vector<gid_t> groups_;
    gid_t group_ = 0;
    bool active_ = false;
};

} // namespace testing_support
