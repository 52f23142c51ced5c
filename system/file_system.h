#pragma once
// The one place where the library reaches the file system. Paths arrive in Windows form, narrow
// (UTF-8 or plain bytes) or wide, and every '\' becomes '/', so "\tmp\x" names /tmp/x.

#include <cstddef>
#include <cstdint>
#include <dirent.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace fsys {

// A path as the system spells it. Converts implicitly so that every function below takes any
// form of path text.
class NativeName {
public:
    NativeName(std::string_view path);
    NativeName(std::wstring_view path);
    NativeName(const std::string& path) : NativeName(std::string_view(path)) {}
    NativeName(const std::wstring& path) : NativeName(std::wstring_view(path)) {}
    NativeName(const char* path) : NativeName(std::string_view(path)) {}
    NativeName(const wchar_t* path) : NativeName(std::wstring_view(path)) {}

    const std::string& str() const { return name_; }
    const char* c_str() const { return name_.c_str(); }

private:
    std::string name_;
};

// Windows file times: 100-nanosecond ticks since 1601-01-01 UTC.
std::uint64_t toFileTime(std::int64_t unixSeconds, std::int64_t nanoseconds);

struct FileStatus {
    bool directory = false;
    bool regular = false;
    mode_t mode = 0; // permission bits
    std::uint64_t size = 0;
    std::uint64_t creationTime = 0; // birth time where the file system keeps it, else mtime
    std::uint64_t lastAccessTime = 0;
    std::uint64_t lastWriteTime = 0;
};

// Follows symbolic links; a dangling link is reported as itself (neither directory nor
// regular).
std::optional<FileStatus> status(const NativeName& path);

// Creates one folder and sets its mode explicitly (the umask does not apply). True also when
// the folder already exists, its mode then unchanged; false when something else is there.
bool makeDirectory(const NativeName& path, mode_t mode);
bool setMode(const NativeName& path, mode_t mode);
bool removeFile(const NativeName& path);
// Creates the file when it is missing (as fopen "ab" does); an existing one is unchanged.
bool touchFile(const NativeName& path);

// Creates a new empty file named folder + prefix + six random characters + suffix, readable
// and writable by the owner only; returns its name, or nothing on failure.
std::optional<std::string> createUniqueFile(const NativeName& folder, std::string_view prefix,
                                            std::string_view suffix);

// The temporary folder (TMPDIR, else /tmp) with a trailing '/'.
std::string tempDirectory();

// Result of readCurrentDirectory.
enum class CwdResult { ok, tooSmall, failed };
// Writes the current folder, zero-terminated, into the buffer.
CwdResult readCurrentDirectory(char* buffer, std::size_t size);

// Full name of the running executable; empty when it cannot be read.
std::string executablePath();

// The file system's type number (statfs f_type) for the volume holding the path.
std::optional<long> fileSystemType(const NativeName& path);

// The entries of one folder, "." and ".." included, in the system's order.
class DirectoryReader {
public:
    // An empty folder name reads the current folder.
    explicit DirectoryReader(const NativeName& folder);

    bool isOpen() const { return dir_ != nullptr; }
    // The next entry's name (bytes as stored); nothing at the end.
    std::optional<std::string> next();
    // Status of an entry of this folder.
    std::optional<FileStatus> status(const std::string& entryName) const;

private:
    struct Closer {
        void operator()(DIR* dir) const;
    };
    std::unique_ptr<DIR, Closer> dir_;
};

} // namespace fsys
