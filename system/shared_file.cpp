#include "system/shared_file.h"

#include "system/file_system.h"
#include "system/unique_fd.h"

#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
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

std::string reason(int error) {
    return std::system_category().message(error);
}

std::unexpected<std::string> failure(std::string_view what, const fs::path& path, int error) {
    return std::unexpected(std::string(what) + " \"" + path.native() + "\": " + reason(error));
}

// The file as it was before the rewrite; a missing file reads as empty, without a status.
struct Existing {
    std::string text;
    std::optional<struct stat> status;
};

// Any failure other than a missing file is an error, so that a file which cannot be read is
// never replaced with less than it held.
std::expected<Existing, int> readExisting(const fs::path& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return errno == ENOENT ? std::expected<Existing, int>(Existing{}) : std::unexpected(errno);
    }
    Existing existing;
    existing.status.emplace();
    if (::fstat(fd.get(), &*existing.status) != 0) {
        return std::unexpected(errno);
    }
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) {
            return existing;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(errno);
        }
        existing.text.append(buffer, static_cast<std::size_t>(n));
    }
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A new empty file with a unique name beside the target.
std::expected<std::pair<UniqueFd, fs::path>, int> uniqueFile(const fs::path& target) {
    std::string name = target.native() + ".XXXXXX";
    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd) {
        return std::unexpected(errno);
    }
    return std::pair(std::move(fd), fs::path(std::move(name)));
}

// A uniquely named copy beside the target, with the shared mode; its name, or errno.
std::expected<fs::path, int> writeCopy(const fs::path& target, std::string_view contents) {
    auto file = uniqueFile(target);
    if (!file) {
        return std::unexpected(file.error());
    }
    auto& [fd, name] = *file;
    bool ok = ::fchmod(fd.get(), sharedFileMode) == 0 && writeAll(fd.get(), contents) &&
              ::fsync(fd.get()) == 0;
    const int error = errno;
    ok = ::close(fd.release()) == 0 && ok;
    if (!ok) {
        ::unlink(name.c_str());
        return std::unexpected(error);
    }
    return std::move(name);
}

// Puts what was written to the file on the disk; 0, or errno.
int syncFile(const fs::path& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return fd && ::fsync(fd.get()) == 0 ? 0 : errno;
}

// Gives the copy a name under which nothing in this process has read it: the settings library
// would otherwise answer from what it believes it wrote.
std::expected<fs::path, int> renameToUniqueName(const fs::path& copy, const fs::path& target) {
    auto file = uniqueFile(target);
    if (!file) {
        return std::unexpected(file.error());
    }
    const fs::path& name = file->second;
    if (::rename(copy.c_str(), name.c_str()) != 0) {
        const int error = errno;
        ::unlink(name.c_str());
        return std::unexpected(error);
    }
    return name;
}

// The settings library keeps the files it has read in memory and reads one again only when its
// size or its modification time (in milliseconds) changed: a copy of the old size, written in
// the old file's millisecond, would go unseen by readers in this process.
void makeChangeVisible(const fs::path& copy, const struct stat& old) {
    constexpr long nanosPerMilli = 1'000'000;
    constexpr long nanosPerSecond = 1'000'000'000;
    struct stat now {};
    if (::stat(copy.c_str(), &now) != 0 || now.st_size != old.st_size ||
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
    ::utimensat(AT_FDCWD, copy.c_str(), times, 0);
}

// The file that symbolic links lead to; a missing file is written where it was named.
std::expected<fs::path, int> resolveLinks(const fs::path& path) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                           &std::free);
    if (real) {
        return fs::path(real.get());
    }
    return errno == ENOENT ? std::expected<fs::path, int>(path) : std::unexpected(errno);
}

