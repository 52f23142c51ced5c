/*
 * Decides at construction whether this process is the first instance for the user: it opens a
 * per-user lock file and takes a non-blocking exclusive flock on it, keeping the descriptor in
 * lock_ so the lock lasts as long as the object. Only a lock already held elsewhere marks a second
 * instance. Any other failure is logged, and the program runs as the first instance. lockPath
 * builds the file's name, and openLockFile checks what it opens before the lock is tried.
 */
#include "system/SingleInstanceManager.h"

#include "system/fd_io.h"
#include "system/folders.h"
#include "system/startup_paths.h"
#include "system/trusted_links.h"

#include <QSysInfo>
#include <algorithm>
#include <cerrno>
#include <expected>
#include <fcntl.h>
#include <filesystem>
#include <spdlog/spdlog.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owner read and write only; this applies only when open creates the file.
constexpr mode_t lockFileMode = 0600;

// The lock file: links are followed to its folder only where no other user can have planted
// them, never at its own name, and it must be a plain file of this user.
std::expected<sys::UniqueFd, std::string> openLockFile(const std::string& named) {
    const std::filesystem::path path(named);
    // lockPath returns an empty string when there is no user folder, and an empty path is not
    // absolute, so that case ends here.
    if (!path.is_absolute()) {
        return std::unexpected("there is no user configuration folder");
    }
    if (!path::forceDirectories(path.parent_path().native())) {
        return std::unexpected("cannot create its folder: " + sys::errorText(errno));
    }
    const auto folder = resolveTrustedLinks(path.parent_path());
    if (!folder) {
        return std::unexpected(folder.error());
    }
    // The name is joined to the resolved folder rather than the given one, so only the last
    // component is left for open to handle.
    const std::filesystem::path file = folder->path / path.filename();
    // O_NOFOLLOW makes open fail with ELOOP on a symbolic link at the name, and O_CLOEXEC keeps
    // exec'd children from holding the descriptor, and with it the lock.
    sys::UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, lockFileMode));
    if (!fd) {
        return std::unexpected(errno == ELOOP ? std::string("a symbolic link stands at its name")
                                              : sys::errorText(errno));
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return std::unexpected(sys::errorText(errno));
    }
    // O_CREAT also opens whatever already stands at the name, so a directory-free non-regular
    // object or another user's file is refused here.
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        return std::unexpected("it is not a file of this user");
    }
    return fd;
}

} // namespace

SingleInstanceManager::SingleInstanceManager(const QString& key) : key_(key) {
    const std::string path = lockPath(key);
    auto fd = openLockFile(path);
    if (!fd) {
        spdlog::warn("Cannot use the single-instance lock \"{}\" ({}); running without it", path,
                     fd.error());
        return;
    }
    // Retried only on EINTR. EWOULDBLOCK means another process holds the lock; on that or any
    // other error lock_ stays empty.
    while (::flock(fd->get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            secondInstance_ = true;
            return;
        }
        if (errno != EINTR) {
            spdlog::warn("Cannot lock the single-instance lock \"{}\" ({}); running without it",
                         path, sys::errorText(errno));
            return;
        }
    }
    lock_ = std::move(*fd);
}

QString SingleInstanceManager::getSharedMemoryUniqueId() const {
    return key_ + QStringLiteral(" Shared Memory");
}

std::string SingleInstanceManager::lockPath(const QString& key) {
    const std::string folder = userFolderPath();
    if (folder.empty()) {
        return {};
    }
    std::string name = key.toStdString();
    // A slash in the key would otherwise add folder levels; "a/b" becomes "a_b".
    std::ranges::replace(name, '/', '_');
    const std::string host = QSysInfo::machineHostName().toStdString();
    // With key "a/b" and host "pc" this is the folder followed by "a_b.pc.lock"; with no host name
    // it is the folder followed by "a_b.lock".
    return folder + name + (host.empty() ? "" : "." + host) + ".lock";
}
