#pragma once
// The settings library's lock on a shared file ("<file>.lock", a lock file naming its holder's
// process), taken the way the library takes it, so that the library's own writers and ours
// exclude each other.

#include <QString>
#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>

class QLockFile;

class SharedFileLock {
public:
    explicit SharedFileLock(std::unique_ptr<QLockFile> lock);
    SharedFileLock(SharedFileLock&&) noexcept;
    SharedFileLock& operator=(SharedFileLock&&) noexcept;
    ~SharedFileLock();

private:
    std::unique_ptr<QLockFile> lock_;
};

// The wait within zero and years, so that deadlines and ages reckoned from it cannot overflow.
std::chrono::milliseconds boundedLockWait(std::chrono::milliseconds lockWait);

// Waits until the lock is had. A writer that saves again right after its last save first gives
// waiting writers a turn. A lock file that no running process holds (one that names no process
// included) and that is older than lockWait is removed. The wait ends in failure, saying why,
// once the same holder has kept the lock for lockWait, or after ten times lockWait in all while
// other writers took turns.
std::expected<SharedFileLock, std::string> lockSharedFile(const std::filesystem::path& file,
                                                          std::chrono::milliseconds lockWait);

// How long ago the file was last written, by the system clock.
std::chrono::system_clock::duration timeSinceModified(const struct stat& status);

// Removes the lock file when no running process holds it and it is at least minAge old; true
// when this call removed it.
bool removeAbandonedLock(const std::filesystem::path& lock, std::chrono::milliseconds minAge);