SharedFileResult rewriteLocked(const fs::path& path, const SharedFileEdit& edit,
                               const SharedFileCheck& check) {
    const auto target = resolveLinks(path);
    if (!target) {
        return failure("Cannot open", path, target.error());
    }
    const auto existing = readExisting(*target);
    if (!existing) {
        return failure("Cannot read", *target, existing.error());
    }
    const auto copy = writeCopy(*target, existing->text);
    if (!copy) {
        return failure("Cannot write a copy of", *target, copy.error());
    }
    fs::path written = *copy;
    SharedFileResult edited = edit ? edit(written) : SharedFileResult();
    // The edit may have put a file of its own in the copy's place.
    if (edited && ::chmod(written.c_str(), sharedFileMode) != 0) {
        edited = failure("Cannot set the mode of", written, errno);
    }
    if (edited) {
        if (const int error = syncFile(written); error != 0) {
            edited = failure("Cannot write a copy of", *target, error);
        }
    }
    if (edited && check) {
        if (auto renamed = renameToUniqueName(written, *target); !renamed) {
            edited = failure("Cannot write a copy of", *target, renamed.error());
        } else {
            written = std::move(*renamed);
            if (const SharedFileResult whole = check(written); !whole) {
                edited = std::unexpected("Cannot write \"" + target->native() +
                                         "\" whole (is the disk full?): " + whole.error());
            }
        }
    }
    if (!edited) {
        ::unlink(written.c_str());
        return edited;
    }
    if (existing->status) {
        makeChangeVisible(written, *existing->status);
    }
    if (::rename(written.c_str(), target->c_str()) != 0) {
        const int error = errno;
        ::unlink(written.c_str());
        return failure("Cannot replace", *target, error);
    }
    return {};
}

// Why no file can be written in the folder (the disk is full, say); empty when one can. The lock
// library gives up on such a failure without saying why.
std::string whyNoFileIn(const fs::path& folder) {
    std::string name = (folder / ".lock-probe.XXXXXX").native();
    const UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd) {
        return reason(errno);
    }
    // As much as a lock file holds: a process id, a program and a host name.
    const std::string probe(64, '0');
    const bool ok = writeAll(fd.get(), probe) && ::fsync(fd.get()) == 0;
    const int error = errno;
    ::unlink(name.c_str());
    return ok ? std::string() : reason(error);
}

// Why the lock could not be had, after tryLock gave up.
std::string lockFailure(const QLockFile& lock, const std::string& lockName) {
    const std::string quoted = "its lock file \"" + lockName + "\"";
    switch (lock.error()) {
    case QLockFile::PermissionError:
        return quoted + " cannot be created: " + reason(EACCES);
    case QLockFile::LockFailedError: {
        qint64 pid = 0;
        QString host;
        QString application;
        if (lock.getLockInfo(&pid, &host, &application)) {
            const bool here = host.isEmpty() || host == QSysInfo::machineHostName();
            if (!here) {
                return quoted + " is held by process " + std::to_string(pid) + " on " +
                       host.toStdString();
            }
            if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) {
                return quoted + " is held by process " + std::to_string(pid);
            }
        }
        // Left by a writer that ended: the lock library removes such a file when it can.
        const std::string folder = fs::path(lockName).parent_path().native();
        if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0) {
            return quoted + " was left behind and cannot be removed: " + reason(errno);
        }
        return quoted + " was left behind and cannot be removed";
    }
    case QLockFile::NoError:
    case QLockFile::UnknownError:
        break;
    }
    const std::string why = whyNoFileIn(fs::path(lockName).parent_path());
    return quoted + " cannot be created" + (why.empty() ? std::string() : ": " + why);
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

SharedFileResult rewriteFileWithoutAdminRights(const QString& path, const SharedFileEdit& edit,
                                               const SharedFileCheck& check,
                                               std::chrono::milliseconds lockWait) {
    const fs::path named = native(path.toStdString());
    // The name under which the settings library locks the file while it writes it.
    const QString lockName =
        QFileInfo(QString::fromStdString(named.native())).absoluteFilePath() + ".lock";
    QLockFile lock(lockName);
    if (!lock.tryLock(static_cast<int>(lockWait.count()))) {
        return std::unexpected("Cannot lock \"" + named.native() +
                               "\": " + lockFailure(lock, lockName.toStdString()));
    }
    return rewriteLocked(named, edit, check);
}

void createDirectoryWithoutAdminRights(const fs::path& path) {
    const fs::path dir = withoutTrailingSeparators(native(path.native()));
    if (dir.empty()) {
        return;
    }
    const fs::path parent = dir.parent_path();
    if (!parent.empty() && parent != dir) {
        std::error_code error;
        const fs::file_status status = fs::status(parent, error);
        if (error || status.type() == fs::file_type::not_found) {
            createDirectoryWithoutAdminRights(parent);
        }
    }
    if (::mkdir(dir.c_str(), sharedDirectoryMode) == 0) {
        // mkdir() applied the umask.
        ::chmod(dir.c_str(), sharedDirectoryMode);
    }
}
