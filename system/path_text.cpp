/*
 * Parses and rewrites path text with plain string scans. Small templates over the character type
 * do the work for narrow and wide strings, and the three namespaces wrap them as Windows rules
 * (path_w32), slash-only rules (path_posix) and shared helpers (path). Most lookups scan back from
 * the end for the last separator or extension dot, so a ':' after a drive letter ends a file name
 * just as '\' or '/' does. The overloads that return views point into their argument, which must
 * outlive the result.
 */
#include "system/path_text.h"

#include "common/str_text.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr auto npos = std::string_view::npos;

template <typename Ch>
constexpr bool isDelimiter(Ch c) {
    return c == Ch('\\') || c == Ch('/');
}

template <typename Ch>
constexpr bool isSeparator(Ch c) {
    return isDelimiter(c) || c == Ch(':');
}

template <typename Ch>
std::size_t findDelimiterFrom(std::basic_string_view<Ch> path, std::size_t start) {
    for (std::size_t i = start; i < path.size(); ++i) {
        if (isDelimiter(path[i])) {
            return i;
        }
    }
    return npos;
}

template <typename Ch>
std::size_t lastSeparator(std::basic_string_view<Ch> path) {
    for (std::size_t i = path.size(); i > 0; --i) {
        if (isSeparator(path[i - 1])) {
            return i - 1;
        }
    }
    return npos;
}

// A ':' as the second character gives the two-character drive, whatever the first character is. A
// UNC root needs two leading delimiters and a third character that is not one; it runs up to the
// delimiter after the share, so "\\srv\share\dir" gives "\\srv\share". A text with no delimiter
// after the share, such as "\\srv" or "\\srv\share", comes back whole.
template <typename Ch>
std::basic_string<Ch> driveW32(std::basic_string_view<Ch> path) {
    if (path.size() >= 2 && path[1] == Ch(':')) {
        return std::basic_string<Ch>(path.substr(0, 2));
    }
    if (path.size() >= 3 && isDelimiter(path[0]) && isDelimiter(path[1]) && !isDelimiter(path[2])) {
        const auto serverEnd = findDelimiterFrom(path, 3);
        const auto shareEnd = serverEnd == npos ? npos : findDelimiterFrom(path, serverEnd + 1);
        if (shareEnd == npos) {
            return std::basic_string<Ch>(path);
        }
        return std::basic_string<Ch>(path.substr(0, shareEnd));
    }
    return {};
}

template <typename Ch>
bool isRelativeW32(std::basic_string_view<Ch> path) {
    if (path.empty()) {
        return true;
    }
    if (isSeparator(path[0])) {
        return false;
    }
    return driveW32(path).empty();
}

template <typename Ch>
std::size_t lastSlash(std::basic_string_view<Ch> path) {
    return path.rfind(Ch('/'));
}

template <typename Ch>
std::basic_string_view<Ch> filePathView(std::basic_string_view<Ch> path) {
    const auto i = lastSeparator(path);
    return i == npos ? std::basic_string_view<Ch>{} : path.substr(0, i + 1);
}

template <typename Ch>
std::basic_string_view<Ch> fileNameView(std::basic_string_view<Ch> path) {
    const auto i = lastSeparator(path);
    return i == npos ? path : path.substr(i + 1);
}

// The result depends on the last separator. At position 0 the lone root stays, so "\f" gives "\".
// A ':' stays, so "C:f" gives "C:". A delimiter right after a drive stays, so "C:\f" gives "C:\".
// Any other delimiter is cut, so "C:\dir\f" gives "C:\dir".
template <typename Ch>
std::basic_string<Ch> fileDir(std::basic_string_view<Ch> path) {
    const auto i = lastSeparator(path);
    if (i == npos) {
        return {};
    }
    if (i == 0 || path[i] == Ch(':')) {
        return std::basic_string<Ch>(path.substr(0, i + 1));
    }
    if (i == 2 && path[1] == Ch(':')) {
        return std::basic_string<Ch>(path.substr(0, 3));
    }
    return std::basic_string<Ch>(path.substr(0, i));
}

// Index of the full stop that starts the last extension, or npos.
template <typename Ch>
std::size_t extensionStart(std::basic_string_view<Ch> path) {
    // The scan stops at the first separator from the end, so a dot in a folder name ("v1.2\name")
    // never counts. A name that starts with a dot (".cfg") is all extension.
    for (std::size_t i = path.size(); i > 0; --i) {
        const Ch c = path[i - 1];
        if (c == Ch('.')) {
            return i - 1;
        }
        if (isSeparator(c)) {
            break;
        }
    }
    return npos;
}

template <typename Ch>
std::basic_string<Ch> fileExt(std::basic_string_view<Ch> path) {
    const auto dot = extensionStart(path);
    return dot == npos ? std::basic_string<Ch>{} : std::basic_string<Ch>(path.substr(dot));
}

