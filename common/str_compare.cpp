/*
 * Compares and searches narrow and wide text in three families: ASCII case-insensitive matching
 * built on upperOf, plain unit-value ordering built on lexCompareRange and lexCompareZ, and
 * numeric-aware ordering in numCompareRange. The public overloads only adapt pointers,
 * NUL-terminated strings or views into one of these templates. Three-way results come from
 * threeWay, so callers see exactly -1, 0 or 1, except for locCompareCase, whose result comes from
 * the platform call.
 */
#include "common/str_compare.h"

#include "common/str_case.h"
#include "platform/win/user_locale.h"

#include <string>

namespace str {

namespace {

using detail::unitValue;

// ASCII upper case of a unit's value; every other value stays.
constexpr unsigned latUpperValue(unsigned v) {
    return v >= 'a' && v <= 'z' ? v - ('a' - 'A') : v;
}

template <typename Ch>
unsigned upperOf(Ch c) {
    return latUpperValue(unitValue(c));
}

constexpr int threeWay(unsigned a, unsigned b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}
constexpr int threeWay(std::size_t a, std::size_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

template <typename Ch>
bool latCaseEqualZ(const Ch* a, const Ch* b) {
    // The units are compared before the terminator test, so a text that ends early meets its NUL
    // against a non-NUL unit and returns false. Both reaching NUL together means equal.
    for (;; ++a, ++b) {
        if (upperOf(*a) != upperOf(*b))
            return false;
        if (*a == Ch{})
            return true;
    }
}

template <typename Ch>
bool latCaseEqualN(const Ch* a, const Ch* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (upperOf(a[i]) != upperOf(b[i]))
            return false;
    }
    return true;
}

template <typename Ch>
std::ptrdiff_t latCaseFindT(const Ch* text, std::size_t textLen, const Ch* needle,
                            std::size_t needleLen) {
    // An empty needle matches at 0, even in an empty text. A needle longer than the text is
    // rejected before the scan.
    if (needleLen == 0)
        return 0;
    if (needleLen > textLen)
        return -1;
    // Tries every start position in turn; e.g. in text "xAbC" with needle "BC", positions 0 and 1
    // fail and position 2 matches, because 'b' and 'B' both map to 0x42.
    for (std::size_t i = 0; i + needleLen <= textLen; ++i) {
        if (latCaseEqualN(text + i, needle, needleLen))
            return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

template <typename Ch>
int lexCompareRange(const Ch* first1, const Ch* last1, const Ch* first2, const Ch* last2) {
    for (; first1 != last1 && first2 != last2; ++first1, ++first2) {
        if (*first1 != *first2)
            return threeWay(unitValue(*first1), unitValue(*first2));
    }
    // With an equal common part, the longer range is greater; e.g. "ab" against "abc" gives -1.
    if (first1 != last1)
        return 1;
    return first2 != last2 ? -1 : 0;
}

template <typename Ch>
int lexCompareZ(const Ch* a, const Ch* b) {
    for (;; ++a, ++b) {
        if (*a != *b)
            return threeWay(unitValue(*a), unitValue(*b));
        if (*a == Ch{})
            return 0;
    }
}

template <typename Ch>
bool isDigitUnit(Ch c) {
    return c >= Ch('0') && c <= Ch('9');
}

template <typename Ch>
int numCompareRange(const Ch* a, const Ch* aEnd, const Ch* b, const Ch* bEnd) {
    while (a != aEnd) {
        if (b == bEnd)
            return 1;
        // Outside digit runs, units compare one to one by value. A digit against a non-digit also
        // lands here, so "a1" against "ab" compares '1' with 'b'.
        if (!isDigitUnit(*a) || !isDigitUnit(*b)) {
            if (*a != *b)
                return threeWay(unitValue(*a), unitValue(*b));
            ++a;
            ++b;
            continue;
        }
        // Leading zeros are skipped and counted separately, so they do not change the value. They
        // only break a tie after the significant digits are equal.
        const Ch* const aZeros = a;
        const Ch* const bZeros = b;
        while (a != aEnd && *a == Ch('0'))
            ++a;
        while (b != bEnd && *b == Ch('0'))
            ++b;
        const auto z1 = static_cast<std::size_t>(a - aZeros);
        const auto z2 = static_cast<std::size_t>(b - bZeros);
        const Ch* aDigits = a;
        const Ch* bDigits = b;
        while (a != aEnd && isDigitUnit(*a))
            ++a;
        while (b != bEnd && isDigitUnit(*b))
            ++b;
        const auto d1 = static_cast<std::size_t>(a - aDigits);
        const auto d2 = static_cast<std::size_t>(b - bDigits);
        // Without leading zeros, a longer digit run is a larger number; e.g. "10" (2 digits) beats
        // "9" (1 digit) before any digit is read.
        if (d1 != d2)
            return threeWay(d1, d2);
        for (; aDigits != a; ++aDigits, ++bDigits) {
            if (*aDigits != *bDigits)
                return threeWay(unitValue(*aDigits), unitValue(*bDigits));
        }
        // The zero tie-break is settled at the end of each run, so "07a" against "7b" returns 1
        // from the zeros before 'a' and 'b' are ever compared.
        if (z1 != z2)
            return threeWay(z1, z2);
    }
    // a is used up here; if b still has units, a is the shorter text and so the smaller.
    return b == bEnd ? 0 : -1;
}

template <typename Ch>
int numCompareView(std::basic_string_view<Ch> a, std::basic_string_view<Ch> b) {
    return numCompareRange(a.data(), a.data() + a.size(), b.data(), b.data() + b.size());
}

} // namespace

bool latCaseEqual(const char* a, const char* b) {
    return latCaseEqualZ(a, b);
}

// Stops when the narrow side reaches NUL, and only after that NUL has matched the wide unit, so a
// longer wide text fails on that comparison.
bool latCaseEqual(const wchar_t* a, const char* b) {
    for (;; ++a, ++b) {
        const unsigned narrow = unitValue(*b);
        if (narrow >= 0x80 || upperOf(*a) != latUpperValue(narrow))
            return false;
        if (narrow == 0)
            return true;
    }
}

bool latCaseEqual(const wchar_t* a, const wchar_t* b) {
    return latCaseEqualZ(a, b);
}

bool latCaseEqual(const char* a, const char* b, std::size_t n) {
    return latCaseEqualN(a, b, n);
}

bool latCaseEqual(const wchar_t* a, const wchar_t* b, std::size_t n) {
    return latCaseEqualN(a, b, n);
}

bool latCaseEqual(std::wstring_view a, std::wstring_view b) {
    // The sizes must match first, since latCaseEqualN reads n units from both views.
    return a.size() == b.size() && latCaseEqualN(a.data(), b.data(), a.size());
}

bool latCaseOrder(const wchar_t* a, const wchar_t* b) {
    // The first pass ignores case. Only texts equal in that pass fall to exact unit order, so "ab"
    // and "AB" still get a strict order: "AB" first, since 'A' < 'a'.
    for (std::size_t i = 0;; ++i) {
        const unsigned ua = upperOf(a[i]);
        const unsigned ub = upperOf(b[i]);
        if (ua != ub)
            return ua < ub;
        if (ua == 0)
            break;
    }
    return lexCompareZ(a, b) < 0;
}

std::ptrdiff_t latCaseFind(const wchar_t* text, std::size_t textLen, const wchar_t* needle,
                           std::size_t needleLen) {
    return latCaseFindT(text, textLen, needle, needleLen);
}

std::ptrdiff_t latCaseFind(const char* text, std::size_t textLen, const char* needle,
                           std::size_t needleLen) {
    return latCaseFindT(text, textLen, needle, needleLen);
}

std::ptrdiff_t latCaseFind(const wchar_t* text, const wchar_t* needle) {
    return latCaseFind(std::wstring_view(text), std::wstring_view(needle));
}

std::ptrdiff_t latCaseFind(const char* text, const char* needle) {
    return latCaseFind(std::string_view(text), std::string_view(needle));
}

std::ptrdiff_t latCaseFind(std::wstring_view text, std::wstring_view needle) {
    return latCaseFindT(text.data(), text.size(), needle.data(), needle.size());
}

std::ptrdiff_t latCaseFind(std::string_view text, std::string_view needle) {
    return latCaseFindT(text.data(), text.size(), needle.data(), needle.size());
}

bool latCaseEndsWith(const wchar_t* text, std::size_t textLen, const wchar_t* suffix,
                     std::size_t suffixLen) {
    // The length check comes first, so textLen - suffixLen cannot wrap below zero.
    return suffixLen <= textLen && latCaseEqualN(text + (textLen - suffixLen), suffix, suffixLen);
}

bool latCaseEndsWith(std::wstring_view text, std::wstring_view suffix) {
    return latCaseEndsWith(text.data(), text.size(), suffix.data(), suffix.size());
}

int locCompareCase(std::wstring_view a, std::wstring_view b) {
    return win::compareIgnoreCase(a, b);
}

int lexCompare(const char* first1, const char* last1, const char* first2, const char* last2) {
    return lexCompareRange(first1, last1, first2, last2);
}

int lexCompare(const wchar_t* first1, const wchar_t* last1, const wchar_t* first2,
               const wchar_t* last2) {
    return lexCompareRange(first1, last1, first2, last2);
}

int lexCompare(std::string_view a, std::string_view b) {
    return lexCompareRange(a.data(), a.data() + a.size(), b.data(), b.data() + b.size());
}

int lexCompare(std::wstring_view a, std::wstring_view b) {
    return lexCompareRange(a.data(), a.data() + a.size(), b.data(), b.data() + b.size());
}

int lexCompare(const char* a, const char* b) {
    return lexCompareZ(a, b);
}
int lexCompare(const wchar_t* a, const wchar_t* b) {
    return lexCompareZ(a, b);
}

// Reads b as 16-bit values and a's bytes as unsigned, so the byte 0xE9 equals only the unit
// 0x00E9. Reaching n without a difference also gives 0.
int lexCompareDumb(const char* a, const unsigned short* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned va = unitValue(a[i]);
        const unsigned vb = b[i];
        if (va != vb)
            return threeWay(va, vb);
        if (va == 0)
            return 0;
    }
    return 0;
}

int numCompare(const char* first1, const char* last1, const char* first2, const char* last2) {
    return numCompareRange(first1, last1, first2, last2);
}

int numCompare(const wchar_t* first1, const wchar_t* last1, const wchar_t* first2,
               const wchar_t* last2) {
    return numCompareRange(first1, last1, first2, last2);
}

int numCompare(std::string_view a, std::string_view b) {
    return numCompareView(a, b);
}
int numCompare(std::wstring_view a, std::wstring_view b) {
    return numCompareView(a, b);
}

int numCompare(const char* a, const char* b) {
    return numCompareView(std::string_view(a), std::string_view(b));
}

int numCompare(const wchar_t* a, const wchar_t* b) {
    return numCompareView(std::wstring_view(a), std::wstring_view(b));
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.starts_with(prefix);
}
bool startsWith(std::wstring_view text, std::wstring_view prefix) {
    return text.starts_with(prefix);
}
bool startsWith(std::wstring_view text, wchar_t c) {
    return !text.empty() && text.front() == c;
}
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.ends_with(suffix);
}
bool endsWith(std::wstring_view text, std::wstring_view suffix) {
    return text.ends_with(suffix);
}
bool endsWith(std::string_view text, char c) {
    return !text.empty() && text.back() == c;
}
bool endsWith(std::wstring_view text, wchar_t c) {
    return !text.empty() && text.back() == c;
}

} // namespace str
