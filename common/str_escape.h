#pragma once
// Escapes of text: HTML, URL percent-encoding, minimal JSON string bodies, doubled-quote (CSV)
// quoting, hexadecimal dumps, and the characters XML 1.0 cannot carry.

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

namespace str {

// HTML-escaped copy. Line breaks become "<br>" (a run of line feeds after a break gives one), or
// numeric references with numericEol.
std::string s2h(const char* text, unsigned long long len, bool numericEol);
std::string s2h(std::string_view text, bool numericEol);
std::string s2h(const char* text, bool numericEol);
std::wstring s2h(const wchar_t* text, unsigned long long len, bool numericEol);
std::wstring s2h(std::wstring_view text, bool numericEol);
std::wstring s2h(const wchar_t* text, bool numericEol);
QString s2h(const QString& text, bool numericEol);

// Percent-encodes every byte that is not unreserved in a URL (RFC 3986).
std::string s2url(const char* text, unsigned long long len);
std::string s2url(const char* text);
std::string s2url(std::string_view text);
// s2url of the UTF-8 form.
std::string w2url(const wchar_t* text, unsigned long long len);
std::string w2url(const wchar_t* text);
std::string w2url(const std::wstring_view& text);
std::string w2url(const std::wstring& text);
// Percent-encodes characters below U+0100 that are not unreserved; the rest stay.
std::wstring w2urlw(const wchar_t* text, unsigned long long len);
std::wstring w2urlw(const wchar_t* text);
std::wstring w2urlw(const std::wstring& text);

// Encodes what may not stand in a URL and keeps valid percent-escapes as they are.
std::string fixupUrl(const char* text, unsigned long long len);
std::string fixupUrl(const char* text);
std::string fixupUrl(std::string_view text);

// The UTF-8 body of a JSON string literal, without the quotes. Invalid code points are dropped.
std::string jsonEscapeMin(const wchar_t* first, const wchar_t* last);
std::string jsonEscapeMin(const wchar_t* text, unsigned long long len);
std::string jsonEscapeMin(const wchar_t* text);
std::string jsonEscapeMin(std::wstring_view text);
// Exact byte length of jsonEscapeMin's result.
std::size_t jsonEscapeMinLen(const wchar_t* first, const wchar_t* last);
// Writes jsonEscapeMin's result into a buffer of jsonEscapeMinLen bytes; no terminator.
void doJsonEscapeMin(const wchar_t* first, const wchar_t* last, char* out);

namespace detail {
// The JSON escaping for wide text of either unit size: 2 reads UTF-16, 4 reads one code point a
// unit. The functions above use the platform's size.
template <unsigned UnitSize>
std::size_t jsonEscapeMinLenT(const wchar_t* first, const wchar_t* last);
template <unsigned UnitSize>
void doJsonEscapeMinT(const wchar_t* first, const wchar_t* last, char* out);
} // namespace detail

enum class EnclosePolicy { Always = 0, IfNeeded = 1, Never = 2 };

// Every q doubled; enclosed in q always, never, or when the text holds q or a control character
// or starts or ends with a blank.
template <EnclosePolicy P>
std::wstring escapeWithDoubleChar(std::wstring_view text, wchar_t q);
template <EnclosePolicy P>
std::string escapeWithDoubleChar(std::string_view text, char q);

// Bytes as upper-case hex pairs separated by single spaces.
std::string BIN(unsigned long long count, const unsigned char* bytes);
std::wstring wBIN(unsigned long long count, const unsigned char* bytes);

// Characters below U+0020 other than tab, line feed and carriage return.
bool containsXmlUnsupportableChars(std::wstring_view text);
std::wstring filterOutXmlUnsupportableChars(std::wstring text);

} // namespace str
