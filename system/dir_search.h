#pragma once
// A directory search as the Windows find functions do it: a pattern of folder and mask, one
// entry at a time, each with Windows file attributes.

#include "system/file_system.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace path {

// A set of Windows file attributes.
using FileAttr = std::uint32_t;

namespace fileAttr {
inline constexpr FileAttr readOnly = 0x1;
inline constexpr FileAttr hidden = 0x2;
inline constexpr FileAttr system = 0x4;
inline constexpr FileAttr directory = 0x10;
inline constexpr FileAttr archive = 0x20;
inline constexpr FileAttr normal = 0x80;
inline constexpr FileAttr temporary = 0x100;
} // namespace fileAttr

// On this system: a name starting with '.' is hidden (not "." and ".."), a file without any
// write permission is read-only, and what is neither a regular file nor a folder (devices,
// sockets, dangling links) is a system entry; an entry with none of these is normal.
FileAttr attributesOf(const fsys::FileStatus& status, std::wstring_view name);

// One entry found by a search.
struct FindData {
    FileAttr attributes = 0;
    std::uint64_t creationTime = 0; // Windows file times
    std::uint64_t lastAccessTime = 0;
    std::uint64_t lastWriteTime = 0;
    std::uint32_t sizeHigh = 0;
    std::uint32_t sizeLow = 0;
    std::wstring name;
    std::wstring shortName; // this system has no short names: always empty
};

class DirSearch {
public:
    // Starts a search for the pattern ("dir\*.txt"); the first match goes to `entry`. Nothing
    // when the folder cannot be read or nothing matches. A mask without wildcards names the
    // entry exactly (file names here are case-sensitive); with wildcards, case is ignored.
    static std::optional<DirSearch> findFirst(std::wstring_view pattern, FindData& entry);
    // The next match; false at the end.
    bool findNext(FindData& entry);

private:
    DirSearch(std::optional<fsys::DirectoryReader> reader, std::wstring mask)
        : reader_(std::move(reader)), mask_(std::move(mask)) {}

    std::optional<fsys::DirectoryReader> reader_; // empty for an exact name: one entry only
    std::wstring mask_;
};

} // namespace path
