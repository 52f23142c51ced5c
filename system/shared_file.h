#pragma once
// Files and folders that the controller writes for the proxy to read. Each gets its mode set
// explicitly, never left to the umask: files 0644, folders 0755. Names may be in Windows form
// ('\' delimiters).

#include <QString>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>

inline constexpr mode_t sharedFileMode = 0644;
inline constexpr mode_t sharedDirectoryMode = 0755;

// What went wrong, in words for the user.
using SharedFileResult = std::expected<void, std::string>;

// Creates the file only if nothing exists at the path, with the shared mode; an existing file
// keeps its contents and mode. True when this call created it.
bool createFileWithoutAdminRights(const wchar_t* path);
void createFileWithoutAdminRights(const std::filesystem::path& path);

// Changes a copy of the file in place (the copy's name is given); the file is replaced only
// when the edit succeeds.
using SharedFileEdit = std::function<SharedFileResult(const std::filesystem::path& copy)>;
// Reads the edited copy back from the disk, under a name that nothing in this process has opened
// before, and says what it lacks of what the edit wrote (a write that ran out of room may have
// gone unreported).
using SharedFileCheck = std::function<SharedFileResult(const std::filesystem::path& copy)>;

// How long a rewrite waits for another writer's lock before it gives up.
inline constexpr std::chrono::milliseconds sharedFileLockWait{3000};

// Gives the file the shared mode, keeping its contents (after the edit, when one is given), by
// renaming a copy over it once the copy is on the disk and has passed the check. A missing file
// becomes an empty one first; a symbolic link is followed and its target replaced. The settings
// library's lock on the path is held from the reading to the rename, so that writers that take
// it never lose each other's changes; a stale lock is removed where it can be, and a lock that
// cannot be had within lockWait fails the rewrite. A file that cannot be read, or any other
// failure, leaves everything as it was.
SharedFileResult
rewriteFileWithoutAdminRights(const QString& path, const SharedFileEdit& edit = {},
                              const SharedFileCheck& check = {},
                              std::chrono::milliseconds lockWait = sharedFileLockWait);

// Creates the folder and its missing parents, each with the shared folder mode; folders that
// exist already are not touched.
void createDirectoryWithoutAdminRights(const std::filesystem::path& path);
