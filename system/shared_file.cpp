#include "system/shared_file.h"

#include "system/copy_leftovers.h"
#include "system/fd_io.h"
#include "system/file_system.h"
#include "system/folder_replace_right.h"
#include "system/shared_file_lock.h"
#include "system/trusted_links.h"
#include "system/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;
using sys::UniqueFd;

namespace {

std::unexpected<std::string> failure(std::string_view what, const fs::path& path, int error) {
    return std::unexpected(std::string(what) + " \"" + path.native() +
                           "\": " + sys::errorText(error));
}

// The file as it was before the rewrite; a missing file reads as empty, without a status.
struct Existing {
    std::string text;
    std::optional<struct stat> status;
};

// The file that the links were checked for, whole. Any failure other than a missing file is an
// error, so that a file which cannot be read is never replaced with less than it held.
std::expected<Existing, std::string> readExisting(const ResolvedFile& file) {
    auto fd = openResolvedFile(file);
    if (!fd) {
        return std::unexpected(std::move(fd.error()));
    }
    if (!*fd) {
        return Existing{};
    }
    Existing existing;
    existing.status.emplace();
    if (::fstat(fd->get(), &*existing.status) != 0) {
        return failure("Cannot read", file.path, errno);
    }
    auto text = sys::readAll(fd->get());
    if (!text) {
        return failure("Cannot read", file.path, text.error());
    }
    existing.text = std::move(*text);
    return existing;
}

// Until it has passed the check, the copy may hold what no other user may read: its owner's
// only.
constexpr mode_t copyMode = 0600;

// A uniquely named copy beside the target, readable by its owner only; its name, or errno.
std::expected<fs::path, int> writeCopy(const fs::path& target, std::string_view contents) {
    std::string name = copyNameTemplate(target);
    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd) {
        return std::unexpected(errno);
    }
    // mkostemp() applied the umask, which may have taken the owner's write permission.
    bool ok = ::fchmod(fd.get(), copyMode) == 0 && sys::writeAll(fd.get(), contents) &&
              ::fsync(fd.get()) == 0;
    const int error = errno;
    ok = ::close(fd.release()) == 0 && ok;
    if (!ok) {
        ::unlink(name.c_str());
        return std::unexpected(error);
    }
    return fs::path(std::move(name));
}

