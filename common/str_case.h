#pragma once
// ASCII ("lat") and locale case mapping, and the classification of text units. Narrow units are
// always taken as unsigned bytes, wide units as unsigned values.

#include "common/str_encoding_units.h"

#include <string>
#include <string_view>

namespace str {

namespace detail {
// Blank: space, every control character and NUL.
template <typename Ch>
constexpr bool isBlankUnit(Ch c) {
    return unitValue(c) <= 0x20;
}
} // namespace detail

// A reusable buffer for locUpperSv: it only grows, so many texts can be upper-cased through one
// allocation. A view returned by locUpperSv stays valid until the cache is used again.
struct StringCache {
    std::wstring buffer;
};

char latUpper(char c);
char latLower(char c);
wchar_t latUpper(wchar_t c);
wchar_t latLower(wchar_t c);
std::string latUpper(const std::string& text);
std::string latLower(const std::string& text);
std::wstring latUpper(const std::wstring& text);
std::wstring latLower(const std::wstring& text);
void latLowerIp(wchar_t* first, wchar_t* last);

// Upper-cases by the user's default locale.
std::wstring locUpper(std::wstring_view text);
std::wstring_view locUpperSv(std::wstring_view text, StringCache& cache);

bool latIsAlnum(int c);
// The value of an ASCII hex digit, either case; -1 for any other unit.
constexpr int hexDigitValue(int c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
bool isIdChar(int c);
// Not empty, not starting with a digit, and identifier characters after the first unit.
bool isId(std::wstring_view text);
bool isAscii(wchar_t c);
bool isAscii(std::wstring_view text);

bool doesStartWithBlank(std::string_view text);
bool doesStartWithBlank(std::wstring_view text);
bool doesEndWithBlank(std::string_view text);
bool doesEndWithBlank(std::wstring_view text);
// Some unit is a control character (below 0x20; the space is not special).
bool hasSpecialChar(std::string_view text);
bool hasSpecialChar(std::wstring_view text);

// Trimmed of blanks, not empty, printable ASCII only (0x21-0x7E) and exactly one at sign.
bool isEmail(const std::wstring& text);

} // namespace str
