#include "system/folder_replace_right.h"

#include <cstdint>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Whether this thread may act as the owner of any file (CAP_FOWNER in its effective set).
bool actsAsAnyOwner() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    constexpr std::uint32_t bit = 1u << (CAP_FOWNER % 32);
    return (data[CAP_FOWNER / 32].effective & bit) != 0;
}

} // namespace

bool folderLetsReplace(const std::filesystem::path& folder, const struct stat& file) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || (status.st_mode & S_ISVTX) == 0) {
        return true;
    }
    const uid_t user = ::geteuid();
    return file.st_uid == user || status.st_uid == user || actsAsAnyOwner();
}
