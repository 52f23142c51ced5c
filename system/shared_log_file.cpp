#include "system/shared_log_file.h"

#include "system/fd_io.h"
#include "system/shared_file.h"
#include "system/trusted_links.h"

#include <cerrno>
#include <chrono>
#include <expected>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <optional>
#include <spdlog/common.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace utils {

namespace {

using sys::UniqueFd;

// The name changes under an open only while another process rotates or starts the log.
constexpr int openTries = 5;

FileIdentity identityOf(const struct stat& status) {
    return {status.st_dev, status.st_ino};
}

std::unexpected<std::string> refused(const std::string& name, const std::string& why) {
    return std::unexpected("Failed opening file " + name + " for writing: " + why);
}

constexpr const char* notRegularFile = "it is not a regular file";

// Each file's folder, so that it gets the shared mode: a fallback's may be another, as
// "_fallback" goes before the last dot of the path. The error would otherwise name no folder
// that could not be made.
std::expected<void, std::string> makeFolder(const std::string& name) {
    const auto folder =
        createDirectoryWithoutAdminRights(std::filesystem::path(name).parent_path());
    if (!folder) {
        return std::unexpected(fmt::format("The folder \"{}\" cannot be created: {}",
                                           folder.error().folder.native(),
                                           sys::errorText(folder.error().error)));
    }
    return {};
}

// One try; no descriptor when the file appeared, went away or was replaced between the check
// and the open, as when another process rotates the log.
std::expected<UniqueFd, std::string> openOnce(const std::string& name,
                                              const LogFileCheckedHook& checked) {
    const auto resolved = resolveTrustedLinks(name);
    if (!resolved) {
        return std::unexpected(resolved.error());
    }
    if (checked) {
        checked();
    }
    // Without waiting for a reader of a fifo; a link put at the name is not followed, and one
    // never to make a file.
    constexpr int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const std::filesystem::path& path = resolved->path;
    const mode_t mode = sharedLogMode(path.parent_path());
    UniqueFd fd(::open(path.c_str(), resolved->found ? flags : flags | O_CREAT | O_EXCL, mode));
    if (!fd) {
        const int error = errno;
        if ((error == EEXIST && !resolved->found) || (error == ENOENT && resolved->found)) {
            return UniqueFd();
        }
        if (error == ELOOP) {
            return refused(name, "another program put a symbolic link at its name");
        }
        // A fifo without a reader, a socket.
        return refused(name, error == ENXIO ? notRegularFile : sys::errorText(error));
    }
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) {
        return refused(name, sys::errorText(errno));
    }
    if (!S_ISREG(opened.st_mode)) {
        return refused(name, notRegularFile);
    }
    if (!resolved->found) {
        // open() applied the umask.
        ::fchmod(fd.get(), mode);
    }
    // The file opened must be the one checked, and still be what the name leads to: a folder on
    // the way may have been swapped meanwhile.
    const auto now = resolveTrustedLinks(name);
    if (!now) {
        return std::unexpected(now.error());
    }
    if ((resolved->found && *resolved->found != identityOf(opened)) ||
        now->found != identityOf(opened)) {
        return UniqueFd();
    }
    const int status = ::fcntl(fd.get(), F_GETFL);
    if (status == -1 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
        return refused(name, sys::errorText(errno));
    }
    return fd;
}

std::expected<UniqueFd, std::string> openLogFile(const std::string& name,
                                                 const LogFileCheckedHook& checked) {
    if (auto folder = makeFolder(name); !folder) {
        return std::unexpected(folder.error());
    }
    for (int i = 0; i < openTries; ++i) {
        auto fd = openOnce(name, checked);
        if (!fd || *fd) {
            return fd;
        }
    }
    return std::unexpected("Cannot open \"" + name +
                           "\": another program replaced it while it was opened");
}

enum class Lock { had, busy, unsupported };

