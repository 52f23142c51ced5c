#pragma once
// Test support: the calling thread obeys files' permission bits as any user does, root included
// (root's capabilities that override them are lowered, for this thread only).

#include <initializer_list>
#include <linux/capability.h>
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

} // namespace testing_support
