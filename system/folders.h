#pragma once
// Path operations that ask or change the file system, in Windows conventions. Every name may
// use '\' or '/'; names returned for the running system use '/'. Narrow names are the system's
// own bytes (UTF-8).

#include "system/dir_search.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace path {

// True when a directory search finds the name and it is not a folder; a name with '*' or '?'
// is answered for the first entry that matches it.
bool fileExists(const char* name);
bool fileExists(const wchar_t* name);
// The same for an entry of any kind.
bool fileOrDirExists(const char* name);
bool fileOrDirExists(const wchar_t* name);
bool directoryExists(const char* name);
bool directoryExists(const wchar_t* name);

// Full path with "." and ".." resolved by text; empty on failure. A name with a drive or UNC
// root keeps its Windows form; any other name is taken on this system and written with '/'.
std::string expandFileName(std::string_view name);
std::wstring expandFileName(std::wstring_view name);
// The short form of an existing path: this system has no short names, so the path itself;
// empty when it does not exist.
std::wstring getShortName(const std::wstring& name);

// Current folder; empty on failure.
std::string getDir();
std::wstring getDirW();

// Creates the folder and its missing parents, each with mode 0755; true when the folder exists
// afterwards. A name that is an existing file gives false.
bool forceDirectories(std::string_view dir);
bool forceDirectories(std::wstring_view dir);

// Whether the volume holding the root treats names case-sensitively; true when it cannot be
// asked.
bool isDriveCaseSensitive(const std::wstring& root);

// Path of the file `to` relative to the folder `from` ("..\x\f.txt", ".\f.txt"), with '\'
// delimiters; `to` unchanged when the two have no common root.
std::wstring getRelativePath(const std::wstring& from, const std::wstring& to);

// `path` resolved against the folder `base`.
std::wstring combinePaths(const std::wstring& base, const std::wstring& path);

// One pass over the entries of a folder that match a pattern such as "dir\*.txt".
class FileTraversal {
public:
    static constexpr std::uint32_t keepDot = 1;       // also yield "."
    static constexpr std::uint32_t keepDotDot = 2;    // also yield ".."
    static constexpr std::uint32_t skipMaskCheck = 4; // trust the search's own matching

    // No required attributes; folders, hidden, system and temporary entries are skipped.
    explicit FileTraversal(const wchar_t* pattern);
    FileTraversal(const wchar_t* pattern, FileAttr required, FileAttr excluded,
                  std::uint32_t options);

    // Steps to the next accepted entry; false when there is none.
    bool next();
    // The unfiltered step; false at the end.
    bool innerNext();
    // Number of entries next() still accepts; consumes them.
    std::uint64_t count();

    // The current entry, valid after next() or innerNext() gave true.
    const FindData& entry() const { return entry_; }
    std::uint64_t innerModifyTime() const { return entry_.lastWriteTime; }
    std::uint64_t size() const;

private:
    bool accepted() const;

    FileAttr required_ = 0;
    FileAttr excluded_ = 0;
    bool firstPending_ = true;
    std::wstring mask_;
    std::uint32_t options_ = 0;
    FindData entry_;
    std::optional<DirSearch> search_; // empty once exhausted
};

// Creates a new empty file with a unique, unpredictable name in the temporary folder, starting
// with the first three characters of the prefix; returns its full name, empty on failure.
std::wstring getTempFileName(const wchar_t* prefix);

// Creates the file when it is missing; an existing file is unchanged. Reports nothing.
void mkfile(const std::wstring& name);

// Owns a file by name and deletes it on destruction while the name is not empty.
class TempFile {
public:
    explicit TempFile(std::wstring name) : name_(std::move(name)) {}
    TempFile(TempFile&& other) noexcept : name_(std::move(other.name_)) { other.name_.clear(); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    TempFile& operator=(TempFile&&) = delete;
    ~TempFile();

    const std::wstring& name() const { return name_; }
    // Leaves the file on disk.
    void detach() { name_.clear(); }

private:
    std::wstring name_;
};

} // namespace path

namespace path_w32 {

// Equal ignoring case; texts of different lengths differ.
bool areSameDrives(const std::wstring& a, const std::wstring& b);

} // namespace path_w32