// flock() locks the open file, which each sink opened itself: sinks in one process exclude each
// other as those of two processes do. Tried once when the deadline has passed.
Lock lockFile(int fd, std::chrono::steady_clock::time_point deadline,
              const LogLockTakenHook& taken) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            return Lock::unsupported;
        }
        if (taken) {
            taken();
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return Lock::busy;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Lock::had;
}

class HeldLock {
public:
    explicit HeldLock(int fd) : fd_(fd) {}
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock() { ::flock(fd_, LOCK_UN); }

private:
    int fd_;
};

} // namespace

std::string rotatedLogName(const std::string& name, std::size_t index) {
    return spdlog::sinks::rotating_file_sink_st::calc_filename(name, index);
}

SharedRotatingFileSink::SharedRotatingFileSink(std::string name, std::size_t maxSize,
                                               std::size_t maxFiles, LogFileCheckedHook checked,
                                               LogLockTakenHook lockTaken)
    : name_(std::move(name)), maxSize_(maxSize), maxFiles_(maxFiles), checked_(std::move(checked)),
      lockTaken_(std::move(lockTaken)) {
    auto fd = openLogFile(name_, checked_);
    if (!fd) {
        throw spdlog::spdlog_ex(fd.error());
    }
    fd_ = std::move(*fd);
}

bool SharedRotatingFileSink::reopen() {
    auto fd = openLogFile(name_, checked_);
    if (!fd) {
        return false;
    }
    fd_ = std::move(*fd);
    return true;
}

bool SharedRotatingFileSink::nameLeadsToOpenFile() const {
    struct stat named {};
    struct stat open {};
    return ::stat(name_.c_str(), &named) == 0 && ::fstat(fd_.get(), &open) == 0 &&
           identityOf(named) == identityOf(open);
}

// The caller holds the lock on the file at the name. A copy missing on the way is no failure;
// "<name>.<maxFiles>" is replaced.
void SharedRotatingFileSink::rotate() {
    if (maxFiles_ == 0) {
        ::unlink(name_.c_str());
        return;
    }
    for (std::size_t i = maxFiles_; i > 0; --i) {
        ::rename(rotatedLogName(name_, i - 1).c_str(), rotatedLogName(name_, i).c_str());
    }
}

void SharedRotatingFileSink::sink_it_(const spdlog::details::log_msg& msg) {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    const std::string_view line(formatted.data(), formatted.size());
    if (writeUnderLock(line)) {
        return;
    }
    // The file at the name may have been moved on while the lock was waited for: a moved copy is
    // full, and may be past the last kept one. The file held is kept when the name is refused.
    if (!nameLeadsToOpenFile()) {
        reopen();
    }
    sys::writeAll(fd_.get(), line);
}

bool SharedRotatingFileSink::writeUnderLock(std::string_view line) {
    // The log moved on by the others' rotations is followed for the whole wait, however often: each
    // pass that follows it had the lock.
    const auto deadline = std::chrono::steady_clock::now() + sharedLogLockWait;
    for (bool first = true; first || std::chrono::steady_clock::now() < deadline; first = false) {
        if (!nameLeadsToOpenFile() && !reopen()) {
            return false;
        }
        const Lock lock =
            lockFile(fd_.get(), lockBusy_ ? std::chrono::steady_clock::time_point::min() : deadline,
                     lockTaken_);
        lockBusy_ = lock == Lock::busy;
        if (lock == Lock::busy) {
            return false;
        }
        std::optional<HeldLock> held;
        if (lock == Lock::had) {
            held.emplace(fd_.get());
        }
        // Rotated by another process before the lock was had.
        if (!nameLeadsToOpenFile()) {
            continue;
        }
        struct stat status {};
        if (::fstat(fd_.get(), &status) != 0) {
            return false;
        }
        const auto size = static_cast<std::size_t>(status.st_size);
        if (size > 0 && size + line.size() > maxSize_) {
            rotate();
            continue;
        }
        sys::writeAll(fd_.get(), line);
        return true;
    }
    return false;
}

} // namespace utils
