#pragma once
// Following symbolic links only where no other user can have planted them: a user who can
// write a folder could otherwise point a file that another user's program rewrites at a file of
// their choice.

#include <expected>
#include <filesystem>
#include <string>

// The file that the name leads to (absolute, without links). A symbolic link on the way is
// followed only when it and its folder belong to this user or root and the folder cannot be
// written by other users; otherwise the text says why not. A missing last name is the file to
// create where it is named.
std::expected<std::filesystem::path, std::string>
resolveTrustedLinks(const std::filesystem::path& named);
