/*
 * Formats doubles and integers as wide-character text into buffers the caller supplies. myFtos
 * handles NaN, the sign, infinity and zero itself. Other values get grisu2 digits under a budget
 * from digitBudget; keptDigits sets how many stay, roundTo rounds half up, applySuffix may move
 * thousands into a suffix, and writeNumber lays the text out, all through one TextOut cursor.
 * Digits are held as 0.d1d2... × 10^exponent, so for a value of 1 or more the exponent is its
 * count of integer digits.
 */
#include "common/number_format.h"

#include "common/grisu2.h"
#include "common/u_Strtod.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <type_traits>

// The index is (digits - 1) / 3: 4 to 6 integer digits give k with power 3, 7 to 9 give M, and 13
// to 15 give T; entry 0 means no suffix.
const KmgSuffix Kmg4::SUFFIXES[5] = {{0, L""}, {3, L"k"}, {6, L"M"}, {9, L"G"}, {12, L"T"}};
constinit const Kmg4 Kmg4::INST{};
constinit const Kmg5 Kmg5::INST{};

const KmgSuffix* Kmg4::suffixOf(int digits) const {
    return digits >= 4 && digits <= 15 ? &SUFFIXES[(digits - 1) / 3] : &SUFFIXES[0];
}

// Starts at five digits, so 1234 keeps no suffix while 12345 gets k.
const KmgSuffix* Kmg5::suffixOf(int digits) const {
    return digits >= 5 && digits <= 15 ? &Kmg4::SUFFIXES[(digits - 1) / 3] : &Kmg4::SUFFIXES[0];
}

using FF = FloatFormat;
// clang-format off
constinit const FloatFormat FloatFormat::NICE        = {7,  9,  4, 0,                 1,    0, 1, nullptr};
constinit const FloatFormat FloatFormat::NICE_C      = {5,  9,  4, 0,                 L'.', 0, 0, nullptr};
constinit const FloatFormat FloatFormat::MONEY       = {5,  13, 2, FF::MoneyDecimals, 1,    0, 1, nullptr};
constinit const FloatFormat FloatFormat::MONEY_0     = {7,  12, 0, FF::FixedDecimals, 1,    0, 1, nullptr};
constinit const FloatFormat FloatFormat::PERCENT_1   = {9,  9,  1, FF::MaxDecimals,   1,    0, 1, nullptr};
constinit const FloatFormat FloatFormat::PERCENT_2   = {9,  9,  2, FF::MaxDecimals,   1,    0, 1, nullptr};
constinit const FloatFormat FloatFormat::PERCENT_2_C = {9,  9,  2, FF::MaxDecimals,   L'.', 0, 0, nullptr};
constinit const FloatFormat FloatFormat::PERCENT_3   = {9,  9,  3, FF::MaxDecimals,   1,    0, 1, nullptr};
constinit const FloatFormat FloatFormat::PERCENT_4   = {9,  9,  4, FF::MaxDecimals,   1,    0, 1, nullptr};
constinit const FloatFormat FloatFormat::PRECISE_C   = {16, 13, 4, 0,                 L'.', 0, 0, nullptr};
// clang-format on

FloatFormat FloatFormat::sysNeutral() const {
    FloatFormat neutral = *this;
    neutral.point = L'.';
    neutral.plus = 0;
    neutral.thousands = 0;
    neutral.kmg = nullptr;
    return neutral;
}

namespace {

constexpr int anyDecimalsFlag = FF::MaxDecimals | FF::FixedDecimals | FF::MoneyDecimals;
constexpr int exactDecimalsFlags = FF::FixedDecimals | FF::MoneyDecimals;

// Significant digits d1 d2 ... d(count) of a value 0.d1d2... × 10^exponent.
using Digits = grisu2::Digits;

// Keeps `keep` digits (at least 1, fewer than there are), rounding half up on the next one. A
// carry out of a 9 drops that digit; a carry out of the first makes the number "1" one power up.
void roundTo(Digits& n, int keep) {
    // Example: "1995" kept to 3 sees '5', drops both 9s and raises the 1 to "2"; "999" kept to 2
    // carries out of every digit and becomes "1" one power up.
    const bool up = n.digits[keep] >= '5';
    n.count = keep;
    if (!up)
        return;
    while (n.count > 0 && n.digits[n.count - 1] == '9')
        --n.count;
    if (n.count == 0) {
        n.digits[0] = '1';
        n.count = 1;
        ++n.exponent;
    } else {
        ++n.digits[n.count - 1];
    }
}

int withoutTrailingZeros(const Digits& n) {
    int count = n.count;
    while (count > 1 && n.digits[count - 1] == '0')
        --count;
    return count;
}

// Writes through an unchecked cursor: the caller's buffer must hold the whole text and its
// terminator. finish returns the terminator's address.
class TextOut {
public:
    explicit TextOut(wchar_t* out) : p_(out) {}

