/*
 * Parses numbers from narrow and wide text under the user's locale, and keeps the locale's decimal
 * points and thousand signs in buffers that are shared by the whole process and filled on first
 * use. Wide parsing fills the wide buffers before it reads anything. Narrow parsing fills only the
 * narrow decimal points and knows just the fixed separators. tryParseDouble reads an optional sign
 * or parentheses, grouped digits, a fraction and an exponent, and hands the significant digits to
 * std::from_chars for rounding; parseInteger reads plain integers with a range check. The testing
 * switches overwrite the buffers and mark them filled, so the locale is not read again until
 * resetLocaleSigns.
 */
#include "common/u_Strtod.h"

#include "platform/win/code_page.h"
#include "platform/win/user_locale.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <iterator>
#include <limits>
#include <mutex>
#include <string>
#include <type_traits>

namespace {

// ---- Locale sign caches ----------------------------------------------------------------------

// Room for five characters and a terminator.
constexpr std::size_t signCapacity = 6;

// Writers hold the mutex; readers test the flags (acquire) and then read the buffers without a
// lock, which is safe because the buffers are only written before a flag is set.
constinit std::mutex signMutex;
constinit std::atomic<bool> narrowFilled{false};
constinit std::atomic<bool> wideFilled{false};
constinit char decimalPointsA[signCapacity]{};
constinit wchar_t decimalPointsW[signCapacity]{};
constinit wchar_t thousandSignsW[signCapacity]{};

template <typename Ch>
void store(Ch (&buffer)[signCapacity], std::basic_string_view<Ch> text) {
    // A text longer than five characters is cut to five. The rest of the buffer is zeroed, so it
    // always stays terminated and keeps nothing from an earlier, longer text.
    const std::size_t n = std::min(text.size(), signCapacity - 1);
    std::char_traits<Ch>::copy(buffer, text.data(), n);
    std::char_traits<Ch>::assign(buffer + n, signCapacity - n, Ch{});
}

void fillNarrow() {
    if (narrowFilled.load(std::memory_order_acquire))
        return;
    std::lock_guard lock(signMutex);
    // Tested again under the lock, because another thread may have filled the buffers between the
    // first test and taking the lock.
    if (narrowFilled.load(std::memory_order_relaxed))
        return;
    const wchar_t point = win::userLocale().decimalPoint;
    std::string points;
    // The locale's point is converted to the ANSI code page, where it may take more than one byte;
    // when the locale sets no point, only '.' remains.
    if (point != 0)
        points = win::wideToMultiByte(win::ansiCodePage(), std::wstring_view(&point, 1));
    // '.' is always accepted as well, so a locale with a comma stores ",." here.
    if (points.find('.') == std::string::npos)
        points += '.';
    store(decimalPointsA, std::string_view(points));
    narrowFilled.store(true, std::memory_order_release);
}

void fillWide() {
    if (wideFilled.load(std::memory_order_acquire))
        return;
    std::lock_guard lock(signMutex);
    if (wideFilled.load(std::memory_order_relaxed))
        return;
    const win::UserLocale& locale = win::userLocale();
    std::wstring points;
    if (locale.decimalPoint != 0)
        points += locale.decimalPoint;
    if (points.find(L'.') == std::wstring::npos)
        points += L'.';
    store(decimalPointsW, std::wstring_view(points));

    std::wstring thousands;
    const wchar_t separator = locale.thousandsSeparator;
    // Formatting writes the first sign: where the locale groups with a space, the typographic
    // group separator is the narrow no-break space, which also keeps a number on one line.
    if (separator == L' ' || separator == L'\u00A0')
        thousands += L'\u202F';
    // Example: a locale separator of U+00A0 stores U+202F followed by U+00A0. A separator of 0
    // leaves the thousand signs empty, and only the fixed separators are then accepted.
    if (separator != 0)
        thousands += separator;
    store(thousandSignsW, std::wstring_view(thousands));
    wideFilled.store(true, std::memory_order_release);
}

// Both decimal point lists become ".," and the thousand signs become the given text. Setting both
// flags keeps fillNarrow and fillWide from overwriting these values with the locale's.
void setTestingSigns(std::wstring_view thousands) {
    std::lock_guard lock(signMutex);
    store(decimalPointsA, std::string_view(".,"));
    store(decimalPointsW, std::wstring_view(L".,"));
    store(thousandSignsW, thousands);
    narrowFilled.store(true, std::memory_order_release);
    wideFilled.store(true, std::memory_order_release);
}

bool isFixedSeparator(wchar_t ch) {
    return ch == L' ' || ch == L'\'' || ch == L'\u00A0' || ch == L'\u202F';
}

// Matches the space, the apostrophe and the single byte 0xA0, compared as bytes whatever the code
// page.
bool isFixedSeparator(char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return byte == 0x20 || byte == 0x27 || byte == 0xA0;
}

bool isThousandSign(wchar_t ch) {
    // U+0000 is rejected because wcschr would match the terminator. This function does not fill
    // the buffers itself: before any wide parse or getter has run, only the fixed separators are
    // recognised.
    if (ch == 0 || !wideFilled.load(std::memory_order_acquire))
        return false;
    return std::wcschr(thousandSignsW, ch) != nullptr;
}

// ---- Character rules of the two text kinds -----------------------------------------------------

template <typename Ch>
struct TextRules;

template <>
struct TextRules<wchar_t> {
    static void prepare() { fillWide(); }
    static bool isSpace(wchar_t ch) { return std::iswspace(static_cast<wint_t>(ch)); }
    static bool isSeparator(wchar_t ch) { return isFixedSeparator(ch) || isThousandSign(ch); }
    static bool isDecimalPoint(wchar_t ch) {
        return ch != 0 && std::wcschr(getDecimalPointsW(), ch) != nullptr;
    }
    static const wchar_t* emptyText() { return L""; }
};

template <>
struct TextRules<char> {
    // Nothing is filled here: isDecimalPoint fills the narrow points on its first call, and narrow
    // separators do not depend on the locale.
    static void prepare() {}
    static bool isSpace(char ch) { return std::isspace(static_cast<unsigned char>(ch)); }
    static bool isSeparator(char ch) { return isFixedSeparator(ch); }
    static bool isDecimalPoint(char ch) {
        return ch != 0 && std::strchr(getDecimalPointsA(), ch) != nullptr;
    }
    static const char* emptyText() { return ""; }
};

template <typename Ch>
int digitValue(Ch ch) {
    // Only the ASCII digits 0 to 9 count; any other character gives -1.
    return ch >= Ch('0') && ch <= Ch('9') ? int(ch - Ch('0')) : -1;
}

// The correctly rounded value of digits x 10^exponent, digits being the significant digits
// without leading zeros; +infinity beyond the largest double, 0 below the smallest.
double decimalToDouble(std::string& digits, long long exponent) {
    if (digits.empty())
        return 0.0;
    const auto significant = static_cast<long long>(digits.size());
    char exponentText[24];
    const auto written = std::to_chars(exponentText, std::end(exponentText), exponent);
    // This changes the caller's string: digits "12" with exponent -3 become "12e-3", which
    // from_chars reads as 0.012.
    digits += 'e';
    digits.append(exponentText, written.ptr);
    double value = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Example: digits "12" with exponent 400 give 1 + 400 ≥ 0 and so infinity; digits "5" with
    // exponent -400 give -400 and so 0.
    if (error == std::errc::result_out_of_range) {
        // The leading digit's power of ten tells an overflow from an underflow.
        return significant - 1 + exponent >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return value;
}

template <typename Ch>
const Ch* tryParseDouble(const Ch* first, const Ch* last, bool allowSigns, double& out) {
    using Rules = TextRules<Ch>;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    out = nan;
    if (first == last)
        return first != nullptr ? first : Rules::emptyText();
    Rules::prepare();

    const Ch* p = first;
    while (p != last && Rules::isSpace(*p))
        ++p;
    if (p == last)
        return last;

    bool negative = false;
    bool parenthesised = false;
    const Ch* signAt = nullptr;
    if (allowSigns) {
        if (*p == Ch('(')) {
            negative = parenthesised = true;
            signAt = p++;
        } else if (*p == Ch('-')) {
            negative = true;
            signAt = p++;
        } else if (*p == Ch('+')) {
            signAt = p++;
        }
        // A lone sign or parenthesis is not a number: the sign's position is returned and out
        // stays NaN.
        if (signAt != nullptr && p == last)
            return signAt;
    }

    // The value read so far goes to out after every digit; the result is converted from the
    // significant digits at the end, correctly rounded.
    double value = 0.0;
    out = value;
    std::string digits;
    const auto addDigit = [&](int digit) {
        value = value * 10.0 + digit;
        out = value;
        // Leading zeros are kept out of digits, but after the point they still lower
        // decimalExponent: "0.05" gives digits "5" and exponent -2.
        if (digit != 0 || !digits.empty())
            digits += static_cast<char>('0' + digit);
    };
    long long decimalExponent = 0;
    bool anyDigit = false;
    bool afterDigit = false;
    while (p != last) {
        if (const int digit = digitValue(*p); digit >= 0) {
            addDigit(digit);
            anyDigit = afterDigit = true;
            ++p;
        } else if (Rules::isSeparator(*p)) {
            // A separator must follow a digit, so "1 000" reads as 1000. A leading separator, or
            // two in a row, stops the parse there. Group widths are not checked, so "1 2" reads as
            // 12.
            if (!afterDigit)
                return p;
            afterDigit = false;
            ++p;
        } else {
            // Only one decimal point is read, after the integer part. Separators are not allowed
            // among the fraction digits, and whatever follows them ends the mantissa.
            if (Rules::isDecimalPoint(*p)) {
                ++p;
                for (int digit; p != last && (digit = digitValue(*p)) >= 0; ++p) {
                    addDigit(digit);
                    --decimalExponent;
                    anyDigit = true;
                }
            }
            break;
        }
    }
    if (!anyDigit) {
        out = nan;
        return signAt != nullptr ? signAt : p;
    }
    bool overflow = false;
    if (p != last && (*p == Ch('e') || *p == Ch('E'))) {
        ++p;
        bool exponentNegative = false;
        if (p != last && (*p == Ch('+') || *p == Ch('-'))) {
            exponentNegative = *p == Ch('-');
            ++p;
        }
        // An 'e' needs at least one digit after its optional sign: "1e" returns last and "1ex"
        // returns the position of x, both with out set to NaN.
        if (p == last) {
            out = nan;
            return last;
        }
        if (digitValue(*p) < 0) {
            out = nan;
            return p;
        }
        std::uint32_t exponent = 0;
        bool wrapped = false;
        // The exponent is summed in 32 bits, and a step beyond that range is recorded as wrapped.
        for (int digit; p != last && (digit = digitValue(*p)) >= 0; ++p) {
            const std::uint64_t next = std::uint64_t{exponent} * 10 + digit;
            wrapped = wrapped || next > std::numeric_limits<std::uint32_t>::max();
            exponent = static_cast<std::uint32_t>(next);
        }
        overflow = wrapped;
        decimalExponent +=
            exponentNegative ? -static_cast<long long>(exponent) : static_cast<long long>(exponent);
    }

    // decimalExponent holds the fraction digits as well as the written exponent, so "1.5e3" is
    // checked here as digits "15" with exponent 2.
    if (overflow || decimalExponent < -1021 || decimalExponent > 1024) {
        value = std::numeric_limits<double>::infinity();
    } else {
        value = decimalToDouble(digits, decimalExponent);
        if (negative)
            value = -value;
    }
    out = value;

    if (parenthesised) {
        // A parenthesised number needs its closing ')': "(5)" reads as -5, while "(5" fails at its
        // end.
        if (p == last || *p != Ch(')'))
            return p;
        ++p;
    }
    while (p != last && Rules::isSpace(*p))
        ++p;
    if (p != last)
        return p;
    // Full success is a null return and needs a finite value; an infinite value returns last even
    // though all of the text was read.
    return std::isfinite(value) ? nullptr : last;
}

template <typename Ch>
bool parseDouble(const Ch* first, const Ch* last, double& out) {
    if (tryParseDouble(first, last, true, out) == nullptr)
        return true;
    // Replaces the partial value that tryParseDouble left in out, so callers of myStrtod see
    // either NaN or a complete number.
    out = std::numeric_limits<double>::quiet_NaN();
    return false;
}

template <typename Ch>
const Ch* endOf(const Ch* text) {
    // A null text gets a null end, which both parsers treat as an empty range and reject.
    return text != nullptr ? text + std::char_traits<Ch>::length(text) : nullptr;
}

// Digits and separators into an unsigned magnitude no greater than limit.
template <typename Ch>
bool parseMagnitude(const Ch* p, const Ch* last, unsigned long long limit,
                    unsigned long long& magnitude) {
    using Rules = TextRules<Ch>;
    magnitude = 0;
    if (p == last)
        return false;
    bool afterSeparator = false;
    for (; p != last; ++p) {
        if (const int digit = digitValue(*p); digit >= 0) {
            // Checks before multiplying, so magnitude never passes limit. For int, 214748364
            // followed by 8 fails, since (2147483647 - 8) / 10 is 214748363; a following 7 is
            // accepted and gives 2147483647.
            if (magnitude > (limit - digit) / 10)
                return false;
            magnitude = magnitude * 10 + digit;
            afterSeparator = false;
        } else if (Rules::isSeparator(*p)) {
            // A separator may come first, but not twice in a row and not last, so "1 000" passes
            // and "1 000 " fails. Spaces are not trimmed and no '+' is read.
            if (afterSeparator)
                return false;
            afterSeparator = true;
        } else {
            return false;
        }
    }
    return !afterSeparator;
}

template <typename T, typename Ch>
bool parseInteger(const Ch* first, const Ch* last, T& out) {
    TextRules<Ch>::prepare();
    // out stays 0 on every failure, because it is written again only after a successful read.
    out = 0;
    using U = std::make_unsigned_t<T>;
    bool negative = false;
    if constexpr (std::is_signed_v<T>) {
        // Only signed types read a '-'; for unsigned types a leading '-' reaches parseMagnitude
        // and fails there.
        if (first != last && *first == Ch('-')) {
            negative = true;
            ++first;
        }
    }
    // A negative value may reach the magnitude of the type's most negative value.
    constexpr unsigned long long maxMagnitude = static_cast<U>(std::numeric_limits<T>::max());
    // Example for int: "-2147483648" may reach 2147483648, one more than the positive limit.
    const unsigned long long limit = negative ? maxMagnitude + 1 : maxMagnitude;
    unsigned long long magnitude = 0;
    if (!parseMagnitude(first, last, limit, magnitude))
        return false;
    // Negating in the unsigned type wraps without overflow, and the cast then gives the signed
    // value; 2147483648 becomes the most negative int.
    out = static_cast<T>(negative ? U(0) - static_cast<U>(magnitude) : static_cast<U>(magnitude));
    return true;
}

} // namespace

const char* getDecimalPointsA() {
    fillNarrow();
    return decimalPointsA;
}

const wchar_t* getDecimalPointsW() {
    fillWide();
    return decimalPointsW;
}

const wchar_t* getThousandSignsW() {
    fillWide();
    return thousandSignsW;
}

// Clears both flags and all buffers, so the next getter or wide parse reads the locale again; this
// also ends a testing locale.
void resetLocaleSigns() {
    std::lock_guard lock(signMutex);
    narrowFilled.store(false, std::memory_order_relaxed);
    wideFilled.store(false, std::memory_order_relaxed);
    store(decimalPointsA, std::string_view());
    store(decimalPointsW, std::wstring_view());
    store(thousandSignsW, std::wstring_view());
}

void switchToTestingLocale() {
    setTestingSigns(L"");
}

void switchToWeirdLocale() {
    setTestingSigns(L"^");
}

bool isthousand(wchar_t ch) {
    return isFixedSeparator(ch) || isThousandSign(ch);
}

bool isthousand(char ch) {
    // The byte is widened by its unsigned value and compared with the wide thousand signs, because
    // no narrow list of them exists.
    return isFixedSeparator(ch) ||
           isThousandSign(static_cast<wchar_t>(static_cast<unsigned char>(ch)));
}

const wchar_t* myTryStrtod(const wchar_t* first, const wchar_t* last, bool allowSigns,
                           double& out) {
    return tryParseDouble(first, last, allowSigns, out);
}

const char* myTryStrtod(const char* first, const char* last, bool allowSigns, double& out) {
    return tryParseDouble(first, last, allowSigns, out);
}

bool myStrtod(const wchar_t* text, double& out) {
    return parseDouble(text, endOf(text), out);
}

bool myStrtod(const wchar_t* first, const wchar_t* last, double& out) {
    return parseDouble(first, last, out);
}

bool myStrtod(std::wstring_view text, double& out) {
    return parseDouble(text.data(), text.data() + text.size(), out);
}

bool myStrtod(const char* text, double& out) {
    return parseDouble(text, endOf(text), out);
}

bool myStrtod(const char* first, const char* last, double& out) {
    return parseDouble(first, last, out);
}

bool myStrtod(std::string_view text, double& out) {
    return parseDouble(text.data(), text.data() + text.size(), out);
}

bool myStrToInt(const wchar_t* first, const wchar_t* last, unsigned int& out) {
    return parseInteger(first, last, out);
}

bool myStrToInt(const wchar_t* text, unsigned int& out) {
    return parseInteger(text, endOf(text), out);
}

bool myStrToInt(std::wstring_view text, unsigned int& out) {
    return parseInteger(text.data(), text.data() + text.size(), out);
}

bool myStrToInt(const wchar_t* first, const wchar_t* last, int& out) {
    return parseInteger(first, last, out);
}

bool myStrToInt(const wchar_t* text, int& out) {
    return parseInteger(text, endOf(text), out);
}

bool myStrToInt(std::wstring_view text, int& out) {
    return parseInteger(text.data(), text.data() + text.size(), out);
}

bool myStrToInt(const wchar_t* first, const wchar_t* last, unsigned long long& out) {
    return parseInteger(first, last, out);
}

bool myStrToInt(const wchar_t* text, unsigned long long& out) {
    return parseInteger(text, endOf(text), out);
}

bool myStrToInt(std::wstring_view text, unsigned long long& out) {
    return parseInteger(text.data(), text.data() + text.size(), out);
}

bool myStrToInt(const wchar_t* first, const wchar_t* last, long long& out) {
    return parseInteger(first, last, out);
}

bool myStrToInt(const wchar_t* text, long long& out) {
    return parseInteger(text, endOf(text), out);
}

bool myStrToInt(std::wstring_view text, long long& out) {
    return parseInteger(text.data(), text.data() + text.size(), out);
}

bool myStrToInt(const char* first, const char* last, unsigned int& out) {
    return parseInteger(first, last, out);
}

bool myStrToInt(std::string_view text, unsigned int& out) {
    return parseInteger(text.data(), text.data() + text.size(), out);
}

bool myStrToInt(const char* first, const char* last, int& out) {
    return parseInteger(first, last, out);
}

bool myStrToInt(std::string_view text, int& out) {
    return parseInteger(text.data(), text.data() + text.size(), out);
}
