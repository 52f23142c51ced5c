/*
 * Implements the path helpers over fsys and DirSearch. The existence checks search for the name
 * and look at the first entry's attributes; name expansion and relative paths are text work on
 * components split at either delimiter; forceDirs climbs to the nearest existing folder and
 * creates the rest top-down. FileTraversal filters the search's entries by attributes, mask and
 * dot options, and holds back the first entry, found by the constructor, until the first step.
 */
#include "system/folders.h"

#include "common/str_encoding.h"
#include "system/array1d.h"
#include "system/file_system.h"
#include "system/path_text.h"
#include "system/wildcard.h"

#include <QChar>
#include <vector>

namespace path {

namespace {

// Each folder forceDirs creates ends with this mode, since makeDirectory sets it after mkdir.
constexpr mode_t folderMode = 0755;
constexpr std::size_t firstCwdBuffer = 1024;

// File systems that fold case (statfs type numbers).
constexpr long msdosMagic = 0x4d44;
constexpr long exfatMagic = 0x2011BAB0;

template <typename Ch>
constexpr bool isDelimiter(Ch c) {
    return c == Ch('\\') || c == Ch('/');
}

std::wstring widen(const char* name) {
    return name == nullptr ? std::wstring{} : str::u2w(std::string_view(name));
}

// An empty name is refused before any search; a name with wildcards is answered by its first
// match.
bool findEntry(std::wstring_view name, FindData& entry) {
    return !name.empty() && DirSearch::findFirst(name, entry).has_value();
}

// The text split at every delimiter, empty components included.
template <typename Ch>
std::vector<std::basic_string_view<Ch>> splitAtDelimiters(std::basic_string_view<Ch> text) {
    std::vector<std::basic_string_view<Ch>> parts;
    std::size_t start = 0;
    // Letting i reach size() closes the last component, so "a\b\" gives "a", "b" and an empty
    // part, and empty text gives one empty part.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isDelimiter(text[i])) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// Joins the components of `rest` after `root`, dropping "." and empty ones and resolving "..".
template <typename Ch>
std::basic_string<Ch> normalise(std::basic_string<Ch> root, bool rooted,
                                std::basic_string_view<Ch> rest, Ch delimiter) {
    std::vector<std::basic_string_view<Ch>> kept;
    for (const auto part : splitAtDelimiters(rest)) {
        if (part.empty() || (part.size() == 1 && part[0] == Ch('.'))) {
            continue;
        }
        if (part.size() == 2 && part[0] == Ch('.') && part[1] == Ch('.')) {
            // A ".." with nothing kept is dropped, so "/a/../../b" becomes "/b" rather than
            // climbing above the root.
            if (!kept.empty()) {
                kept.pop_back();
            }
            continue;
        }
        kept.push_back(part);
    }
    std::basic_string<Ch> result = std::move(root);
    if (rooted) {
        result += delimiter;
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) {
            result += delimiter;
        }
        result += kept[i];
    }
    // A trailing delimiter in the input survives when any component remains: "/a/b/" gives
    // "/a/b/".
    if (!kept.empty() && !rest.empty() && isDelimiter(rest.back())) {
        result += delimiter;
    }
    return result;
}

template <typename Ch>
std::basic_string<Ch> expand(std::basic_string_view<Ch> name, std::basic_string<Ch> (*cwd)()) {
    if (name.empty()) {
        return {};
    }
    const auto drive = path_w32::extractFileDrive(name);
    if (!drive.empty()) {
        // A Windows name keeps its form; only its dots are resolved.
        const auto rest = name.substr(drive.size());
        // A drive prefix that begins with a delimiter is treated as UNC and is rooted whenever
        // anything follows; any other drive is rooted only when the rest begins with a delimiter.
        const bool unc = isDelimiter(drive[0]);
        const bool rooted = unc ? !rest.empty() : !rest.empty() && isDelimiter(rest[0]);
        return normalise(drive, rooted, rest, Ch('\\'));
    }
    if (isDelimiter(name[0])) {
        return normalise({}, true, name, Ch('/'));
    }
    // A relative name is joined to the current folder, e.g. "x\..\y" in /home gives "/home/y"; an
    // unreadable current folder gives empty.
    const auto current = cwd();
    if (current.empty()) {
        return {};
    }
    std::basic_string<Ch> full = current;
    full += Ch('/');
    full += name;
    return normalise({}, true, std::basic_string_view<Ch>(full), Ch('/'));
}

template <typename Ch>
bool forceDirs(std::basic_string<Ch> dir) {
    // One trailing delimiter is dropped but a lone "/" stays, so the root is found as an existing
    // folder and ends the recursion.
    if (dir.size() >= 2 && isDelimiter(dir.back())) {
        dir.pop_back();
    }
    if (dir.empty()) {
        return true;
    }
    if (const auto status = fsys::status(dir); status && status->directory) {
        return true;
    }
    // A bare drive name is never created; it counts only if the same name with '\' added is a
    // folder.
    if (dir.back() == Ch(':')) {
        const auto status = fsys::status(dir + Ch('\\'));
        return status && status->directory;
    }
    const auto last = path_w32::lastDelimiterPos(std::basic_string_view<Ch>(dir));
    // The parent keeps its trailing delimiter for the recursion to strip; a name with no delimiter
    // has an empty parent, which counts as existing.
    const auto parent =
        last == std::basic_string<Ch>::npos ? std::basic_string<Ch>{} : dir.substr(0, last + 1);
    if (!forceDirs(parent)) {
        return false;
    }
    // True also when another process made the folder meanwhile; false when a file holds the name.
    return fsys::makeDirectory(dir, folderMode);
}

template <typename Ch>
std::basic_string<Ch> currentDir(std::basic_string<Ch> (*convert)(const char*)) {
    char first[firstCwdBuffer];
    // The first try uses a stack buffer; ERANGE then doubles a heap buffer from 2048 until the
    // path fits or another error ends the loop.
    switch (fsys::readCurrentDirectory(first, sizeof first)) {
    case fsys::CwdResult::ok:
        return convert(first);
    case fsys::CwdResult::failed:
        return {};
    case fsys::CwdResult::tooSmall:
        break;
    }
    // The system does not say how much it needs: grow until it fits.
    Array1d<char> buffer;
    for (std::uint64_t size = 2 * firstCwdBuffer;; size *= 2) {
        buffer.resize(size);
        switch (fsys::readCurrentDirectory(buffer.data(), size)) {
        case fsys::CwdResult::ok:
            return convert(buffer.data());
        case fsys::CwdResult::failed:
            return {};
        case fsys::CwdResult::tooSmall:
            break;
        }
    }
}

std::string narrowCwd(const char* text) {
    return text;
}

std::wstring wideCwd(const char* text) {
    return str::u2w(std::string_view(text));
}

} // namespace

bool fileExists(const char* name) {
    return fileExists(widen(name).c_str());
}

bool fileExists(const wchar_t* name) {
    FindData entry;
    return name != nullptr && findEntry(name, entry) &&
           (entry.attributes & fileAttr::directory) == 0;
}

bool fileOrDirExists(const char* name) {
    return fileOrDirExists(widen(name).c_str());
}

bool fileOrDirExists(const wchar_t* name) {
    FindData entry;
    return name != nullptr && findEntry(name, entry);
}

bool directoryExists(const char* name) {
    if (name == nullptr) {
        return false;
    }
    // Unlike the checks above this asks status directly, so wildcards are not expanded and links
    // are followed.
    const auto status = fsys::status(name);
    return status && status->directory;
}

bool directoryExists(const wchar_t* name) {
    if (name == nullptr) {
        return false;
    }
    const auto status = fsys::status(name);
    return status && status->directory;
}

std::string expandFileName(std::string_view name) {
    return expand(name, &getDir);
}

std::wstring expandFileName(std::wstring_view name) {
    return expand(name, &getDirW);
}

std::wstring getShortName(const std::wstring& name) {
    // Existence is judged by status, which also reports a dangling link, so such a name is
    // returned.
    return fsys::status(name) ? name : std::wstring{};
}

std::string getDir() {
    return currentDir(&narrowCwd);
}

std::wstring getDirW() {
    return currentDir(&wideCwd);
}

bool forceDirectories(std::string_view dir) {
    return forceDirs(std::string(dir));
}

bool forceDirectories(std::wstring_view dir) {
    return forceDirs(std::wstring(dir));
}

bool isDriveCaseSensitive(const std::wstring& root) {
    // An unanswered statfs, or any type other than the two listed, counts as case-sensitive.
    const auto type = fsys::fileSystemType(addDelimiter(root));
    return !type || (*type != msdosMagic && *type != exfatMagic);
}

std::wstring getRelativePath(const std::wstring& from, const std::wstring& to) {
    const std::wstring folder = removeDelimiter(from);
    if (folder.empty() || to.empty()) {
        return to;
    }
    const auto fromParts = splitAtDelimiters(std::wstring_view(folder));
    const auto toParts = splitAtDelimiters(std::wstring_view(to));
    std::size_t common = 0;
    while (common < fromParts.size() && common < toParts.size() &&
           fromParts[common] == toParts[common]) {
        ++common;
    }
    // No common first component means no common root, as for "C:\a" against "D:\b"; components
    // compare exactly, with case.
    if (common == 0) {
        return to;
    }
    std::wstring result;
    // Example: from "C:\a\b" to "C:\a\c\f.txt" shares 2 components, so one ".." then "\c\f.txt"
    // gives "..\c\f.txt"; when all of from is shared the result starts with ".".
    if (common == fromParts.size()) {
        result = L".";
    } else {
        for (std::size_t i = common; i < fromParts.size(); ++i) {
            result += i == common ? L".." : L"\\..";
        }
    }
    for (std::size_t i = common; i < toParts.size(); ++i) {
        result += L'\\';
        result += toParts[i];
    }
    return result;
}

std::wstring combinePaths(const std::wstring& base, const std::wstring& path) {
    if (base.empty()) {
        return expandFileName(path);
    }
    if (path.empty()) {
        return base;
    }
    // A path starting with a delimiter or a drive ignores the base; any other is appended to it.
    if (isDelimiter(path.front()) || !path_w32::extractFileDrive(path).empty()) {
        return path;
    }
    return dirPlusFile(base, path);
}

FileTraversal::FileTraversal(const wchar_t* pattern)
    : FileTraversal(pattern, 0,
                    fileAttr::hidden | fileAttr::system | fileAttr::directory | fileAttr::temporary,
                    0) {}

FileTraversal::FileTraversal(const wchar_t* pattern, FileAttr required, FileAttr excluded,
                             std::uint32_t options)
    : required_(required), excluded_(excluded), options_(options) {
    // A null pattern leaves no search, so next() and innerNext() return false at once.
    const std::wstring_view text = pattern == nullptr ? std::wstring_view{} : pattern;
    mask_ = extractFileName(text);
    if (!text.empty()) {
        // The first match lands in entry_ now; firstPending_ makes the first step hand it out
        // instead of searching again.
        search_ = DirSearch::findFirst(text, entry_);
    }
}

bool FileTraversal::accepted() const {
    const FileAttr attributes = entry_.attributes;
    if ((attributes & required_) != required_ || (attributes & excluded_) != 0) {
        return false;
    }
    // The mask is matched again by matchSpec unless the caller chose to trust the search's own
    // matching.
    if ((options_ & skipMaskCheck) == 0 && !matchSpec(entry_.name, mask_)) {
        return false;
    }
    if (entry_.name == L".") {
        return (options_ & keepDot) != 0;
    }
    if (entry_.name == L"..") {
        return (options_ & keepDotDot) != 0;
    }
    return true;
}

bool FileTraversal::next() {
    if (!search_) {
        return false;
    }
    for (;;) {
        if (firstPending_) {
            firstPending_ = false;
        } else if (!search_->findNext(entry_)) {
            // Dropping the search closes the folder and makes every later next() return false
            // without asking again.
            search_.reset();
            return false;
        }
        if (accepted()) {
            return true;
        }
    }
}

bool FileTraversal::innerNext() {
    if (!search_) {
        return false;
    }
    // innerNext shares firstPending_ with next(), so mixing the two neither loses nor repeats the
    // first entry.
    if (firstPending_) {
        firstPending_ = false;
        return true;
    }
    return search_->findNext(entry_);
}

std::uint64_t FileTraversal::count() {
    std::uint64_t n = 0;
    while (next()) {
        ++n;
    }
    return n;
}

std::uint64_t FileTraversal::size() const {
    // Example: sizeHigh 1 and sizeLow 16 give 4294967312 bytes.
    return (std::uint64_t{entry_.sizeHigh} << 32) | entry_.sizeLow;
}

std::wstring getTempFileName(const wchar_t* prefix) {
    // The platform takes at most three characters of the prefix; keep them inside the folder.
    std::wstring head = prefix == nullptr ? std::wstring{} : std::wstring(prefix).substr(0, 3);
    excludeNonFilenameChars(head);
    // The name is the temporary folder, the cleaned prefix, six characters from mkstemps and
    // ".tmp".
    const auto name = fsys::createUniqueFile(fsys::tempDirectory(), str::w2u(head), ".tmp");
    return name ? str::u2w(*name) : std::wstring{};
}

void mkfile(const std::wstring& name) {
    // A failure to create the file is ignored.
    fsys::touchFile(name);
}

TempFile::~TempFile() {
    // A detached or moved-from file has an empty name and is left alone; a failed removal is
    // ignored.
    if (!name_.empty()) {
        fsys::removeFile(name_);
    }
}

} // namespace path

namespace path_w32 {

bool areSameDrives(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Each wide character is lowered as one code point by Qt's Unicode tables before the
        // comparison.
        const auto x = QChar::toLower(static_cast<uint>(a[i]));
        const auto y = QChar::toLower(static_cast<uint>(b[i]));
        if (x != y) {
            return false;
        }
    }
    return true;
}

} // namespace path_w32