// The edited copy, put on the disk; the edit may have put a file of its own in the copy's place,
// but never a link to somewhere else. Read back and given its final mode through this
// descriptor, so that the file given the mode is the file checked. The descriptor, or errno.
std::expected<UniqueFd, int> settleCopy(const fs::path& copy) {
    UniqueFd fd(::open(copy.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd || ::fsync(fd.get()) != 0) {
        return std::unexpected(errno);
    }
    return fd;
}

// The settings library keeps the files it has read in memory and reads one again only when its
// size or its modification time (in milliseconds) changed: a copy of the old size, written in
// the old file's millisecond, would go unseen by readers in this process.
void makeChangeVisible(const fs::path& copy, const struct stat& old) {
    constexpr long nanosPerMilli = 1'000'000;
    constexpr long nanosPerSecond = 1'000'000'000;
    struct stat now {};
    if (::lstat(copy.c_str(), &now) != 0 || now.st_size != old.st_size ||
        now.st_mtim.tv_sec != old.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec / nanosPerMilli != old.st_mtim.tv_nsec / nanosPerMilli) {
        return;
    }
    struct timespec times[2] = {{0, UTIME_OMIT}, old.st_mtim};
    times[1].tv_nsec = (times[1].tv_nsec / nanosPerMilli + 1) * nanosPerMilli;
    if (times[1].tv_nsec >= nanosPerSecond) {
        times[1].tv_nsec -= nanosPerSecond;
        ++times[1].tv_sec;
    }
    ::utimensat(AT_FDCWD, copy.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Whether the file at the path is still the one that was read (or still missing): another
// program that writes it without the lock must not lose what it wrote.
bool isStill(const fs::path& target, const std::optional<struct stat>& read) {
    struct stat now {};
    if (::lstat(target.c_str(), &now) != 0) {
        return errno == ENOENT && !read;
    }
    return read && now.st_dev == read->st_dev && now.st_ino == read->st_ino &&
           now.st_size == read->st_size && now.st_mtim.tv_sec == read->st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == read->st_mtim.tv_nsec;
}

// The folder that the name is in, links followed; nothing when it cannot be found.
std::optional<fs::path> folderOf(const fs::path& named) {
    fs::path folder = named;
    folder.remove_filename();
    auto resolved = resolveTrustedLinks(folder.empty() ? fs::path(".") : folder);
    return resolved ? std::optional(std::move(resolved->path)) : std::nullopt;
}

SharedFileResult rewriteLocked(const fs::path& named, const SharedFileEdit& edit,
                               const SharedFileCheck& check, std::chrono::milliseconds lockWait,
                               Rewrite rewrite) {
    const auto resolved = resolveTrustedLinks(named);
    if (!resolved) {
        return std::unexpected(resolved.error());
    }
    const fs::path& target = resolved->path;
    removeLeftoverCopies(target, lockWait);
    const auto existing = readExisting(*resolved);
    if (!existing) {
        return std::unexpected(existing.error());
    }
    // A file that a link leads to in another folder is no shared file: it keeps its mode.
    const bool shared = !existing->status || folderOf(named) == target.parent_path();
    const mode_t mode = shared ? sharedFileMode : existing->status->st_mode & 07777;
    const auto copy = writeCopy(target, existing->text);
    if (!copy) {
        return failure("Cannot write a copy of", target, copy.error());
    }
    SharedFileResult edited = edit ? edit(*copy) : SharedFileResult();
    UniqueFd settled;
    if (edited) {
        if (auto fd = settleCopy(*copy); fd) {
            settled = std::move(*fd);
        } else {
            edited = failure("Cannot write a copy of", target, fd.error());
        }
    }
    if (edited && check) {
        if (const auto text = sys::readAll(settled.get()); !text) {
            edited = failure("Cannot read back the copy of", target, text.error());
        } else if (const SharedFileResult whole = check(*text, existing->text); !whole) {
            edited = std::unexpected("Cannot write \"" + target.native() +
                                     "\" whole (is the disk full?): " + whole.error());
        }
    }
    if (edited && ::fchmod(settled.get(), mode) != 0) {
        edited = failure("Cannot write a copy of", target, errno);
    }
    if (edited && existing->status) {
        makeChangeVisible(*copy, *existing->status);
    }
    if (edited && !isStill(target, existing->status)) {
        edited = std::unexpected("Cannot replace \"" + target.native() +
                                 "\": another program changed it during the save");
    }
    // A trial that makes no rename still tells the one that the folder would refuse.
    if (edited && rewrite == Rewrite::trial && existing->status &&
        !folderLetsReplace(target.parent_path(), *existing->status)) {
        edited = failure("Cannot replace", target, EPERM);
    }
    if (!edited || rewrite == Rewrite::trial) {
        ::unlink(copy->c_str());
        return edited;
    }
    if (::rename(copy->c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(copy->c_str());
        return failure("Cannot replace", target, error);
    }
    return {};
}

fs::path withoutTrailingSeparators(const fs::path& path) {
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return fs::path(std::move(text));
}

bool createFile(const fs::path& path) {
    const UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, sharedFileMode));
    if (!fd) {
        return false;
    }
    // open() applied the umask.
    ::fchmod(fd.get(), sharedFileMode);
    return true;
}

// Windows-form names ('\' delimiters) name the same files as their '/' form.
fs::path native(const fsys::NativeName& name) {
    return fs::path(name.str());
}

} // namespace

bool createFileWithoutAdminRights(const wchar_t* path) {
    return createFile(native(path));
}

void createFileWithoutAdminRights(const fs::path& path) {
    createFile(native(path.native()));
}

mode_t sharedLogMode(const fs::path& folder) {
    struct stat status {};
    if (::stat(native(folder.native()).c_str(), &status) != 0 || (status.st_mode & S_ISVTX) != 0) {
        return sharedFileMode;
    }
    return sharedFileMode | (status.st_mode & (S_IWGRP | S_IWOTH));
}

SharedFileResult rewriteFileWithoutAdminRights(const QString& path, const SharedFileEdit& edit,
                                               const SharedFileCheck& check,
                                               std::chrono::milliseconds lockWait,
                                               Rewrite rewrite) {
    // The leftover copies' ages are compared with it too.
    lockWait = boundedLockWait(lockWait);
    const fs::path named = native(path.toStdString());
    const auto lock = lockSharedFile(named, lockWait);
    if (!lock) {
        return std::unexpected(lock.error());
    }
    return rewriteLocked(named, edit, check, lockWait, rewrite);
}

std::expected<void, FolderFailure> createDirectoryWithoutAdminRights(const fs::path& path) {
    const fs::path dir = withoutTrailingSeparators(native(path.native()));
    if (dir.empty()) {
        return {};
    }
    const fs::path parent = dir.parent_path();
    if (!parent.empty() && parent != dir) {
        std::error_code error;
        const fs::file_status status = fs::status(parent, error);
        if (error || status.type() == fs::file_type::not_found) {
            if (auto made = createDirectoryWithoutAdminRights(parent); !made) {
                return made;
            }
        }
    }
    if (::mkdir(dir.c_str(), sharedDirectoryMode) == 0) {
        // mkdir() applied the umask. Never the mode of what a link put in its place leads to.
        const UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd) {
            ::fchmod(fd.get(), sharedDirectoryMode);
        }
        return {};
    }
    const int error = errno;
    if (error != EEXIST) {
        return std::unexpected(FolderFailure{dir, error});
    }
    struct stat existing {};
    if (::stat(dir.c_str(), &existing) != 0 || !S_ISDIR(existing.st_mode)) {
        return std::unexpected(FolderFailure{dir, ENOTDIR});
    }
    return {};
}
