#include "system/shared_file_lock.h"

#include "system/fd_io.h"
#include "system/unique_fd.h"

#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sys::UniqueFd;

namespace {

using Clock = std::chrono::steady_clock;

// What a lock file says of its holder; a file that names no process (its holder was killed
// before it wrote its text) gives nothing.
struct LockHolder {
    long long pid = 0;
    std::string host;
};

std::optional<LockHolder> holderNamedIn(std::string_view text) {
    const auto line = [&text] {
        const std::size_t end = text.find('\n');
        const std::string_view first = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        return first;
    };
    const std::string_view pid = line();
    LockHolder holder;
    if (pid.empty() || pid.size() > 18 ||
        !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    holder.pid = std::stoll(std::string(pid));
    if (holder.pid <= 0 || holder.pid > std::numeric_limits<pid_t>::max()) {
        return std::nullopt;
    }
    line(); // the program
    holder.host = std::string(line());
    return holder;
}

// Whether the holder runs on this host; a lock file that names no host was written here.
bool namesThisHost(const LockHolder& holder) {
    return holder.host.empty() || holder.host == QSysInfo::machineHostName().toStdString();
}

bool isRunningHere(const LockHolder& holder) {
    if (!namesThisHost(holder)) {
        // Cannot be told from here.
        return true;
    }
    return ::kill(static_cast<pid_t>(holder.pid), 0) == 0 || errno == EPERM;
}

// The one writer that made the lock file now at the path: each lock is a new file.
using LockIdentity = std::tuple<dev_t, ino_t, long, long>;

std::optional<LockIdentity> identityOf(const fs::path& lock) {
    struct stat st {};
    if (::lstat(lock.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return LockIdentity{st.st_dev, st.st_ino, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

// A writer that saves in a loop would take the lock again before a waiting writer, which polls,
// ever sees it free: after a save this process waits this long before it locks again.
constexpr auto turnForOthers = 25ms;
std::atomic<Clock::rep> lastRelease{0};

void giveOthersATurn() {
    const Clock::time_point released{Clock::duration(lastRelease.load())};
    const auto until = released + turnForOthers;
    if (released.time_since_epoch().count() != 0 && Clock::now() < until) {
        std::this_thread::sleep_until(until);
    }
}

// Between polls of a held lock: short, and different in each writer, so that no two writers
// keep polling in step.
std::chrono::milliseconds pollInterval() {
    thread_local std::minstd_rand random(
        static_cast<unsigned>(::getpid()) ^
        static_cast<unsigned>(Clock::now().time_since_epoch().count()));
    return std::chrono::milliseconds(2 + random() % 7);
}

// Why no file can be written in the folder (the disk is full, say); empty when one can. The lock
// library gives up on such a failure without saying why.
std::string whyNoFileIn(const fs::path& folder) {
    std::string name = (folder / ".lock-probe.XXXXXX").native();
    const UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd) {
        return sys::errorText(errno);
    }
    // As much as a lock file holds: a process id, a program and a host name.
    const std::string probe(64, '0');
    const bool ok = sys::writeAll(fd.get(), probe) && ::fsync(fd.get()) == 0;
    const int error = errno;
    ::unlink(name.c_str());
    return ok ? std::string() : sys::errorText(error);
}

// Whether a running process holds the lock file, by its advisory lock, which the lock library
// takes on every lock file it makes and which ends with its holder.
bool isLockedByItsHolder(const fs::path& lock) {
    const UniqueFd fd(::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    return fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// Why the lock could not be had.
std::string lockFailure(const QLockFile& lock, const fs::path& lockName) {
    const std::string quoted = "its lock file \"" + lockName.native() + "\"";
    switch (lock.error()) {
    case QLockFile::PermissionError: {
        // The library says the same of a folder that may not be written and of a read-only
        // file system; a person looks for a permission in vain in the second case.
        const std::string why = whyNoFileIn(lockName.parent_path());
        return quoted + " cannot be created: " + (why.empty() ? sys::errorText(EACCES) : why);
    }
    case QLockFile::LockFailedError: {
        qint64 pid = 0;
        QString host;
        QString application;
        if (lock.getLockInfo(&pid, &host, &application)) {
            const LockHolder holder{pid, host.toStdString()};
            if (isRunningHere(holder)) {
                return quoted + " is held by process " + std::to_string(pid) +
                       (namesThisHost(holder) ? std::string() : " on " + holder.host) +
                       ", which is still running: try again later";
            }
        } else if (isLockedByItsHolder(lockName)) {
            return quoted + " is held by a running process: try again later";
        }
        // Left by a writer that ended, and not removed.
        const std::string folder = lockName.parent_path().native();
        if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0) {
            return quoted + " was left behind and cannot be removed: " + sys::errorText(errno);
        }
        return quoted + " was left behind and cannot be removed";
    }
    case QLockFile::NoError:
    case QLockFile::UnknownError:
        break;
    }
    const std::string why = whyNoFileIn(lockName.parent_path());
    return quoted + " cannot be created" + (why.empty() ? std::string() : ": " + why);
}

} // namespace

SharedFileLock::SharedFileLock(std::unique_ptr<QLockFile> lock) : lock_(std::move(lock)) {}
SharedFileLock::SharedFileLock(SharedFileLock&&) noexcept = default;
SharedFileLock& SharedFileLock::operator=(SharedFileLock&&) noexcept = default;

SharedFileLock::~SharedFileLock() {
    if (lock_) {
        lock_->unlock();
        lastRelease.store(Clock::now().time_since_epoch().count());
    }
}

std::chrono::system_clock::duration timeSinceModified(const struct stat& status) {
    const auto modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(status.st_mtim.tv_sec) +
            std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
    return std::chrono::system_clock::now() - modified;
}

bool removeAbandonedLock(const fs::path& lock, std::chrono::milliseconds minAge) {
    const UniqueFd fd(::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // Held by the advisory lock while this call looks at it: a remover of the lock library
    // takes it too before it removes the file.
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        return false;
    }
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
        return false;
    }
    if (timeSinceModified(opened) < minAge) {
        return false;
    }
    const auto text = sys::readAll(fd.get());
    if (!text) {
        return false;
    }
    if (const auto holder = holderNamedIn(*text); holder && isRunningHere(*holder)) {
        return false;
    }
    // Still the file that was looked at.
    struct stat named {};
    if (::lstat(lock.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino) {
        return false;
    }
    return ::unlink(lock.c_str()) == 0;
}

std::chrono::milliseconds boundedLockWait(std::chrono::milliseconds lockWait) {
    // Ten times the wait is added to the clock, and the wait is compared with ages in the system
    // clock's unit: a twentieth of either range leaves room for both.
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    constexpr milliseconds most =
        std::min(duration_cast<milliseconds>(Clock::duration::max()),
                 duration_cast<milliseconds>(std::chrono::system_clock::duration::max())) /
        20;
    return std::clamp(lockWait, milliseconds::zero(), most);
}

std::expected<SharedFileLock, std::string> lockSharedFile(const fs::path& file,
                                                          std::chrono::milliseconds lockWait) {
    lockWait = boundedLockWait(lockWait);
    // The name under which the settings library locks the file while it writes it.
    const fs::path lockName =
        QFileInfo(QString::fromStdString(file.native())).absoluteFilePath().toStdString() + ".lock";
    giveOthersATurn();
    auto lock = std::make_unique<QLockFile>(QString::fromStdString(lockName.native()));
    const auto started = Clock::now();
    const auto latest = started + lockWait * 10;
    auto deadline = started + lockWait;
    std::optional<LockIdentity> seen = identityOf(lockName);
    for (;;) {
        if (lock->tryLock(0)) {
            return SharedFileLock(std::move(lock));
        }
        if (lock->error() != QLockFile::LockFailedError) {
            break;
        }
        if (removeAbandonedLock(lockName, lockWait)) {
            continue;
        }
        const auto now = Clock::now();
        if (const auto current = identityOf(lockName); current != seen) {
            // Another writer had its turn: the wait starts again.
            seen = current;
            deadline = std::min(now + lockWait, latest);
        }
        if (now >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(pollInterval(), deadline - now));
    }
    return std::unexpected("Cannot lock \"" + file.native() +
                           "\": " + lockFailure(*lock, lockName));
}