template <typename Ch>
std::basic_string<Ch> changeExt(std::basic_string_view<Ch> path, std::basic_string_view<Ch> ext) {
    const auto dot = extensionStart(path);
    std::basic_string<Ch> result(path.substr(0, dot == npos ? path.size() : dot));
    if (!ext.empty() && ext.front() != Ch('.')) {
        result += Ch('.');
    }
    result += ext;
    return result;
}

template <typename Ch>
std::basic_string<Ch> addDelim(std::basic_string_view<Ch> path) {
    std::basic_string<Ch> result(path);
    if (!result.empty() && !isSeparator(result.back())) {
        result += Ch('\\');
    }
    return result;
}

template <typename Ch>
std::basic_string<Ch> removeDelim(std::basic_string_view<Ch> path) {
    const auto n = path.size();
    if (n < 2 || !isDelimiter(path.back())) {
        return std::basic_string<Ch>(path);
    }
    if (n == 2) {
        return std::basic_string<Ch>(path.substr(0, 1));
    }
    if (path[n - 2] == Ch(':')) {
        return std::basic_string<Ch>(path);
    }
    return std::basic_string<Ch>(path.substr(0, n - 1));
}

// The first '/'-separated component of a text: all of it when there is no slash.
std::wstring_view firstComponent(std::wstring_view text) {
    return text.substr(0, text.find(L'/'));
}

// Clamped, so dropping past the end empties the text instead of throwing.
void dropFront(std::wstring& text, std::size_t count) {
    text.erase(0, std::min(count, text.size()));
}

} // namespace

namespace path_w32 {

std::string extractFileDrive(std::string_view path) {
    return driveW32(path);
}
std::wstring extractFileDrive(std::wstring_view path) {
    return driveW32(path);
}

std::size_t findPathDelimiter(std::string_view path, std::size_t start) {
    return findDelimiterFrom(path, start);
}
std::size_t findPathDelimiter(std::wstring_view path, std::size_t start) {
    return findDelimiterFrom(path, start);
}

std::size_t lastDelimiterPos(std::string_view path) {
    return lastSeparator(path);
}
std::size_t lastDelimiterPos(std::wstring_view path) {
    return lastSeparator(path);
}

bool isPathFromCurrentDir(std::string_view path) {
    return isRelativeW32(path);
}
bool isPathFromCurrentDir(std::wstring_view path) {
    return isRelativeW32(path);
}

// Counts '\' and '/' but not ':', so "C:\a\b" has depth 2.
std::size_t getPathDepth(std::wstring_view path) {
    return static_cast<std::size_t>(
        std::count_if(path.begin(), path.end(), [](wchar_t c) { return isDelimiter(c); }));
}

} // namespace path_w32

namespace path_posix {

std::string extractFileDrive(std::string_view) {
    return {};
}
std::wstring extractFileDrive(std::wstring_view) {
    return {};
}

std::size_t lastDelimiterPos(std::string_view path) {
    return lastSlash(path);
}
std::size_t lastDelimiterPos(std::wstring_view path) {
    return lastSlash(path);
}

bool isPathFromCurrentDir(std::string_view path) {
    return path.empty() || path.front() != '/';
}
bool isPathFromCurrentDir(std::wstring_view path) {
    return path.empty() || path.front() != L'/';
}

// Counts every '/', a leading one included.
std::size_t getPathDepth(std::wstring_view path) {
    return static_cast<std::size_t>(std::count(path.begin(), path.end(), L'/'));
}

std::wstring getRelativePath(std::wstring_view from, std::wstring_view to) {
    std::wstring rest(from);
    std::wstring result(to);
    // Drop the components the two share; a leading slash ends the comparison once matched.
    for (;;) {
        const auto a = firstComponent(rest);
        const auto b = firstComponent(result);
        if (a != b) {
            break;
        }
        const auto length = a.size();
        dropFront(rest, length + 1);
        dropFront(result, length + 1);
        // An empty first component in both texts means both began with '/' or are empty. It is
        // dropped, and the comparison then stops.
        if (length == 0) {
            break;
        }
    }
    // Each component left in `rest` adds one level of "..". For example, from "a/b/c" to "a/d" the
    // shared "a" goes, leaving "b/c" and "d", and the two components left give "../../d".
    while (!rest.empty()) {
        std::wstring prefix = L"..";
        if (!result.empty()) {
            prefix += L'/';
        } else if (!to.empty() && to.back() == L'/') {
            prefix += L"/.";
        }
        result.insert(0, prefix);
        const auto slash = rest.find(L'/');
        dropFront(rest, slash == std::wstring::npos ? rest.size() : slash + 1);
    }
    return result;
}

} // namespace path_posix

