/*
 * Checks the wide-character number formatting: myFtos under the FloatFormat presets and hand-built
 * formats, myItos with its grouping choices, the Kmg suffix tables and roundWithPrecision. Each
 * float case goes through format, which writes into a fixed 100-wide buffer and checks the end
 * pointer myFtos returns. expectFormats runs a table of values and expected texts against one
 * format. Tests on the NumberFormat fixture can switch the decimal and thousands signs with
 * useLocale. The randomized tests use fixed seeds, so a failure repeats, and they read output back
 * to bound its error or its length.
 */
#include "common/grisu2.h"
#include "common/number_format.h"
#include "common/tests/locale_signs_test_support.h"
#include "common/u_Strtod.h"

#include <array>
#include <bit>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cwchar>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <span>
#include <string>

namespace {

using NumberFormat = LocaleSignsTest;

std::wstring format(double x, const FloatFormat& f) {
    std::array<wchar_t, 100> buffer{};
    wchar_t* end = myFtos(x, buffer.data(), f);
    // The returned end must land on the first NUL in the zero-filled buffer, and the text below is
    // built from that pointer, so a short or overlong end pointer shows up as a failure here.
    EXPECT_EQ(end, buffer.data() + std::wcslen(buffer.data()));
    return std::wstring(buffer.data(), end);
}

struct Case {
    double value;
    const wchar_t* expected;
};

void expectFormats(const FloatFormat& f, std::span<const Case> cases) {
    for (const Case& c : cases)
        EXPECT_EQ(format(c.value, f), c.expected) << "value " << c.value;
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// NICE keeps 7 significant digits with locale grouping, but whole parts of up to 9 digits are
// written in full, so 123456789.123 loses only its decimals. A 10th integer digit switches to
// exponent form, and so do values below 0.00001. Negative zero is written without a sign.
TEST_F(NumberFormat, Nice) {
    const Case nice[] = {
        {1234.5678, L"1,234.568"},
        {-1234.5678, L"-1,234.568"},
        {3.14159265358979, L"3.141593"},
        {123456789.123, L"123,456,789"},
        {999999999, L"999,999,999"},
        {1234567890, L"1.234568e9"},
        {0.5, L"0.5"},
        {0.00001, L"0.00001"},
        {0.000001, L"1e-6"},
        {1e20, L"1e20"},
        {99.99999, L"99.99999"},
        {0, L"0"},
        {-0.0, L"0"},
        {nan, L"NaN"},
        {inf, L"Inf"},
        {-inf, L"-Inf"},
    };
    expectFormats(FloatFormat::NICE, nice);
}

// NICE_C keeps 5 significant digits with no grouping: 99.99999 rounds to 100.00 and the trailing
// zeros go, while 123456789 keeps all 9 integer digits.
TEST_F(NumberFormat, NiceC) {
    const Case niceC[] = {
        {1234.5678, L"1234.6"},    {99.99999, L"100"}, {0.000123456, L"0.00012346"},
        {123456789, L"123456789"}, {-0.5, L"-0.5"},
    };
    expectFormats(FloatFormat::NICE_C, niceC);
}

// MONEY writes two decimals for up to four integer digits and rounds to a whole number from five
// on. Whole values such as 100 and 0 are written bare, while a value that only rounds to zero
// keeps its decimals and its sign, as -0.001 gives "-0.00".
TEST_F(NumberFormat, Money) {
    const Case money[] = {
        {1234.5678, L"1,234.57"},
        {1234.5, L"1,234.50"},
        // Five integer digits leave no room for decimals.
        {12345.678, L"12,346"},
        {123456.789, L"123,457"},
        {100, L"100"},
        {0.1, L"0.10"},
        {-1.5, L"-1.50"},
        {0.999, L"1.00"},
        {0.001, L"0.00"},
        {-0.001, L"-0.00"},
        {0, L"0"},
        // The shortest digits 2675 are rounded, not the double's exact 2.67499999...
        {2.675, L"2.68"},
    };
    expectFormats(FloatFormat::MONEY, money);
}

// MONEY_0 writes no decimals and rounds halves away from zero, so 0.5 gives 1 and -1.5 gives -2.
TEST_F(NumberFormat, MoneyWithoutDecimals) {
    const Case money0[] = {
        {1234.5678, L"1,235"}, {-1.5, L"-2"}, {0.1, L"0"}, {0.5, L"1"}, {0, L"0"},
    };
    expectFormats(FloatFormat::MONEY_0, money0);
}

// Two decimals set on MONEY_0 are written even for whole values, so 10 gives "10.00" where MONEY
// writes 100 bare.
TEST_F(NumberFormat, FixedDecimalsKeepTheirZeros) {
    FloatFormat twoFixed = FloatFormat::MONEY_0;
    twoFixed.decimals = 2;
    const Case cases[] = {
        {10, L"10.00"},   {0, L"0.00"},     {1234.5, L"1,234.50"},
        {0.004, L"0.00"}, {0.005, L"0.01"}, {-2.999, L"-3.00"},
    };
    expectFormats(twoFixed, cases);
}

// PERCENT_1 rounds to one decimal and drops a trailing zero, so 99.96 gives "100" and 0.04 gives
// "0". 1e12 has 13 integer digits and falls to exponent form.
TEST_F(NumberFormat, Percent) {
    const Case percent1[] = {
        {3.14159265358979, L"3.1"},
        {0.00001, L"0"},
        {99.96, L"100"},
        {0.05, L"0.1"},
        {0.04, L"0"},
        {123456789.5, L"123,456,790"},
        {1e12, L"1e12"},
    };
    expectFormats(FloatFormat::PERCENT_1, percent1);
    const Case percent2[] = {
        {3.14159265358979, L"3.14"},
        {0.005, L"0.01"},
        {1234.5, L"1,234.5"},
        {-12.345, L"-12.35"},
    };
    expectFormats(FloatFormat::PERCENT_2, percent2);
    const Case percent2C[] = {
        {1234.5, L"1234.5"},
        {0.125, L"0.13"},
    };
    expectFormats(FloatFormat::PERCENT_2_C, percent2C);
    const Case percent3[] = {
        {2.0 / 3, L"0.667"},
        {1234.5678, L"1,234.568"},
    };
    expectFormats(FloatFormat::PERCENT_3, percent3);
    // PERCENT_4 rounds to four decimals: 0.00012345 keeps only "0.0001", and a whole 50 is written
    // bare.
    const Case percent4[] = {
        {0.00012345, L"0.0001"},
        {0.00005, L"0.0001"},
        {50, L"50"},
    };
    expectFormats(FloatFormat::PERCENT_4, percent4);
}

// PRECISE_C writes at most 16 significant digits from Grisu2's shortest digits, with no grouping.
// 1234567890123456, with 16 digits, stays plain, 1e16 with 17 integer digits moves to exponent
// form, and DBL_MAX is cut to 16 digits.
TEST_F(NumberFormat, Precise) {
    const Case precise[] = {
        {3.14159265358979, L"3.14159265358979"},
        // Grisu2's digits, not the nearer .38
        {77607746128337.38, L"77607746128337.37"},
        {1234567890123456, L"1234567890123456"},
        {1e16, L"1e16"},
        {0.1, L"0.1"},
        {0.00001, L"0.00001"},
        {0.000001, L"1e-6"},
        {-2.5, L"-2.5"},
        {DBL_MAX, L"1.797693134862316e308"},
        {5e-324, L"5e-324"},
    };
    expectFormats(FloatFormat::PRECISE_C, precise);
}

// With a plus sign set, every non-negative value gets it, negative zero included as "+0", while
// NaN takes no sign at all.
TEST_F(NumberFormat, PlusSign) {
    FloatFormat withPlus = FloatFormat::NICE_C;
    withPlus.plus = L'+';
    const Case cases[] = {
        {5, L"+5"}, {-5, L"-5"}, {-0.0, L"+0"}, {inf, L"+Inf"}, {-inf, L"-Inf"}, {nan, L"NaN"},
    };
    expectFormats(withPlus, cases);
    withPlus.plus = 1; // none
    EXPECT_EQ(format(5, withPlus), L"5");
}

// With KmgWhenRound and integers below the 9-digit limit, a suffix appears only for values like
// 1200, 12000 or 1500000, while 1230 and 1234567 stay written out. Past the limit the suffix takes
// over anyway, so 123456789012 becomes "123.4568G" with 7 significant digits. T is the largest
// suffix, so 1e14 gives "100T" but 1e15, with 16 digits, falls to exponent form.
TEST_F(NumberFormat, SuffixesForRoundNumbers) {
    const FloatFormat f{7, 9, 2, FloatFormat::KmgWhenRound, 1, 0, 1, &Kmg4::INST};
    const Case cases[] = {
        {1200, L"1.2k"},
        {1230, L"1,230"},
        {12000, L"12k"},
        {1500000, L"1.5M"},
        {1234567, L"1,234,567"},
        {999, L"999"},
        {123456789012, L"123.4568G"},
        {-12000, L"-12k"},
        {1e14, L"100T"},
        {1e15, L"1e15"},
        {1e16, L"1e16"},
    };
    expectFormats(f, cases);
}

// Without KmgWhenRound, a suffix is used once the integer digits outnumber the 3 significant ones:
// 1230 has 4 and becomes "1.23k", while 999 has 3 and stays.
TEST_F(NumberFormat, SuffixesAboveTheSignificantDigits) {
    const FloatFormat f4{3, 9, 2, 0, 1, 0, 1, &Kmg4::INST};
    const Case cases4[] = {
        {1230, L"1.23k"},
        {1234567, L"1.23M"},
        {1000, L"1k"},
        {999, L"999"},
        // The second rounding keeps its zeros.
        {1000400, L"1.00M"},
        // The suffix is chosen before the second rounding carries.
        {999999, L"1,000k"},
    };
    expectFormats(f4, cases4);
    // With Kmg5 the first suffix needs 5 digits, so 1234 is written whole and 12345 becomes
    // "12.3k".
    const FloatFormat f5{3, 9, 2, 0, 1, 0, 1, &Kmg5::INST};
    const Case cases5[] = {
        {1234, L"1,234"},
        {12345, L"12.3k"},
        {99999, L"100k"},
    };
    expectFormats(f5, cases5);
}

TEST_F(NumberFormat, ExponentFormAfterASuffixKeepsTheWholeMagnitude) {
    // Too few integer digits allowed to write "123k": the exponent form must still say 10^5.
    const FloatFormat f{1, 2, 0, 0, L'.', 0, 0, &Kmg4::INST};
    EXPECT_EQ(format(123456, f), L"1e5");
    // 99 fits within the two allowed integer digits, so neither a suffix nor an exponent is used.
    EXPECT_EQ(format(99, f), L"99");
}

// suffixOf maps a count of integer digits to the power of ten it divides by and the suffix it
// writes. Kmg4 starts k at 4 digits and Kmg5 at 5, and T covers up to 15 digits. Counts outside
// the table, negative or from 16 on, get power 0 and an empty suffix. minMultiple returns the
// digit count where suffixes start.
TEST(NumberFormatKmg, SuffixTables) {
    struct Row {
        int digits;
        int power4;
        const wchar_t* suffix4;
        int power5;
        const wchar_t* suffix5;
    };
    const Row rows[] = {
        {0, 0, L"", 0, L""},    {3, 0, L"", 0, L""},      {4, 3, L"k", 0, L""},
        {5, 3, L"k", 3, L"k"},  {6, 3, L"k", 3, L"k"},    {7, 6, L"M", 6, L"M"},
        {10, 9, L"G", 9, L"G"}, {13, 12, L"T", 12, L"T"}, {15, 12, L"T", 12, L"T"},
        {16, 0, L"", 0, L""},   {-4, 0, L"", 0, L""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Kmg4::INST.suffixOf(r.digits)->power, r.power4) << r.digits;
        EXPECT_STREQ(Kmg4::INST.suffixOf(r.digits)->suffix, r.suffix4) << r.digits;
        EXPECT_EQ(Kmg5::INST.suffixOf(r.digits)->power, r.power5) << r.digits;
        EXPECT_STREQ(Kmg5::INST.suffixOf(r.digits)->suffix, r.suffix5) << r.digits;
    }
    EXPECT_EQ(Kmg4::INST.minMultiple(), 4);
    EXPECT_EQ(Kmg5::INST.minMultiple(), 5);
}

// sysNeutral keeps the digit counts and flags but drops the locale signs and the suffix table. So
// 12345.6 keeps its 5 integer digits with no grouping and no "k", and 1.5 loses the plus sign and
// the comma point that f writes as "+1,5".
TEST_F(NumberFormat, SysNeutralDropsLocaleSignsAndSuffixes) {
    const FloatFormat f{3, 9, 2, FloatFormat::KmgWhenRound, L',', L'+', L'.', &Kmg4::INST};
    const FloatFormat neutral = f.sysNeutral();
    EXPECT_EQ(neutral.significant, 3);
    EXPECT_EQ(neutral.maxDigits, 9);
    EXPECT_EQ(neutral.decimals, 2);
    EXPECT_EQ(neutral.flags, FloatFormat::KmgWhenRound);
    EXPECT_EQ(format(12345.6, neutral), L"12346");
    EXPECT_EQ(format(1.5, neutral), L"1.5");
    EXPECT_EQ(format(1.5, f), L"+1,5");
}

TEST_F(NumberFormat, CommaDecimalLocale) {
    // useLocale takes the decimal mark first, then the thousands separator. Presets that use
    // locale signs follow it, the exponent form included, and myItos with separator 1 takes the
    // locale's grouping sign.
    useLocale(L',', L'.');
    EXPECT_EQ(format(1234.5678, FloatFormat::NICE), L"1.234,568");
    EXPECT_EQ(format(1234.5, FloatFormat::MONEY), L"1.234,50");
    EXPECT_EQ(format(0.1, FloatFormat::MONEY), L"0,10");
    EXPECT_EQ(format(3.14159, FloatFormat::PERCENT_1), L"3,1");
    EXPECT_EQ(format(1234567890, FloatFormat::NICE), L"1,234568e9");
    // The _C presets and the neutral form ignore the locale.
    EXPECT_EQ(format(1234.5678, FloatFormat::NICE_C), L"1234.6");
    EXPECT_EQ(format(0.5, FloatFormat::PRECISE_C), L"0.5");
    EXPECT_EQ(format(12.34, FloatFormat::PERCENT_1.sysNeutral()), L"12.3");
    EXPECT_EQ(format(1234.56, FloatFormat::PERCENT_1.sysNeutral()), L"1234.6");

    wchar_t buffer[32];
    myItos(1234567, buffer, 1);
    EXPECT_STREQ(buffer, L"1.234.567");
}

TEST_F(NumberFormat, SpaceSeparatedLocaleWritesNarrowNoBreakSpace) {
    // A locale whose separator is a no-break space is written with the narrow no-break space
    // U+202F, both by myFtos and by myItos.
    useLocale(L'.', L'\u00A0');
    EXPECT_EQ(format(1234.5, FloatFormat::NICE), L"1\u202F234.5");
    wchar_t buffer[32];
    myItos(1234567, buffer, 1);
    EXPECT_STREQ(buffer, L"1\u202F234\u202F567");
}

TEST_F(NumberFormat, LocaleWithoutThousandsSeparator) {
    // A zero separator from the locale turns grouping off.
    useLocale(L'.', 0);
    EXPECT_EQ(format(1234567, FloatFormat::NICE), L"1234567");
}

// PRECISE_C output must parse back with std::from_chars, which accepts only plain ASCII with no
// grouping, and the whole text must be consumed.
TEST_F(NumberFormat, PreciseReadsBackExactlyWhenSixteenDigitsSuffice) {
    std::mt19937_64 rng(99);
    int exact = 0;
    for (int i = 0; i < 100000; ++i) {
        double x = 0;
        if (i % 2 == 0) {
            // Any bit pattern below the top binade, where 16 digits can round past DBL_MAX.
            do {
                x = std::bit_cast<double>(rng());
            } while (!std::isfinite(x) || std::fabs(x) >= 0x1p1023);
        } else {
            // Decimal amounts as people type them.
            x = static_cast<double>(static_cast<long long>(rng() % 2000000000000) - 1000000000000) /
                std::pow(10.0, static_cast<double>(rng() % 8));
        }
        const std::wstring wide = format(x, FloatFormat::PRECISE_C);
        const std::string text(wide.begin(), wide.end()); // ASCII only
        double back = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(result.ec, std::errc{}) << text;
        ASSERT_EQ(result.ptr, text.data() + text.size()) << text;
        // PRECISE_C writes at most 16 significant digits, so a value whose shortest form needs 17
        // can only come back within a relative 1e-15. Every other value must come back bit for
        // bit.
        if (x == 0 || grisu2::shortestDigits(x).count <= 16) {
            ASSERT_EQ(back, x) << text;
            ++exact;
        } else {
            ASSERT_LE(std::fabs(back - x), std::fabs(x) * 1e-15) << text;
        }
    }
    // More than half the draws must take the exact branch, so the test can't pass on the loose
    // bound alone.
    EXPECT_GT(exact, 50000);
}

// NICE output carries grouping separators, so it is read back with myStrtod rather than
// from_chars. Exponents from -12 to 15 reach both the plain and the exponent forms.
TEST_F(NumberFormat, NiceReadsBackToSevenDigits) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> exponent(-12, 15);
    for (int i = 0; i < 20000; ++i) {
        const double x = (rng() % 2 ? -1 : 1) * std::pow(10.0, exponent(rng));
        const std::wstring text = format(x, FloatFormat::NICE);
        double back = 0;
        ASSERT_TRUE(myStrtod(std::wstring_view(text), back)) << x;
        // NICE keeps 7 significant digits, so rounding moves a value by at most half a unit in the
        // 7th digit. That is 5e-7 of the value when its leading digit is 1, and the extra 0.1e-7
        // is slack.
        ASSERT_LE(std::fabs(back - x), std::fabs(x) * 5.1e-7) << x;
    }
}

// Each flag set gets the widest format, with 20 everywhere, a forced plus sign and the Kmg4
// suffixes. It runs over raw bit patterns, which can be NaN, infinite or subnormal, and odd draws
// are divided by up to 10^39 to pull in more small values. Output must stay under 100 characters
// so it fits format's buffer with its terminator.
TEST_F(NumberFormat, OutputFitsAHundredCharacters) {
    std::mt19937_64 rng(3);
    const int flagSets[] = {0, FloatFormat::MaxDecimals, FloatFormat::FixedDecimals,
                            FloatFormat::MoneyDecimals, FloatFormat::KmgWhenRound};
    for (int flags : flagSets) {
        const FloatFormat widest{20, 20, 20, flags, 1, L'+', 1, &Kmg4::INST};
        for (int i = 0; i < 5000; ++i) {
            double x = std::bit_cast<double>(rng());
            if (i % 2)
                x /= std::pow(10.0, static_cast<double>(rng() % 40));
            ASSERT_LT(format(x, widest).size(), 100u) << x;
        }
    }
}

TEST_F(NumberFormat, Integers) {
    wchar_t buffer[32];
    struct Row {
        long long value;
        wchar_t thousands;
        const wchar_t* expected;
    };
    const Row rows[] = {
        {1234567, L',', L"1,234,567"}, {0, L',', L"0"},
        {999, L',', L"999"},           {1000, L',', L"1,000"},
        {-1000, L',', L"-1,000"},      {-999999, L'\'', L"-999'999"},
        {1234567, 0, L"1234567"},      {1234567, 1, L"1,234,567"},
    };
    // Each row runs through both the int and the long long overload. Separator 0 turns grouping
    // off, and 1 picks the locale's sign, here a comma.
    for (const Row& r : rows) {
        const wchar_t* end = myItos(static_cast<int>(r.value), buffer, r.thousands);
        EXPECT_STREQ(buffer, r.expected);
        EXPECT_EQ(end, buffer + std::wcslen(r.expected));
        myItos(r.value, buffer, r.thousands);
        EXPECT_STREQ(buffer, r.expected);
    }

    // The most negative values, which have no positive counterpart in their own type, must still
    // print in full.
    myItos(INT_MIN, buffer, L',');
    EXPECT_STREQ(buffer, L"-2,147,483,648");
    myItos(UINT_MAX, buffer, L',');
    EXPECT_STREQ(buffer, L"4,294,967,295");
    myItos(LLONG_MIN, buffer, L',');
    EXPECT_STREQ(buffer, L"-9,223,372,036,854,775,808");
    const wchar_t* end = myItos(ULLONG_MAX, buffer, L',');
    EXPECT_STREQ(buffer, L"18,446,744,073,709,551,615");
    // ULLONG_MAX has 20 digits plus 6 separators, so the end pointer sits 26 characters in.
    EXPECT_EQ(end - buffer, 26);
    myItos(0u, buffer, L',');
    EXPECT_STREQ(buffer, L"0");
}

// roundWithPrecision(x, n) rounds to n decimals with halves away from zero, so 2.5 gives 3 and
// -2.5 gives -3. Infinities and NaN pass through, and so do values where n is too large to scale
// by, like 1.5 at 400 decimals.
TEST(NumberFormatRound, RoundWithPrecision) {
    struct Row {
        double x;
        unsigned long long n;
        double expected;
    };
    const Row rows[] = {
        {2.5, 0, 3},
        {-2.5, 0, -3},
        {2.4999, 0, 2},
        {0.125, 2, 0.13},
        {-0.125, 2, -0.13},
        {123.456, 1, 123.5},
        {1.5, 10, 1.5},
        {0.12345678901, 10, 0.1234567890},
        {1234.5, 12, 1234.5},
        // Scaling would overflow: no digits that far down to round away.
        {1e300, 20, 1e300},
        {1.5, 400, 1.5},
        {0.0, 400, 0.0},
        {inf, 2, inf},
        {-inf, 2, -inf},
    };
    for (const Row& r : rows)
        EXPECT_DOUBLE_EQ(roundWithPrecision(r.x, r.n), r.expected) << r.x << " to " << r.n;
    EXPECT_TRUE(std::isnan(roundWithPrecision(nan, 2)));
}

} // namespace
