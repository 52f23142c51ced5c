#pragma once
// Truth values written as text.

#include <optional>
#include <string_view>

namespace str {

// True for exactly "1", "true" or "True"; false for exactly "0", "false" or "False"; no value for
// anything else (no trimming, no other spellings).
std::optional<bool> parseBool(std::string_view text) noexcept;
std::optional<bool> parseBool(std::wstring_view text) noexcept;
bool parseBool(std::string_view text, bool fallback) noexcept;
bool parseBool(std::wstring_view text, bool fallback) noexcept;

// False only when the text, trimmed of blanks and upper-cased in ASCII, is "0", "F", "FALSE",
// "N" or "NO"; true for anything else, the empty text and a null pointer included.
bool isTrue(const wchar_t* text);
// The same test on a text that is already trimmed and upper-cased.
bool isTrueUpTrim(const wchar_t* text) noexcept;

} // namespace str
