#include "system/program_file_writers.h"

#include "system/fd_io.h"
#include "system/unique_fd.h"

#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace {

struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};
using OpenFolder = std::unique_ptr<DIR, FolderCloser>;

// The folder `name` within `parent`; null when it cannot be read (gone, or not ours to look at).
OpenFolder folderAt(int parent, const std::string& name) {
    sys::UniqueFd fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        return nullptr;
    }
    OpenFolder folder(::fdopendir(fd.get()));
    if (folder) {
        fd.release(); // the folder owns it now
    }
    return folder;
}

bool allDigits(std::string_view name) {
    return !name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether the descriptor `fd` of the process whose /proc folder is `process` was opened for
// writing, as the "flags:" line (octal) of its fdinfo says.
bool openedForWriting(int process, const std::string& fd) {
    const sys::UniqueFd info(
        ::openat(process, ("fdinfo/" + fd).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!info) {
        return false;
    }
    const auto text = sys::readAll(info.get());
    if (!text) {
        return false;
    }
    constexpr std::string_view key = "flags:";
    const auto at = text->find(key);
    if (at == std::string::npos) {
        return false;
    }
    const auto start = text->find_first_not_of(" \t", at + key.size());
    if (start == std::string::npos) {
        return false;
    }
    unsigned flags = 0;
    const char* first = text->data() + start;
    if (std::from_chars(first, text->data() + text->size(), flags, 8).ec != std::errc()) {
        return false;
    }
    return (flags & O_ACCMODE) != O_RDONLY;
}

} // namespace

std::optional<pid_t> processWritingTo(dev_t device, ino_t inode) {
    const OpenFolder proc(::opendir("/proc"));
    if (!proc) {
        return std::nullopt;
    }
    while (const dirent* entry = ::readdir(proc.get())) {
        const std::string pid = entry->d_name;
        if (!allDigits(pid)) {
            continue;
        }
        const sys::UniqueFd process(
            ::openat(::dirfd(proc.get()), pid.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        const OpenFolder fds = process ? folderAt(process.get(), "fd") : nullptr;
        if (!fds) {
            continue;
        }
        while (const dirent* fdEntry = ::readdir(fds.get())) {
            const std::string fd = fdEntry->d_name;
            struct stat file {};
            // The link leads to the open file itself, wherever it lies now.
            if (!allDigits(fd) || ::fstatat(::dirfd(fds.get()), fd.c_str(), &file, 0) != 0 ||
                file.st_dev != device || file.st_ino != inode) {
                continue;
            }
            if (openedForWriting(process.get(), fd)) {
                return std::stoi(pid);
            }
        }
    }
    return std::nullopt;
}
