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
#include <string_view>
#include <sys/types.h>

inline constexpr mode_t sharedFileMode = 0644;
inline constexpr mode_t sharedDirectoryMode = 0755;

// What went wrong, in words for the user.
using SharedFileResult = std::expected<void, std::string>;

// Creates the file only if nothing exists at the path, with the shared mode; an existing file
// keeps its contents and mode. True when this call created it.
bool createFileWithoutAdminRights(const wchar_t* path);
void createFileWithoutAdminRights(const std::filesystem::path& path);

// The mode of a log file that the controllers of every user of its folder append to: the shared
// file mode, writable also by those whom the folder lets write in it (its group, others), as they
// can replace the file anyway; in a folder with the sticky bit, where they cannot, by its owner
// only. The shared file mode when the folder cannot be examined.
mode_t sharedLogMode(const std::filesystem::path& folder);

// Changes a copy of the file in place (the copy's name is given); the file is replaced only
// when the edit succeeds.
using SharedFileEdit = std::function<SharedFileResult(const std::filesystem::path& copy)>;
// Says what the edited copy lacks of what it should hold, given the copy's bytes as read back
// from the disk (a write that ran out of room may have gone unreported) and the file's bytes as
// they were before the edit.
using SharedFileCheck =
    std::function<SharedFileResult(std::string_view copy, std::string_view original)>;

// A trial goes as far as the replacement and leaves it out: it tells whether the rewrite would
// succeed, a replacement that the folder refuses included (see folderLetsReplace), and the file,
// or its absence, stays as it is.
enum class Rewrite { replace, trial };

// How long a rewrite waits while one other writer holds the lock; also the age from which a
// lock or a copy that a writer left behind counts as abandoned.
inline constexpr std::chrono::milliseconds sharedFileLockWait{3000};

// Gives the file the shared mode, keeping its contents (after the edit, when one is given), by
// renaming a copy over it once the copy is on the disk and has passed the check; until then the
// copy is readable by its owner only. A missing file becomes an empty one first. A symbolic link
// is followed, and its target replaced, only when no other user can have planted it: the link
// and its folder belong to this user or root and the folder cannot be written by others. The
// file read is the one found when the links were checked, never a link put in its place. A
// target in another folder than the one named keeps its mode.
// The settings library's lock on the path is held from the reading to the rename, so that
// writers that take it never lose each other's changes; a lock left by a writer that ended is
// removed, and so are the copies and copy locks that such a writer left. A lock held by another
// writer for lockWait fails the rewrite. A file that cannot be read, a file that another program
// changed meanwhile, or any other failure, leaves everything as it was.
SharedFileResult rewriteFileWithoutAdminRights(
    const QString& path, const SharedFileEdit& edit = {}, const SharedFileCheck& check = {},
    std::chrono::milliseconds lockWait = sharedFileLockWait, Rewrite rewrite = Rewrite::replace);

// A folder that could not be made, and errno (ENOTDIR where something else stands at its name).
struct FolderFailure {
    std::filesystem::path folder;
    int error = 0;
};

// Creates the folder and its missing parents, each with the shared folder mode; folders that
// exist already are not touched. Stops at the first folder that cannot be made.
std::expected<void, FolderFailure>
createDirectoryWithoutAdminRights(const std::filesystem::path& path);
