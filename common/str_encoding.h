#pragma once
// Text encodings: UTF-8 (narrow strings) to wide text and back, the lengths and counts that go
// with them, and the single-byte code pages (system ANSI and OEM, Windows-1252, tables).
//
// Wide text is wchar_t: UTF-16 where it has 2 bytes, UTF-32 where it has 4 (see
// str_encoding_units.h). Lenient conversions never fail: invalid UTF-8 sequences and unpaired
// surrogates are dropped. Conversions into a string count first and size the string once.

#include "common/str_encoding_units.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace str {

// UTF-8 byte order mark.
inline constexpr std::string_view bomUtf8 = "\xEF\xBB\xBF";

// Windows-1252 with its five undefined bytes mapped to U+00A0.
extern const wchar_t iso1Table[256];
// Code page 866 (DOS Cyrillic) with the glyph characters for 0x01-0x1F and 0x7F.
extern const wchar_t CP_866[256];

// How a single-byte conversion treats the bytes below 0x20.
enum class Cp2wMode {
    KeepControls = 0, // they become U+0000-U+001F whatever the code page says
    ConvertAll = 1,   // they go through the code page like every other byte
};

// Single code points -------------------------------------------------------------------------

inline std::uint32_t getCp(const unsigned short*& pos, const unsigned short* end) noexcept {
    return getCpT<2>(pos, end);
}
inline std::uint32_t getCp(const unsigned int*& pos, const unsigned int* end) noexcept {
    return getCpT<4>(pos, end);
}
inline bool putCpNe(unsigned short*& out, unsigned long cp) noexcept {
    return putCpNeT<2>(out, cp);
}

// Append the form putCpNe writes: UTF-8, or the wide units (nothing above U+10FFFF).
void appendCp(std::string& s, unsigned long cp);
void appendCp(std::wstring& s, unsigned long cp);

// Lengths and counts -------------------------------------------------------------------------

// Wide units that u2w produces.
std::size_t u2wLen(const char* first, const char* last);
std::size_t u2wLen(const char* text);
std::size_t u2wLen(std::string_view text);

// Null when the text is valid UTF-8, with `len` = the wide units it converts to; otherwise the
// start of the first invalid sequence, with `len` = the bytes the decoder consumed for it.
const char* u2wLenStrict(const char* first, const char* last, unsigned long long& len);

// UTF-8 bytes that w2u produces.
std::size_t u8len(const wchar_t* first, const wchar_t* last);
std::size_t u8len(const wchar_t* text);
std::size_t u8len(const std::wstring& text);

// Code points: a surrogate pair counts 1, an unpaired surrogate 0.
std::size_t countCps(const wchar_t* first, const wchar_t* last);
std::size_t countCps(std::wstring_view text);

// Wide units that u2w produces from UTF-16 units.
std::size_t u2wLen(const unsigned short* first, const unsigned short* last);
std::size_t u2wLen(const unsigned short* text);

// The terminating zero unit.
const unsigned short* end(const unsigned short* text);

// Shortens the view so that it does not end inside a surrogate pair.
void trimByCp(std::wstring_view& view);

// UTF-8 to wide ------------------------------------------------------------------------------

// The string forms replace the content of `out`.
std::wstring& u2w(std::wstring& out, const char* first, const char* last);
std::wstring& u2w(std::wstring& out, std::string_view text);
std::wstring& u2w(std::wstring& out, const char* text);
std::wstring u2w(std::string_view text);
std::wstring u2w(const char* text);
std::wstring u2w(const char* first, const char* last);
// Into a buffer of at least u2wLen units (plus one to terminate); returns the position after
// the last converted unit, where the terminating zero goes when `terminate` is true.
wchar_t* u2w(wchar_t* out, const char* first, const char* last, bool terminate);

// As u2w when the text is valid UTF-8; false and `out` untouched otherwise.
bool u2wStrict(std::wstring& out, const char* first, const char* last);

