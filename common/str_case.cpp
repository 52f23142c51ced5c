/*
 * Implements ASCII-only case mapping and character tests over units read as unsigned values, plus
 * locale upper-casing through the platform layer. The per-unit templates upperUnit and lowerUnit
 * serve both char and wchar_t, and mapUnits applies them to a copy of a whole string. Units
 * outside A-Z and a-z pass through unchanged. locUpperSv writes the locale result into a
 * caller-owned StringCache, so repeated calls reuse one buffer.
 */
#include "common/str_case.h"

#include "platform/win/user_locale.h"

#include <algorithm>

namespace str {

namespace {

using detail::unitValue;

template <typename Ch>
Ch upperUnit(Ch c) {
    const unsigned v = unitValue(c);
    // Reading the unit unsigned keeps bytes from 0x80 up out of the range test; e.g. 'q' (0x71)
    // becomes 0x71 - 0x20 = 0x51, 'Q'.
    return v >= 'a' && v <= 'z' ? static_cast<Ch>(v - ('a' - 'A')) : c;
}

template <typename Ch>
Ch lowerUnit(Ch c) {
    const unsigned v = unitValue(c);
    return v >= 'A' && v <= 'Z' ? static_cast<Ch>(v + ('a' - 'A')) : c;
}

template <typename String, typename Map>
String mapUnits(const String& text, Map map) {
    String result(text);
    std::transform(result.begin(), result.end(), result.begin(), map);
    return result;
}

constexpr bool isAsciiDigit(int c) {
    return c >= '0' && c <= '9';
}
constexpr bool isAsciiLetter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

template <typename Ch>
bool startsWithBlank(std::basic_string_view<Ch> text) {
    return !text.empty() && detail::isBlankUnit(text.front());
}

template <typename Ch>
bool endsWithBlank(std::basic_string_view<Ch> text) {
    return !text.empty() && detail::isBlankUnit(text.back());
}

template <typename Ch>
bool anyControlUnit(std::basic_string_view<Ch> text) {
    return std::any_of(text.begin(), text.end(), [](Ch c) { return unitValue(c) < 0x20; });
}

} // namespace

char latUpper(char c) {
    return upperUnit(c);
}
char latLower(char c) {
    return lowerUnit(c);
}
wchar_t latUpper(wchar_t c) {
    return upperUnit(c);
}
wchar_t latLower(wchar_t c) {
    return lowerUnit(c);
}

std::string latUpper(const std::string& text) {
    return mapUnits(text, upperUnit<char>);
}
std::string latLower(const std::string& text) {
    return mapUnits(text, lowerUnit<char>);
}
std::wstring latUpper(const std::wstring& text) {
    return mapUnits(text, upperUnit<wchar_t>);
}
std::wstring latLower(const std::wstring& text) {
    return mapUnits(text, lowerUnit<wchar_t>);
}

void latLowerIp(wchar_t* first, wchar_t* last) {
    std::transform(first, last, first, lowerUnit<wchar_t>);
}

std::wstring locUpper(std::wstring_view text) {
    if (text.empty())
        return {};
    return win::toUpper(text);
}

std::wstring_view locUpperSv(std::wstring_view text, StringCache& cache) {
    if (text.empty())
        return {};
    const std::wstring upper = win::toUpper(text);
    const std::size_t needed = upper.size();
    if (cache.buffer.size() < needed)
        cache.buffer.resize(std::max<std::size_t>(32, needed + needed / 2 + 1));
    std::copy(upper.begin(), upper.end(), cache.buffer.begin());
    return std::wstring_view(cache.buffer).substr(0, needed);
}

bool latIsAlnum(int c) {
    return isAsciiLetter(c) || isAsciiDigit(c);
}
bool isIdChar(int c) {
    return latIsAlnum(c) || c == '_';
}

bool isId(std::wstring_view text) {
    // Only the first unit is tested against digits; "a1" passes while "1a" and "" fail. Units are
    // cast by value, so any wide unit above ASCII fails isIdChar.
    if (text.empty() || isAsciiDigit(static_cast<int>(unitValue(text.front()))))
        return false;
    return std::all_of(text.begin() + 1, text.end(),
                       [](wchar_t c) { return isIdChar(static_cast<int>(unitValue(c))); });
}

bool isAscii(wchar_t c) {
    return unitValue(c) < 0x80;
}

bool isAscii(std::wstring_view text) {
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return isAscii(c); });
}

bool doesStartWithBlank(std::string_view text) {
    return startsWithBlank(text);
}
bool doesStartWithBlank(std::wstring_view text) {
    return startsWithBlank(text);
}
bool doesEndWithBlank(std::string_view text) {
    return endsWithBlank(text);
}
bool doesEndWithBlank(std::wstring_view text) {
    return endsWithBlank(text);
}
bool hasSpecialChar(std::string_view text) {
    return anyControlUnit(text);
}
bool hasSpecialChar(std::wstring_view text) {
    return anyControlUnit(text);
}

bool isEmail(const std::wstring& text) {
    std::wstring_view view(text);
    while (!view.empty() && detail::isBlankUnit(view.front()))
        view.remove_prefix(1);
    while (!view.empty() && detail::isBlankUnit(view.back()))
        view.remove_suffix(1);
    if (view.empty())
        return false;
    std::size_t atSigns = 0;
    for (const wchar_t c : view) {
        const unsigned v = unitValue(c);
        if (v < 0x21 || v > 0x7E)
            return false;
        if (v == '@')
            ++atSigns;
    }
    return atSigns == 1;
}

} // namespace str
