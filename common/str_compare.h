#pragma once
// Comparison and search of text: ASCII case-insensitive ("lat"), by unit value, with numbers
// compared by value, and by the user's locale. Three-way results are -1, 0 or 1.

#include <cstddef>
#include <string_view>

namespace str {

// Equal ignoring ASCII case, up to and including the terminating NUL. A narrow byte from 0x80 up
// never equals a wide unit.
bool latCaseEqual(const char* a, const char* b);
bool latCaseEqual(const wchar_t* a, const char* b);
bool latCaseEqual(const wchar_t* a, const wchar_t* b);
// The first n units are equal ignoring ASCII case; NUL units do not stop the comparison.
bool latCaseEqual(const char* a, const char* b, std::size_t n);
bool latCaseEqual(const wchar_t* a, const wchar_t* b, std::size_t n);
bool latCaseEqual(std::wstring_view a, std::wstring_view b);

// Whether a sorts before b ignoring ASCII case; exact order breaks ties.
bool latCaseOrder(const wchar_t* a, const wchar_t* b);

// Index of the first occurrence of the needle ignoring ASCII case: 0 for an empty needle, -1 when
// there is none.
std::ptrdiff_t latCaseFind(const wchar_t* text, std::size_t textLen, const wchar_t* needle,
                           std::size_t needleLen);
std::ptrdiff_t latCaseFind(const char* text, std::size_t textLen, const char* needle,
                           std::size_t needleLen);
std::ptrdiff_t latCaseFind(const wchar_t* text, const wchar_t* needle);
std::ptrdiff_t latCaseFind(const char* text, const char* needle);
std::ptrdiff_t latCaseFind(std::wstring_view text, std::wstring_view needle);
std::ptrdiff_t latCaseFind(std::string_view text, std::string_view needle);

bool latCaseEndsWith(const wchar_t* text, std::size_t textLen, const wchar_t* suffix,
                     std::size_t suffixLen);
bool latCaseEndsWith(std::wstring_view text, std::wstring_view suffix);

// Linguistic comparison ignoring case by the user's locale.
int locCompareCase(std::wstring_view a, std::wstring_view b);

// By unsigned unit value; a proper prefix is smaller.
int lexCompare(const char* first1, const char* last1, const char* first2, const char* last2);
int lexCompare(const wchar_t* first1, const wchar_t* last1, const wchar_t* first2,
               const wchar_t* last2);
int lexCompare(std::string_view a, std::string_view b);
int lexCompare(std::wstring_view a, std::wstring_view b);
int lexCompare(const char* a, const char* b);
int lexCompare(const wchar_t* a, const wchar_t* b);

// A narrow text against 16-bit units, position by position for at most n positions, stopping
// after a position where both hold NUL.
int lexCompareDumb(const char* a, const unsigned short* b, std::size_t n);

// Runs of digits compare by numeric value ("file9" < "file10"); with equal values the run with
// fewer leading zeros is smaller.
int numCompare(const char* first1, const char* last1, const char* first2, const char* last2);
int numCompare(const wchar_t* first1, const wchar_t* last1, const wchar_t* first2,
               const wchar_t* last2);
int numCompare(std::string_view a, std::string_view b);
int numCompare(std::wstring_view a, std::wstring_view b);
int numCompare(const char* a, const char* b);
int numCompare(const wchar_t* a, const wchar_t* b);

bool startsWith(std::string_view text, std::string_view prefix);
bool startsWith(std::wstring_view text, std::wstring_view prefix);
bool startsWith(std::wstring_view text, wchar_t c);
bool endsWith(std::string_view text, std::string_view suffix);
bool endsWith(std::wstring_view text, std::wstring_view suffix);
bool endsWith(std::string_view text, char c);
bool endsWith(std::wstring_view text, wchar_t c);

} // namespace str