namespace path {

std::string extractFilePath(const std::string& path) {
    return std::string(filePathView(std::string_view(path)));
}
std::wstring extractFilePath(const std::wstring& path) {
    return std::wstring(filePathView(std::wstring_view(path)));
}
std::wstring extractFilePath(const wchar_t* path) {
    return std::wstring(filePathView(std::wstring_view(path)));
}
std::wstring_view extractFilePath(std::wstring_view path) {
    return filePathView(path);
}

std::string extractFileDir(std::string_view path) {
    return fileDir(path);
}
std::wstring extractFileDir(std::wstring_view path) {
    return fileDir(path);
}

std::string extractFileName(const std::string& path) {
    return std::string(fileNameView(std::string_view(path)));
}
std::wstring extractFileName(const std::wstring& path) {
    return std::wstring(fileNameView(std::wstring_view(path)));
}
std::wstring extractFileName(const wchar_t* path) {
    return std::wstring(fileNameView(std::wstring_view(path)));
}
std::wstring_view extractFileName(std::wstring_view path) {
    return fileNameView(path);
}

std::string extractFileExt(std::string_view path) {
    return fileExt(path);
}
std::wstring extractFileExt(std::wstring_view path) {
    return fileExt(path);
}

std::string extractFileNameWoExt(std::string_view path) {
    return changeExt(fileNameView(path), std::string_view{});
}
std::wstring extractFileNameWoExt(std::wstring_view path) {
    return changeExt(fileNameView(path), std::wstring_view{});
}

std::string changeFileExt(std::string_view path, std::string_view ext) {
    return changeExt(path, ext);
}
std::wstring changeFileExt(std::wstring_view path, std::wstring_view ext) {
    return changeExt(path, ext);
}

std::string addDelimiter(std::string_view path) {
    return addDelim(path);
}
std::wstring addDelimiter(std::wstring_view path) {
    return addDelim(path);
}

std::string removeDelimiter(std::string_view path) {
    return removeDelim(path);
}
std::wstring removeDelimiter(std::wstring_view path) {
    return removeDelim(path);
}

std::string dirPlusFile(std::string_view dir, std::string_view file) {
    return addDelim(dir).append(file);
}
std::wstring dirPlusFile(std::wstring_view dir, std::wstring_view file) {
    return addDelim(dir).append(file);
}

std::wstring& canonizeDelimiters(std::wstring& path) {
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

const wchar_t* validateFileName(const wchar_t* name) {
    if (*name == L'\0') {
        return name;
    }
    for (const wchar_t* p = name; *p != L'\0'; ++p) {
        switch (*p) {
        case L'"':
        case L'*':
        case L'/':
        case L'<':
        case L'>':
        case L'?':
        case L'\\':
        case L'|':
            return p;
        default:
            break;
        }
    }
    return nullptr;
}

void excludeNonFilenameChars(std::wstring& name) {
    for (wchar_t& c : name) {
        switch (c) {
        case L'*':
        case L'/':
        case L':':
        case L'<':
        case L'>':
        case L'?':
        case L'\\':
        case L'|':
            c = L'.';
            break;
        case L'"':
            c = L'\'';
            break;
        default:
            break;
        }
    }
}

std::wstring shortenFileName(std::wstring_view path, std::uint64_t maxLen,
                             std::wstring_view ellipsis) {
    if (path.size() <= maxLen || ellipsis.size() >= path.size()) {
        return std::wstring(path);
    }
    const auto folder = filePathView(path);
    const auto name = fileNameView(path);
    // path.size() > maxLen here, so maxLen fits in size_t.
    const auto limit = static_cast<std::size_t>(maxLen);
    // The file name is kept whole only when the limit leaves room for it, the ellipsis and four
    // more characters. Only the folder part then goes to str::shorten, with the name's length
    // taken off the limit. For a 28-character path ending in "file.txt" with maxLen 20 and "...",
    // 8 + 3 + 4 = 15 fits, so the folder gets 12.
    if (limit < name.size() + ellipsis.size() + 4) {
        return str::shorten(path, limit, ellipsis);
    }
    return str::shorten(folder, limit - name.size(), ellipsis).append(name);
}

std::wstring_view findNthParentFolderImpl(std::wstring_view path, wchar_t delimiter,
                                          std::uint8_t count) {
    // The loop stops early on an empty text, so asking for more parents than there are returns
    // empty instead of throwing. "\a" with count 2 gives "" after one cut.
    for (; count > 0 && !path.empty(); --count) {
        auto pos = path.rfind(delimiter);
        if (pos == std::wstring_view::npos) {
            throw std::logic_error("findNthAppearence - bad delimiter");
        }
        // A doubled delimiter counts once.
        if (pos > 0 && path[pos - 1] == delimiter) {
            // Only one extra delimiter is absorbed. In "a\b\\c" the cut moves back from the last
            // '\' to the one before it, giving "a\b".
            --pos;
        }
        path = path.substr(0, pos);
    }
    return path;
}

std::wstring_view findNthParentFolder(std::wstring_view path, wchar_t delimiter,
                                      std::uint8_t count) {
    // Only one trailing delimiter is dropped, so the parents of "a\b\" are counted from "a\b".
    if (!path.empty() && path.back() == delimiter) {
        path.remove_suffix(1);
    }
    return findNthParentFolderImpl(path, delimiter, count);
}

std::wstring_view findParentFolder(std::wstring_view path, wchar_t delimiter) {
    return findNthParentFolder(path, delimiter, 1);
}

} // namespace path
