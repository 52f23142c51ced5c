#pragma once
// Files and folders that the controller writes for the proxy to read. Each gets its mode set
// explicitly, never left to the umask: files 0644, folders 0755. Names may be in Windows form
// ('\' delimiters).

#include <QString>
#include <filesystem>
#include <sys/types.h>

inline constexpr mode_t sharedFileMode = 0644;
inline constexpr mode_t sharedDirectoryMode = 0755;

// Creates the file only if nothing exists at the path, with the shared mode; an existing file
// keeps its contents and mode. True when this call created it.
bool createFileWithoutAdminRights(const wchar_t* path);
void createFileWithoutAdminRights(const std::filesystem::path& path);

// Gives an existing file the shared mode and keeps its contents, by replacing it atomically
// with a copy. A missing file becomes an empty one; a file that cannot be read is left alone.
void rewriteFileWithoutAdminRights(const QString& path);

// Creates the folder and its missing parents, each with the shared folder mode; folders that
// exist already are not touched.
void createDirectoryWithoutAdminRights(const std::filesystem::path& path);