    void put(wchar_t c) { *p_++ = c; }
    void repeat(wchar_t c, int times) {
        for (int i = 0; i < times; ++i)
            put(c);
    }
    void ascii(const char* text) {
        while (*text)
            put(static_cast<unsigned char>(*text++));
    }
    void digits(const char* first, const char* last) {
        while (first != last)
            put(static_cast<unsigned char>(*first++));
    }
    wchar_t* finish() {
        *p_ = 0;
        return p_;
    }

private:
    wchar_t* p_;
};

// The resolved signs and the parts of a format that the layout needs.
struct Layout {
    const FloatFormat& format;
    wchar_t point;
    wchar_t thousands;
    bool belowOne; // |x| < 1

    bool hasFlag(int flag) const { return (format.flags & flag) != 0; }

    // The decimals that follow a whole number: zeros with FixedDecimals, and with MoneyDecimals
    // for a number below 1 that rounded to a whole one or to zero.
    void wholeDecimals(TextOut& out) const {
        // Example with MONEY (decimals 2): 0.999 keeps two digits, rounds up to "1" at exponent 1
        // and prints as 1.00, while 5 prints as 5 because it was not below 1.
        if (format.decimals >= 1 &&
            (hasFlag(FF::FixedDecimals) || (hasFlag(FF::MoneyDecimals) && belowOne))) {
            out.put(point);
            out.repeat(L'0', format.decimals);
        }
    }

    // `width` integer digits: the digits, then zeros; grouped from the right when the number
    // has four integer digits or more.
    void integerPart(TextOut& out, const Digits& n, int width) const {
        // Example: width 7 puts separators before the digits at i = 1 and 4, giving 1,234,567;
        // digits "12" with width 4 give 1,200.
        const bool grouped = thousands != 0 && width >= 4;
        for (int i = 0; i < width; ++i) {
            if (grouped && i > 0 && (width - i) % 3 == 0)
                out.put(thousands);
            out.put(i < n.count ? static_cast<unsigned char>(n.digits[i]) : L'0');
        }
    }

