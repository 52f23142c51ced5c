#pragma once
// File paths as text, in Windows conventions: nothing here touches the file system.
//
// A separator is '\', '/' or ':'; a delimiter is '\' or '/'. The delimiter written is always '\'.
// Positions are npos when there is none. View forms return views into their argument.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace path_w32 {

// "C:" or the UNC root "\\server\share"; else empty.
std::string extractFileDrive(std::string_view path);
std::wstring extractFileDrive(std::wstring_view path);

// First delimiter at or after start.
std::size_t findPathDelimiter(std::string_view path, std::size_t start);
std::size_t findPathDelimiter(std::wstring_view path, std::size_t start);

// Last separator.
std::size_t lastDelimiterPos(std::string_view path);
std::size_t lastDelimiterPos(std::wstring_view path);

bool isPathFromCurrentDir(std::string_view path);
bool isPathFromCurrentDir(std::wstring_view path);

// Number of delimiters.
std::size_t getPathDepth(std::wstring_view path);

} // namespace path_w32

namespace path_posix {

std::string extractFileDrive(std::string_view path);
std::wstring extractFileDrive(std::wstring_view path);

// Last '/'.
std::size_t lastDelimiterPos(std::string_view path);
std::size_t lastDelimiterPos(std::wstring_view path);

bool isPathFromCurrentDir(std::string_view path);
bool isPathFromCurrentDir(std::wstring_view path);

std::size_t getPathDepth(std::wstring_view path);

// Path of `to` relative to the folder `from`, by comparing '/'-separated components.
std::wstring getRelativePath(std::wstring_view from, std::wstring_view to);

} // namespace path_posix

namespace path {

// Folder part with its trailing separator; empty without a separator.
std::string extractFilePath(const std::string& path);
std::wstring extractFilePath(const std::wstring& path);
std::wstring extractFilePath(const wchar_t* path);
std::wstring_view extractFilePath(std::wstring_view path);

// Folder part without its trailing delimiter; a drive root keeps it ("C:\").
std::string extractFileDir(std::string_view path);
std::wstring extractFileDir(std::wstring_view path);

std::string extractFileName(const std::string& path);
std::wstring extractFileName(const std::wstring& path);
std::wstring extractFileName(const wchar_t* path);
std::wstring_view extractFileName(std::wstring_view path);

// Last extension with its full stop.
std::string extractFileExt(std::string_view path);
std::wstring extractFileExt(std::wstring_view path);

std::string extractFileNameWoExt(std::string_view path);
std::wstring extractFileNameWoExt(std::wstring_view path);

// Replaces or adds the extension ("log" and ".log" alike); an empty one removes it.
std::string changeFileExt(std::string_view path, std::string_view ext);
std::wstring changeFileExt(std::wstring_view path, std::wstring_view ext);

// Appends '\' unless empty or already ending with a separator ("C:" stays drive-relative).
std::string addDelimiter(std::string_view path);
std::wstring addDelimiter(std::wstring_view path);

// Drops one trailing delimiter; a drive root ("C:\") and a lone delimiter keep theirs.
std::string removeDelimiter(std::string_view path);
std::wstring removeDelimiter(std::wstring_view path);

std::string dirPlusFile(std::string_view dir, std::string_view file);
std::wstring dirPlusFile(std::wstring_view dir, std::wstring_view file);

// Every '/' becomes '\', in place.
std::wstring& canonizeDelimiters(std::wstring& path);

// First character a file name must not hold (" * / < > ? \ |), or null; an empty name is
// invalid at its terminator. `name` must not be null.
const wchar_t* validateFileName(const wchar_t* name);

// In place: * / : < > ? \ | become '.', '"' becomes '\''.
void excludeNonFilenameChars(std::wstring& name);

// Display form of at most maxLen characters; keeps the whole file name when there is room for
// it. Throws std::invalid_argument when it has to cut with an ellipsis not shorter than maxLen.
std::wstring shortenFileName(std::wstring_view path, std::uint64_t maxLen,
                             std::wstring_view ellipsis);

// The n-th parent by the given delimiter, without a trailing delimiter. Throws std::logic_error
// when a non-empty text has no delimiter left to cut at.
std::wstring_view findNthParentFolderImpl(std::wstring_view path, wchar_t delimiter,
                                          std::uint8_t count);
// The same after dropping one trailing delimiter.
std::wstring_view findNthParentFolder(std::wstring_view path, wchar_t delimiter,
                                      std::uint8_t count);
std::wstring_view findParentFolder(std::wstring_view path, wchar_t delimiter);

} // namespace path
