#pragma once
// Reading numbers from text, and the user locale's decimal point and thousands separator that
// reading and formatting share.
//
// Locale signs. Three process-wide caches, filled from win::userLocale() on first need:
//  - narrow decimal points: the locale decimal point in the ANSI code page, then "." if absent;
//  - wide decimal points: the locale decimal point, then "." if absent; the first one is what
//    formatting writes, all of them are accepted when parsing;
//  - wide thousand signs: the locale thousands separator, with U+202F put in front of a space or
//    U+00A0; the first one is what formatting writes, all are accepted when parsing.
// The two wide caches are always filled together. After the user locale changes, call
// resetLocaleSigns() so that the next use reads it again. Filling is thread-safe; resetting and
// the two test switches must not run while other threads parse or format numbers.
//
// Whatever the locale, the parsers also accept U+0020, the apostrophe, U+00A0 and (wide only)
// U+202F as thousands separators; in narrow text the bytes 0x20, 0x27 and 0xA0.
//
// Wide readers use the locale thousand signs (filling the caches first). Narrow readers take only
// the fixed separators: narrow text comes from machines (QuickBooks), where "1.234" in a locale
// with "." as thousands separator must still read 1.234.

#include <string_view>

// The narrow decimal points, zero-terminated.
const char* getDecimalPointsA();
// The wide decimal points, zero-terminated; fills both wide caches.
const wchar_t* getDecimalPointsW();
// The wide thousand signs, zero-terminated, possibly empty; fills both wide caches.
const wchar_t* getThousandSignsW();

// Empties the three caches; the next use fills them from the user locale as it is then.
void resetLocaleSigns();
// For tests: both decimal-point caches become ".,", the thousand signs empty.
void switchToTestingLocale();
// For tests: as switchToTestingLocale(), with "^" as the only thousand sign.
void switchToWeirdLocale();

// A fixed separator, or one of the wide thousand signs as they stand (the caches are not
// filled). The narrow form compares the byte as an unsigned value.
bool isthousand(wchar_t ch);
bool isthousand(char ch);

// Parses the whole range as a decimal number: white space, with allowSigns a "-", "+" or
// accounting parentheses "(...)" for a negative number, digits with thousands separators, a
// decimal point with more digits, an exponent "e[+-]digits", white space. Returns null on
// success with the value in out; otherwise the position where parsing failed (out is then not
// meaningful: NaN, or the value read up to the failure). An empty range fails at first; an empty
// range at a null first fails at a static empty text, so that failure is never null.
const wchar_t* myTryStrtod(const wchar_t* first, const wchar_t* last, bool allowSigns, double& out);
const char* myTryStrtod(const char* first, const char* last, bool allowSigns, double& out);

// myTryStrtod with signs allowed. True on success; on failure out is a quiet NaN. A null text
// reads as empty.
bool myStrtod(const wchar_t* text, double& out);
bool myStrtod(const wchar_t* first, const wchar_t* last, double& out);
bool myStrtod(std::wstring_view text, double& out);
bool myStrtod(const char* text, double& out);
bool myStrtod(const char* first, const char* last, double& out);
bool myStrtod(std::string_view text, double& out);

// Integers: digits and thousands separators (not two in a row, not at the end; one at the start
// is accepted); signed targets take an optional leading "-" (no "+"). False when the text is not
// such a number or the value does not fit; out is then not meaningful. No white space is skipped.
bool myStrToInt(const wchar_t* first, const wchar_t* last, unsigned int& out);
bool myStrToInt(const wchar_t* text, unsigned int& out);
bool myStrToInt(std::wstring_view text, unsigned int& out);
bool myStrToInt(const wchar_t* first, const wchar_t* last, int& out);
bool myStrToInt(const wchar_t* text, int& out);
bool myStrToInt(std::wstring_view text, int& out);
bool myStrToInt(const wchar_t* first, const wchar_t* last, unsigned long long& out);
bool myStrToInt(const wchar_t* text, unsigned long long& out);
bool myStrToInt(std::wstring_view text, unsigned long long& out);
bool myStrToInt(const wchar_t* first, const wchar_t* last, long long& out);
bool myStrToInt(const wchar_t* text, long long& out);
bool myStrToInt(std::wstring_view text, long long& out);
bool myStrToInt(const char* first, const char* last, unsigned int& out);
bool myStrToInt(std::string_view text, unsigned int& out);
bool myStrToInt(const char* first, const char* last, int& out);
bool myStrToInt(std::string_view text, int& out);
