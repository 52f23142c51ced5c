#pragma once
// Whether a folder lets this process replace a file in it, as a rename over the file would be
// let: a trial rewrite tells what the rename would refuse without making it.

#include <filesystem>
#include <sys/stat.h>

// In a folder with the sticky bit (a shared folder that many users write in, as /tmp) only the
// file's owner, the folder's owner or a process with the right to act as any file's owner may
// replace it. Write permission on the folder is not judged here: writing the copy beside the
// file has proved it. True when the folder cannot be examined: the rename itself then tells.
bool folderLetsReplace(const std::filesystem::path& folder, const struct stat& file);
