#pragma once
// Editing of text (trimming, replacing, line ends, shortening), small values as text, and the
// shared text constants. Everything works on code units; blanks are units up to 0x20.

#include <QChar>
#include <QString>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace str {

extern const std::string empty;
extern const std::wstring wempty;
extern const QString qempty;
// CR LF.
extern const std::string eol;
extern const std::wstring eolw;
// Four WHITE STAR characters.
const std::wstring& getFirstIntersiteOrderSource();

std::string padLeft(const std::string& text, std::size_t width, char fill);
std::wstring padLeft(const std::wstring& text, std::size_t width, wchar_t fill);
// The fill goes before a minus sign: -5 to width 4 with '0' gives "00-5".
std::string i2aPad(int value, std::size_t width, char fill);
std::wstring i2wPad(int value, std::size_t width, wchar_t fill);
// "h:mm:ss", hours without upper bound.
std::wstring timeHMS2w(unsigned long long seconds);
// "%g" and "%.*f" with a full stop whatever the C locale says, cut at 63 characters.
std::string f2a(double value);
std::wstring f2w(double value);
std::string f2a(double value, int decimals);
std::wstring f2w(double value, int decimals);

std::string trim(std::string_view text);
std::wstring trim(std::wstring_view text);
std::string trim(const char* text);
std::wstring trim(const wchar_t* text);
// Hands the argument on unchanged when there is nothing to cut.
std::wstring trim(std::wstring&& text);

// From the first digit to the last, both included; empty without a digit.
std::string trimNonNumeric(const std::string& text);
std::wstring trimNonNumeric(const std::wstring& text);

// Splits at the last ch; without one, before gets the whole text and after is emptied.
void splitByLast(std::string_view text, char ch, std::string& before, std::string& after);
void splitByLast(std::wstring_view text, wchar_t ch, std::wstring& before, std::wstring& after);

// In place, left to right, never searching inserted text; returns the number of replacements.
// An empty pattern replaces nothing.
std::size_t replace(std::string& text, std::string_view what, std::string_view with);
std::size_t replace(std::wstring& text, std::wstring_view what, std::wstring_view with);
std::size_t replace(std::string& text, char what, char with);
std::size_t replace(std::wstring& text, wchar_t what, wchar_t with);
std::size_t replace(std::string& text, char what, const char* with, std::size_t length);
std::size_t replace(std::string& text, char what, std::string_view with);
std::size_t replace(std::wstring& text, wchar_t what, std::wstring_view with);

// Every CR LF, lone CR and LF becomes eol.
std::string normalizeEol(std::string text, std::string_view eol);
std::wstring normalizeEol(std::wstring text, std::wstring_view eol);
std::string normalizeEol(std::string text, char eol);
std::wstring normalizeEol(std::wstring text, wchar_t eol);
QString normalizeEol(QString text, QChar eol);

// Cut to maxLen units with the ellipsis in the middle; throws std::invalid_argument when the
// ellipsis is not shorter than maxLen.
std::wstring shorten(std::wstring_view text, std::size_t maxLen, std::wstring_view ellipsis);

// Without menu mnemonic ampersands; "&&" gives one ampersand.
std::wstring w32RemoveHotkeys(const std::wstring& text);

// In double quotes when the text holds a space or an ampersand.
std::string EnquoteParam(const std::string& text);

// text is word, or ends with word preceded by a space or a tab.
bool DoesEndWithWord(const std::string& text, const std::string& word);

// Trimmed, without characters XML cannot carry, line breaks made spaces.
std::wstring fixupImportString(std::wstring text);
void fixupImportStringRef(std::wstring& text);

// ASCII letters and digits only, lower-cased.
std::wstring toLowerAlphanumeric(std::wstring text);

namespace detail {
// A literal counts without its terminating NUL; a char array is also cut at its first NUL, so a
// buffer holding a shorter text does not append garbage.
template <std::size_t N>
constexpr std::string_view appendPart(const char (&literal)[N]) {
    std::size_t size = 0;
    while (size + 1 < N && literal[size] != '\0')
        ++size;
    return {literal, size};
}
inline std::string_view appendPart(std::string_view part) {
    return part;
}
void appendParts(std::string& out, std::initializer_list<std::string_view> parts);
} // namespace detail

// Appends string literals and strings with a single allocation.
template <typename... Parts>
void append(std::string& out, const Parts&... parts) {
    detail::appendParts(out, {detail::appendPart(parts)...});
}

} // namespace str
