#pragma once
// Following symbolic links only where no other user can have planted them: a user who can
// write a folder could otherwise point a file that another user's program rewrites at a file of
// their choice.

#include "system/unique_fd.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

// Which file a name led to when it was looked at.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The file that a name leads to (absolute, without links) and the file found there when the
// links were checked; nothing found when the last name was missing.
struct ResolvedFile {
    std::filesystem::path path;
    std::optional<FileIdentity> found;
};

// A symbolic link on the way is followed only when it and its folder belong to this user or
// root and the folder cannot be written by other users; otherwise the text says why not. A
// missing last name is the file to create where it is named.
std::expected<ResolvedFile, std::string> resolveTrustedLinks(const std::filesystem::path& named);

// Opens the resolved file for reading without following a link at its last name, and only when
// it is the file that was found there; a file that is still missing gives no descriptor. A link
// or another file put in its place, or a file removed or created since, fails, saying so.
std::expected<sys::UniqueFd, std::string> openResolvedFile(const ResolvedFile& file);
