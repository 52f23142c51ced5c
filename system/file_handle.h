#pragma once
// An operating-system file opened by Windows-style parameters (access, creation disposition,
// flags) on POSIX descriptors. Sharing modes have no counterpart here and are not applied.

#include "system/file_system.h"

#include <cstdint>
#include <string>

namespace st {

namespace win32 {
inline constexpr std::uint32_t genericRead = 0x80000000u;
inline constexpr std::uint32_t genericWrite = 0x40000000u;

inline constexpr std::uint32_t createAlways = 2;
inline constexpr std::uint32_t openExisting = 3;
inline constexpr std::uint32_t openAlways = 4;

inline constexpr std::uint32_t fileAttributeNormal = 0x80u;
inline constexpr std::uint32_t fileFlagDeleteOnClose = 0x04000000u;
inline constexpr std::uint32_t fileFlagSequentialScan = 0x08000000u;
inline constexpr std::uint32_t fileFlagRandomAccess = 0x10000000u;

inline constexpr std::uint32_t fileShareRead = 1;
inline constexpr std::uint32_t fileShareWrite = 2;
inline constexpr std::uint32_t fileShareDelete = 4;
} // namespace win32

// Sole owner of a descriptor; a file opened with the delete-on-close flag is removed when the
// handle closes, as the last Windows handle would remove it.
class FileHandle {
public:
    FileHandle() = default;
    // Adopts a descriptor opened elsewhere.
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { close(); }

    // Opens or creates the file; an invalid handle on failure (errno tells why). A folder is
    // not a file: opening one fails with EISDIR. The descriptor is not inherited by children.
    static FileHandle open(const fsys::NativeName& path, std::uint32_t access,
                           std::uint32_t disposition, std::uint32_t flags);

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // True when the descriptor closed cleanly; an invalid handle closes trivially.
    bool close();

private:
    int fd_ = -1;
    std::string deleteOnClose_;
};

} // namespace st