    void padDecimals(TextOut& out, int written, int wanted) const {
        if (hasFlag(exactDecimalsFlags) && written < wanted)
            out.repeat(L'0', wanted - written);
    }
};

void writeZeroResult(TextOut& out, const Layout& layout) {
    out.put(L'0');
    layout.wholeDecimals(out);
}

void writeExponentForm(TextOut& out, const Layout& layout, const Digits& n, int exponent) {
    out.put(static_cast<unsigned char>(n.digits[0]));
    if (n.count > 1) {
        out.put(layout.point);
        out.digits(n.digits + 1, n.digits + n.count);
    }
    out.put(L'e');
    char text[12];
    // 0.d1d2... × 10^e equals d1.d2... × 10^(e-1), hence the exponent is written one lower: "123"
    // at exponent 25 gives 1.23e24.
    const auto written = std::to_chars(text, text + sizeof text, exponent - 1);
    out.digits(text, written.ptr);
}

// The digit budget: every digit the format can keep. The generation adds one more to round on.
int digitBudget(const FloatFormat& format, int mx, double magnitude) {
    // a is log10 plus just over one, so int(a) counts the integer digits of a magnitude of 1 or
    // more: 1234 gives a ≈ 4.14.
    const double a = std::log10(magnitude) + 1.05;
    // At a ≤ 0 the magnitude is below 0.1, so `decimals` digits reach past the last decimal place
    // shown.
    if (a <= 0 && (format.flags & anyDecimalsFlag) != 0)
        return format.decimals;
    // Too many integer digits for mx means the exponent form: NICE with 1e12 gives int(12.95) = 12
    // against mx 9, so budget 7.
    if (mx < static_cast<int>(a - 0.1))
        return format.significant;
    const int decimals = (format.flags & exactDecimalsFlags) != 0 ? format.decimals : 0;
    // Otherwise every integer digit plus the exact decimals: MONEY with 1234.5 gives max(5, 4 + 2)
    // = 6.
    return std::max(format.significant, static_cast<int>(a) + decimals);
}

// The number of digits kept before rounding, from the digits' exponent.
int keptDigits(const FloatFormat& format, int mx, int exponent) {
    // While the number still prints whole, all its integer digits are kept: NICE with 123456789.4
    // keeps 9 and rounds to units.
    int k = format.significant < exponent && exponent <= mx ? exponent : format.significant;
    if ((format.flags & anyDecimalsFlag) == 0)
        return k;
    // t keeps digits through the last decimal place: PERCENT_1 with 12.345 gives t = 1 + 2 = 3, so
    // 12.3. Too small a value gives t ≤ 0.
    const int t = format.decimals + exponent;
    const int m = std::min(t, k);
    // FixedDecimals keeps its decimals unless the exponent form takes over; MoneyDecimals keeps
    // them only below `significant` integer digits.
    if ((format.flags & FF::FixedDecimals) != 0)
        return exponent > mx ? m : t;
    if ((format.flags & FF::MoneyDecimals) != 0)
        return exponent < format.significant ? t : m;
    return m;
}

struct Suffix {
    int power = 0;
    const wchar_t* text = L"";
};

// Picks the thousand-power suffix, if any, and brings the exponent down by its power; digits
// beyond the significant ones are rounded again (their zeros stay).
Suffix applySuffix(const FloatFormat& format, int mx, Digits& n) {
    if (format.kmg == nullptr)
        return {};
    const int e = n.exponent;
    // With KmgWhenRound the integer digits must exceed mx or end in at least two zeros: "12" at
    // exponent 4 (1200) qualifies, "123" (1230) does not.
    const bool considered =
        (format.flags & FF::KmgWhenRound) != 0
            ? e >= format.kmg->minMultiple() && (e > mx || withoutTrailingZeros(n) <= e - 2)
            : e > format.significant;
    if (!considered)
        return {};
    const KmgSuffix* entry = format.kmg->suffixOf(e);
    if (entry->power == 0)
        return {};
    // Example with significant 7 and Kmg4: "123456789" at exponent 9 gets M, exponent 3, and
    // rounds to "1234568", printed as 123.4568M.
    n.exponent -= entry->power;
    if (n.count > format.significant)
        roundTo(n, format.significant);
    return {entry->power, entry->suffix};
}

// Lays out the rounded digits: a whole number, a number with decimals, a number below 1, or
// the exponent form.
void writeNumber(TextOut& out, const Layout& layout, const Digits& n, int mx,
                 const Suffix& suffix) {
    // Decimals count in the unsuffixed unit: a power-3 suffix turns decimals 2 into -1, so nothing
    // is padded.
    const int decimalsWanted = layout.format.decimals - suffix.power;
    const int e = n.exponent;
    if (e >= n.count && e <= mx) {
        layout.integerPart(out, n, e);
        layout.wholeDecimals(out);
    } else if (e >= 1 && e <= mx) {
        layout.integerPart(out, n, e);
        out.put(layout.point);
        out.digits(n.digits + e, n.digits + n.count);
        layout.padDecimals(out, n.count - e, decimalsWanted);
    } else if (e < 1 && (layout.hasFlag(anyDecimalsFlag) || e >= -decimalsWanted)) {
        out.put(L'0');
        out.put(layout.point);
        out.repeat(L'0', -e);
        out.digits(n.digits, n.digits + n.count);
        layout.padDecimals(out, n.count - e, decimalsWanted);
    } else {
        // No suffix here: the exponent says the whole magnitude.
        writeExponentForm(out, layout, n, e + suffix.power);
        return;
    }
    for (const wchar_t* c = suffix.text; *c != 0; ++c)
        out.put(*c);
}

} // namespace