// UTF-16 units to wide text, unpaired surrogates dropped.
wchar_t* u2w(wchar_t* out, const unsigned short* first, const unsigned short* last, bool terminate);
std::wstring u2w(const unsigned short* first, const unsigned short* last);
std::wstring u2w(const unsigned short* text);

// Wide to UTF-8 ------------------------------------------------------------------------------

// The string forms replace the content of `out`. Throws std::logic_error only if the counting
// and the writing pass disagree.
std::string& w2u(std::string& out, const wchar_t* first, const wchar_t* last);
std::string& w2u(std::string& out, std::wstring_view text);
std::string& w2u(std::string& out, const wchar_t* text);
std::string w2u(std::wstring_view text);
std::string w2u(const wchar_t* text);
std::string w2u(const wchar_t* first, const wchar_t* last);

// Converts whole code points while their UTF-8 form fits before `outEnd`; unpaired surrogates
// are consumed and dropped. Returns the output and input positions reached; no terminator.
std::pair<char*, const wchar_t*> w2uLimited(char* out, char* outEnd, const wchar_t* first,
                                            const wchar_t* last);

// UTF-8 or a single-byte fall-back ----------------------------------------------------------

// UTF-8 when the whole text is valid UTF-8, otherwise the system ANSI code page.
std::wstring& au2w(std::wstring& out, const char* first, const char* last);
std::wstring& au2w(std::wstring& out, std::string_view text);
std::wstring& au2w(std::wstring& out, const char* text);
std::wstring au2w(std::string_view text);
std::wstring au2w(const char* text);

// UTF-8 when the whole text is valid UTF-8, otherwise Windows-1252.
std::wstring& iso1u2w(std::wstring& out, const char* first, const char* last);
std::wstring& iso1u2w(std::wstring& out, std::string_view text);
std::wstring& iso1u2w(std::wstring& out, const char* text);
std::wstring iso1u2w(std::string_view text);
std::wstring iso1u2w(const char* text);

// Windows-1252 (iso1Table), one wide character per byte.
std::wstring& iso12w(std::wstring& out, const char* first, const char* last);
std::wstring& iso12w(std::wstring& out, std::string_view text);
std::wstring& iso12w(std::wstring& out, const char* text);
std::wstring iso12w(std::string_view text);
std::wstring iso12w(const char* text);
// Into a buffer of at least the byte count (plus one to terminate).
void iso12w(wchar_t* out, const char* first, const char* last, bool terminate);

// System code pages --------------------------------------------------------------------------

// The text read in the system ANSI code page; returns the number of units written.
std::size_t a2w(std::wstring& out, const std::string& text);
std::size_t a2w(std::wstring& out, const char* first, const char* last);
std::wstring a2w(const std::string& text);
// Into a buffer of at least the byte count plus one units, terminated.
std::size_t a2w(wchar_t* out, const char* first, const char* last);
std::size_t a2w(wchar_t* out, const std::string& text);

// Wide text in the system ANSI code page; what it cannot represent becomes its default
// character. Returns the number of bytes written.
std::size_t w2a(std::string& out, const wchar_t* text, unsigned long long len);
std::size_t w2a(std::string& out, const wchar_t* text);
std::size_t w2a(std::string& out, const std::wstring& text);
std::string w2a(const std::wstring& text);
std::string w2a(const wchar_t* text);
std::string w2a(std::wstring_view text);

// The system OEM code page, one wide character per byte and back.
std::wstring o2w(const char* first, const char* last, Cp2wMode mode);
std::wstring o2w(const std::string& text, Cp2wMode mode);
std::string w2o(const std::wstring& text);

// Every byte becomes table[byte].
std::wstring cp2w(const char* first, const char* last, const wchar_t (&table)[256], Cp2wMode mode);
std::wstring cp2w(const std::string& text, const wchar_t (&table)[256], Cp2wMode mode);

// With KeepControls, puts back every byte of `source` below 0x20 at the same position of
// `text` (for the length of `text`); with ConvertAll nothing changes.
void fixupCp2w(const char* source, std::wstring& text, Cp2wMode mode);

} // namespace str