wchar_t* myFtos(double x, wchar_t* out, const FloatFormat& format) {
    TextOut text(out);
    const bool hasPlus = format.plus != 0 && format.plus != 1;
    if (std::isnan(x)) {
        text.ascii("NaN");
        return text.finish();
    }
    if (x < 0)
        text.put(L'-');
    else if (hasPlus)
        text.put(format.plus);
    if (std::isinf(x)) {
        text.ascii("Inf");
        return text.finish();
    }

    // Point 0 or 1 and thousands 1 take the system's sign; thousands 0 turns grouping off.
    const Layout layout{
        .format = format,
        .point = format.point == 0 || format.point == 1 ? getDecimalPointsW()[0] : format.point,
        .thousands = format.thousands == 1 ? getThousandSignsW()[0] : format.thousands,
        .belowOne = std::fabs(x) < 1,
    };

    // An exact zero, -0.0 included since it is not below 0, prints as 0 and takes decimals only
    // with FixedDecimals.
    if (x == 0) {
        text.put(L'0');
        if (layout.hasFlag(FF::FixedDecimals) && format.decimals >= 1) {
            text.put(layout.point);
            text.repeat(L'0', format.decimals);
        }
        return text.finish();
    }

    const double magnitude = std::fabs(x);
    const int mx = std::max(format.significant, format.maxDigits);
    Digits n = grisu2::shortestDigits(magnitude, digitBudget(format, mx, magnitude));

    const int k = keptDigits(format, mx, n.exponent);
    // With PERCENT_2, 0.0004 (exponent -3) gives k = -1 and prints 0; 0.006 gives k = 0 with digit
    // 6, so below it becomes "1" at exponent -1, that is 0.01.
    if (k < 0 || (k == 0 && n.digits[0] < '5')) {
        writeZeroResult(text, layout);
        return text.finish();
    }
    if (k == 0) {
        n.digits[0] = '1';
        n.count = 1;
        ++n.exponent;
    } else if (k < n.count) {
        roundTo(n, k);
    }
    if (!layout.hasFlag(FF::FixedDecimals))
        n.count = withoutTrailingZeros(n);

    const Suffix suffix = applySuffix(format, mx, n);
    writeNumber(text, layout, n, mx, suffix);
    return text.finish();
}

namespace {

template <class Unsigned>
wchar_t* writeInteger(Unsigned magnitude, bool negative, wchar_t* out, wchar_t thousands) {
    static_assert(std::is_unsigned_v<Unsigned>);
    const wchar_t separator = thousands == 1 ? getThousandSignsW()[0] : thousands;
    char reversed[24];
    int count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);

    if (negative)
        *out++ = L'-';
    for (int i = count - 1; i >= 0; --i) {
        *out++ = static_cast<unsigned char>(reversed[i]);
        // After the digit at position i, i digits remain; a multiple of three gets a separator, so
        // 1234567 gives 1,234,567.
        if (separator != 0 && i > 0 && i % 3 == 0)
            *out++ = separator;
    }
    *out = 0;
    return out;
}

template <class Signed>
wchar_t* writeSigned(Signed v, wchar_t* out, wchar_t thousands) {
    using Unsigned = std::make_unsigned_t<Signed>;
    // Negating in the unsigned type keeps the most negative value whole.
    const Unsigned magnitude = v < 0 ? Unsigned{0} - static_cast<Unsigned>(v) : Unsigned(v);
    return writeInteger(magnitude, v < 0, out, thousands);
}

} // namespace

wchar_t* myItos(int v, wchar_t* out, wchar_t thousands) {
    return writeSigned(v, out, thousands);
}

wchar_t* myItos(unsigned int v, wchar_t* out, wchar_t thousands) {
    return writeInteger(v, false, out, thousands);
}

wchar_t* myItos(long long v, wchar_t* out, wchar_t thousands) {
    return writeSigned(v, out, thousands);
}

wchar_t* myItos(unsigned long long v, wchar_t* out, wchar_t thousands) {
    return writeInteger(v, false, out, thousands);
}

double roundWithPrecision(double x, unsigned long long n) {
    static constexpr double exactPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    const double f =
        n < std::size(exactPowers) ? exactPowers[n] : std::pow(10.0, static_cast<double>(n));
    const double scaled = x * f;
    // Past the range of doubles there are no digits left to round away.
    if (!std::isfinite(scaled))
        return x;
    // std::round rounds halves away from zero: -0.125 with n = 2 scales to -12.5 and gives -0.13.
    return std::round(scaled) / f;
}
