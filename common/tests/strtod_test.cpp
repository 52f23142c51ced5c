/*
 * Tests myTryStrtod, myStrtod and myStrToInt, which parse decimal text, narrow or wide, using
 * decimal points and thousand signs cached from the user locale. The LocaleSignsTest fixture
 * provides useLocale and the testing locales; as the first test checks, each test starts with '.'
 * as point and ',' as thousand sign. In the cases below, wide text takes the locale's thousand
 * sign, while narrow text takes space, apostrophe and byte 0xA0 as group marks and '.' plus the
 * locale's point as decimal points. myTryStrtod returns null on success or the address where it
 * stopped, and myStrtod returns a bool and leaves NaN on failure. Rounding is compared bit for bit
 * with the C library's strtod over exhaustive and seeded random inputs.
 */
#include "common/tests/locale_signs_test_support.h"
#include "common/u_Strtod.h"
#include "platform/win/user_locale.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using StrtodTest = LocaleSignsTest;

// When value is empty, failAt is the offset of the unit where parsing must stop.
struct ParseCase {
    std::wstring text;
    // The value on success; nullopt when parsing fails at failAt.
    std::optional<double> value;
    std::size_t failAt = 0;
};

// Each wide unit is cut to a char, so the narrow copy matches only for ASCII; wide-only cases use
// it just for labels.
std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t ch : text)
        out += static_cast<char>(ch);
    return out;
}

template <typename Ch>
void expectParse(std::basic_string_view<Ch> text, bool allowSigns,
                 const std::optional<double>& value, std::size_t failAt, const std::string& label) {
    SCOPED_TRACE(label);
    double out = 0;
    const Ch* stop = myTryStrtod(text.data(), text.data() + text.size(), allowSigns, out);
    if (value) {
        EXPECT_EQ(stop, nullptr);
        // Bit for bit: a value one unit in the last place off is a fault.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(out), std::bit_cast<std::uint64_t>(*value))
            << out << " instead of " << *value;
    } else {
        // ASSERT returns at once on a null stop, so the offset is never taken from a null pointer.
        ASSERT_NE(stop, nullptr);
        EXPECT_EQ(stop - text.data(), static_cast<std::ptrdiff_t>(failAt));
    }
}

void expectBoth(const ParseCase& c, bool allowSigns = true) {
    const std::string text = narrow(c.text);
    expectParse<char>(text, allowSigns, c.value, c.failAt, "narrow \"" + text + "\"");
    expectParse<wchar_t>(c.text, allowSigns, c.value, c.failAt, "wide \"" + text + "\"");
}

// The point list holds the locale's point followed by '.', or '.' alone when they are the same;
// the thousand list holds the locale's sign.
TEST_F(StrtodTest, LocaleSignsComeFromTheUserLocale) {
    EXPECT_STREQ(getDecimalPointsA(), ".");
    EXPECT_STREQ(getDecimalPointsW(), L".");
    EXPECT_STREQ(getThousandSignsW(), L",");

    useLocale(L',', L'.');
    EXPECT_STREQ(getDecimalPointsA(), ",.");
    EXPECT_STREQ(getDecimalPointsW(), L",.");
    EXPECT_STREQ(getThousandSignsW(), L".");

    // A space or no-break space is written as a narrow no-break space and still accepted.
    useLocale(L',', L' ');
    EXPECT_STREQ(getThousandSignsW(), L"\u202F ");
    useLocale(L',', L'\u00A0');
    EXPECT_STREQ(getThousandSignsW(), L"\u202F\u00A0");

    // The narrow cache is in the ANSI code page, which lacks the Arabic decimal separator.
    useLocale(L'\u066B', L'\u066C');
    EXPECT_STREQ(getDecimalPointsA(), "?.");
    EXPECT_STREQ(getDecimalPointsW(), L"\u066B.");
    EXPECT_STREQ(getThousandSignsW(), L"\u066C");

    // A locale with no thousand separator (0) gives an empty list.
    useLocale(L'.', 0);
    EXPECT_STREQ(getThousandSignsW(), L"");
}

// setUserLocale alone does not refresh the caches; only resetLocaleSigns makes the new signs
// visible, after which '.' groups and ',' is the point.
TEST_F(StrtodTest, LocaleChangeIsSeenAfterReset) {
    EXPECT_STREQ(getDecimalPointsW(), L".");
    win::UserLocale german = win::userLocale();
    german.decimalPoint = L',';
    german.thousandsSeparator = L'.';
    win::setUserLocale(german);
    EXPECT_STREQ(getDecimalPointsW(), L".") << "caches hold until reset";

    resetLocaleSigns();
    EXPECT_STREQ(getDecimalPointsW(), L",.");
    EXPECT_STREQ(getDecimalPointsA(), ",.");
    double out = 0;
    EXPECT_TRUE(myStrtod(L"1.234,5", out));
    EXPECT_DOUBLE_EQ(out, 1234.5);
}

// The weird locale uses '^' as thousand sign, and narrow "1,5" still reads 1.5 because ',' is
// among the narrow points.
TEST_F(StrtodTest, TestingLocaleSwitches) {
    switchToTestingLocale();
    EXPECT_STREQ(getDecimalPointsA(), ".,");
    EXPECT_STREQ(getDecimalPointsW(), L".,");
    EXPECT_STREQ(getThousandSignsW(), L"");

    switchToWeirdLocale();
    EXPECT_STREQ(getDecimalPointsW(), L".,");
    EXPECT_STREQ(getThousandSignsW(), L"^");
    double out = 0;
    EXPECT_TRUE(myStrtod(L"1^234,5", out));
    EXPECT_DOUBLE_EQ(out, 1234.5);
    EXPECT_TRUE(myStrtod("1,5", out));
    EXPECT_DOUBLE_EQ(out, 1.5);
}

TEST_F(StrtodTest, IsThousand) {
    for (wchar_t ch : {L' ', L'\'', L'\u00A0', L'\u202F'})
        EXPECT_TRUE(isthousand(ch)) << int(ch);
    for (char ch : {' ', '\'', '\xA0'})
        EXPECT_TRUE(isthousand(ch)) << int(static_cast<unsigned char>(ch));
    EXPECT_FALSE(isthousand('\xE2')) << "only the lone byte 0xA0, not a UTF-8 lead byte";

    // The locale's sign only counts once the caches are filled; isthousand does not fill them.
    EXPECT_FALSE(isthousand(L','));
    EXPECT_FALSE(isthousand(','));
    getThousandSignsW();
    EXPECT_TRUE(isthousand(L','));
    EXPECT_TRUE(isthousand(','));
    // '.' is not the default thousand sign, and NUL never counts.
    EXPECT_FALSE(isthousand(L'.'));
    EXPECT_FALSE(isthousand(L'\0'));
    EXPECT_FALSE(isthousand('\0'));
}

// Inputs of ASCII only, with no locale separator: narrow and wide read them alike.
TEST_F(StrtodTest, ParsesNarrowAndWideAlike) {
    // Parentheses stand for a minus ("(12.5)" is -12.5) but may not wrap a sign. Space also marks
    // groups, so after digits a second space stops parsing where it stands ("  42  " at 5, "1  2"
    // at 2), while other trailing whitespace such as "\r\n" is skipped. A missing exponent digit
    // fails at its position ("1e" at 2), and nan, inf and hex are not read.
    const ParseCase cases[] = {
        {L"42", 42},
        {L"1.", 1},
        {L".5", 0.5},
        {L"-0.25", -0.25},
        {L"+7", 7},
        {L"(12.5)", -12.5},
        {L" (12.5) ", -12.5},
        {L"1 234 567", 1234567},
        {L"1'234.5", 1234.5},
        {L"1e3", 1000},
        {L"1.5E-2", 0.015},
        {L"-12.5e+2", -1250},
        {L"1e-400", 0},
        {L"0e600", 0},
        {L"  42 ", 42},
        {L"42\t", 42},
        {L"\t\n42\r\n", 42},
        {L"12 ", 12},
        {L"", std::nullopt, 0},
        {L"   ", std::nullopt, 3},
        {L"-", std::nullopt, 0},
        {L"(", std::nullopt, 0},
        {L" +", std::nullopt, 1},
        {L"(12.5", std::nullopt, 5},
        {L"(12.5]", std::nullopt, 5},
        {L"(5)x", std::nullopt, 3},
        {L"(-5)", std::nullopt, 0},
        {L"- 5", std::nullopt, 1},
        {L" 5", 5},
        {L"  42  ", std::nullopt, 5},
        {L"1  2", std::nullopt, 2},
        {L"'5", std::nullopt, 0},
        {L"1e", std::nullopt, 2},
        {L"1e+", std::nullopt, 3},
        {L"1ex", std::nullopt, 2},
        {L"1e+x", std::nullopt, 3},
        {L"1e400", std::nullopt, 5},
        {L"1e-1100", std::nullopt, 7},
        {L"1e4294967296", std::nullopt, 12},
        {L"42x", std::nullopt, 2},
        {L"1.2.3", std::nullopt, 3},
        {L"1.2 3", std::nullopt, 4},
        {L"e5", std::nullopt, 0},
        {L".", std::nullopt, 1},
        {L"x", std::nullopt, 0},
        {L"nan", std::nullopt, 0},
        {L"inf", std::nullopt, 0},
        {L"0x10", std::nullopt, 1},
    };
    for (const ParseCase& c : cases)
        expectBoth(c);
}

// With signs disallowed, '-', '+' and '(' fail at offset 0 while a bare number still parses.
TEST_F(StrtodTest, SignsOnlyWhenAllowed) {
    for (const wchar_t* text : {L"-7", L"+7", L"(7)"})
        expectBoth({text, std::nullopt, 0}, false);
    expectBoth({L"7", 7}, false);
}

TEST_F(StrtodTest, NegativeZeroKeepsItsSign) {
    double out = 0;
    // -0 == 0 compares true, so only signbit shows that the sign was kept.
    ASSERT_EQ(myTryStrtod(L"-0", L"-0" + 2, true, out), nullptr);
    EXPECT_TRUE(std::signbit(out));
}

TEST_F(StrtodTest, LongMantissaWithLargeNegativeExponent) {
    // 10^300 x 10^-600: the exponent needs powers beyond the double range.
    std::string text = "1" + std::string(300, '0') + "e-600";
    double out = 0;
    ASSERT_TRUE(myStrtod(text, out));
    // Exact equality: the scaled result must round to the same double as the literal 1e-300.
    EXPECT_EQ(out, 1e-300);
}

// The C library's strtod rounds correctly; every text must read as the same bits, narrow and
// wide, and with a group separator in its integer part.
void expectAsStrtod(const std::string& text) {
    // When the integer part has at least two digits and no minus, a space is put after the first
    // digit, so "12.5" is also tried as "1 2.5"; this shows that group sizes are not checked.
    // Texts with no '.' or 'e' get no grouped form.
    const double expected = std::strtod(text.c_str(), nullptr);
    expectBoth({std::wstring(text.begin(), text.end()), expected});
    const auto point = text.find_first_of(".e");
    if (point != std::string::npos && point > 1 && text[0] != '-') {
        const std::string grouped = text.substr(0, 1) + " " + text.substr(1);
        expectBoth({std::wstring(grouped.begin(), grouped.end()), expected});
    }
}

std::string formatted(const char* format, auto... values) {
    char buffer[64];
    // snprintf cuts output at 63 characters plus NUL, which the formats used here stay within.
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

TEST_F(StrtodTest, ReadsFewDecimalsAsStrtodDoes) {
    // Every text of three decimals up to 10, then samples of five and six decimals.
    for (int n = 0; n < 10000; ++n)
        expectAsStrtod(formatted("%d.%03d", n / 1000, n % 1000));
    // Fixed seeds make every run check the same texts.
    std::mt19937_64 random(17);
    std::uniform_int_distribution<long long> integerPart(0, 99999);
    std::uniform_int_distribution<long long> five(0, 99999);
    std::uniform_int_distribution<long long> six(0, 999999);
    for (int i = 0; i < 3000; ++i) {
        expectAsStrtod(formatted("%lld.%05lld", integerPart(random), five(random)));
        expectAsStrtod(formatted("-%lld.%06lld", integerPart(random), six(random)));
    }
}

TEST_F(StrtodTest, ReadsSeventeenDigitsAsStrtodDoes) {
    std::mt19937_64 random(4);
    // Every value has 17 digits and is written as d.dddddddddddddddde followed by an exponent
    // between -320 and 300.
    std::uniform_int_distribution<long long> mantissa(10000000000000000LL, 99999999999999999LL);
    std::uniform_int_distribution<int> exponent(-320, 300);
    for (int i = 0; i < 3000; ++i) {
        const std::string digits = std::to_string(mantissa(random));
        expectAsStrtod(digits.substr(0, 1) + "." + digits.substr(1) + "e" +
                       std::to_string(exponent(random)));
        // The shortest texts of doubles read back as the same doubles.
        const double x = std::bit_cast<double>(random() >> 2);
        if (std::isfinite(x))
            expectAsStrtod(formatted("%.17g", x));
    }
}

TEST_F(StrtodTest, ExtremesReadAsStrtodDoes) {
    // These values sit at the edges of the double range: the largest double, the smallest normal
    // and subnormal, halfway cases, and digits past 17 that decide the rounding.
    for (const char* text : {"1e308",
                             "9e307",
                             "1.7976931348623157e308",
                             "179769313486231570000e288",
                             "1.7976931348623158e308", // rounds down to the largest double
                             "2.2250738585072014e-308",
                             "2.2250738585072011e-308",
                             "4.9406564584124654e-324",
                             "2.4703282292062328e-324", // rounds up to the smallest subnormal
                             "2.4703282292062327e-324", // rounds down to zero
                             "1e-320",
                             "123456789012345678901234567890",
                             "0.1",
                             "0.2",
                             "0.3",
                             "0.333",
                             "0.022",
                             "9007199254740993",
                             "9007199254740993.0000000000000001",
                             "0.000000000000000000000000000000000000000000001e-250"}) {
        expectAsStrtod(text);
    }
    // Beyond the largest double, and digits that stand for it exactly but are written long.
    expectBoth({L"1.7976931348623159e308", std::nullopt, 22});
    // 1 followed by 309 zeros is 1e309, over the largest double, so parsing fails at the end
    // (310); with 308 zeros it reads like strtod, and 0. with 320 zeros and a 5 is the subnormal
    // 5e-321.
    expectBoth({L"1" + std::wstring(309, L'0'), std::nullopt, 310});
    expectAsStrtod("1" + std::string(308, '0'));
    expectAsStrtod("0." + std::string(320, '0') + "5");
}

TEST_F(StrtodTest, WideUsesLocaleThousandSigns) {
    // Group sizes are not checked ("1,2,3" is 123) and a trailing sign is accepted, but a doubled
    // sign, a leading sign or one after the decimal point fails where it stands; U+0661 is not
    // read as a digit.
    const ParseCase cases[] = {
        {L"1,234.5", 1234.5},         {L"1,2,3", 123},          {L"12,", 12},
        {L"-1,234.5e2", -123450},     {L"1\u00A0234", 1234},    {L"1\u202F234", 1234},
        {L"1,,2", std::nullopt, 2},   {L",5", std::nullopt, 0}, {L"1.2,3", std::nullopt, 3},
        {L"\u0661", std::nullopt, 0},
    };
    for (const ParseCase& c : cases)
        expectParse<wchar_t>(c.text, true, c.value, c.failAt, narrow(c.text));
}

TEST_F(StrtodTest, FirstWideParseAlreadyKnowsTheLocale) {
    double out = 0;
    // No cache is filled first, so the parser has to load the locale signs by itself on its first
    // wide call.
    EXPECT_EQ(myTryStrtod(L"1,234.5", L"1,234.5" + 7, true, out), nullptr);
    EXPECT_DOUBLE_EQ(out, 1234.5);
}

TEST_F(StrtodTest, CommaDecimalLocale) {
    useLocale(L',', L'.');
    const ParseCase wide[] = {
        {L"1.234,5", 1234.5},
        {L"-1.234.567,25", -1234567.25},
        {L"1,5", 1.5},
        // The separator test comes first, so "." is a separator here.
        {L"1.5", 15},
        {L"1,5,5", std::nullopt, 3},
    };
    // Once the locale is switched, ',' is the point and '.' marks groups, so the same texts read
    // the other way round.
    for (const ParseCase& c : wide)
        expectParse<wchar_t>(c.text, true, c.value, c.failAt, narrow(c.text));

    // Narrow text reads both points, and "." stays a decimal point even after the wide caches
    // hold "." as thousand sign.
    getThousandSignsW();
    const ParseCase narrowCases[] = {
        {L"1234.56", 1234.56},
        {L"1,5", 1.5},
        {L"1.234,5", std::nullopt, 5},
        {L"1 234,5", 1234.5},
    };
    // Narrow "1.234,5" stops at 5 because '.' is taken as the point, which makes the later ',' a
    // second point.
    for (const ParseCase& c : narrowCases)
        expectParse<char>(narrow(c.text), true, c.value, c.failAt, narrow(c.text));
}

TEST_F(StrtodTest, NarrowIgnoresLocaleThousandSigns) {
    getThousandSignsW();
    // Even with the wide caches filled, ',' does not group narrow text, which stops at offset 1.
    expectParse<char>("1,234", true, std::nullopt, 1, "1,234");
    expectParse<char>("1\xA0"
                      "234",
                      true, 1234, 0, "1 NBSP 234");
    expectParse<char>("\xA0"
                      "5",
                      true, std::nullopt, 0, "NBSP 5");
}

TEST_F(StrtodTest, NarrowBytesAboveAsciiAreNeverDigitsOrSigns) {
    // Among bytes 0x80 to 0xFF, only 0xA0 is accepted, and only as a group mark between digits; no
    // byte in that range parses on its own.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        SCOPED_TRACE(byte);
        const std::string inside = std::string("4") + char(byte) + "5";
        double out = 0;
        const char* stop = myTryStrtod(inside.data(), inside.data() + 3, true, out);
        if (byte == 0xA0) {
            EXPECT_EQ(stop, nullptr);
            EXPECT_EQ(out, 45);
        } else {
            EXPECT_NE(stop, nullptr);
        }
        const std::string alone(1, char(byte));
        EXPECT_NE(myTryStrtod(alone.data(), alone.data() + 1, true, out), nullptr);
    }
}

TEST_F(StrtodTest, MyStrtodForms) {
    double out = 0;
    // ',' is the default thousand sign, so "1,5" reads as 15.
    EXPECT_TRUE(myStrtod(L"1,5", out));
    EXPECT_DOUBLE_EQ(out, 15);
    const std::wstring wide = L"(2.5)";
    EXPECT_TRUE(myStrtod(wide.data(), wide.data() + wide.size(), out));
    EXPECT_DOUBLE_EQ(out, -2.5);
    EXPECT_TRUE(myStrtod(std::wstring_view(L"3.25 junk").substr(0, 4), out));
    EXPECT_DOUBLE_EQ(out, 3.25);
    EXPECT_TRUE(myStrtod("-7", out));
    EXPECT_DOUBLE_EQ(out, -7);
    const std::string text = "8e1";
    EXPECT_TRUE(myStrtod(text.data(), text.data() + text.size(), out));
    EXPECT_DOUBLE_EQ(out, 80);
    EXPECT_TRUE(myStrtod(std::string_view("9.5x").substr(0, 3), out));
    EXPECT_DOUBLE_EQ(out, 9.5);

    // Each failure must leave out as NaN, whatever value it held before.
    for (const char* bad : {"", "x", "1e400", "(1"}) {
        out = 0;
        EXPECT_FALSE(myStrtod(bad, out)) << bad;
        EXPECT_TRUE(std::isnan(out)) << bad;
    }
    out = 0;
    EXPECT_FALSE(myStrtod(L"1,,2", out));
    EXPECT_TRUE(std::isnan(out));
}

TEST_F(StrtodTest, NullAndEmptyTextsFail) {
    double out = 0;
    EXPECT_FALSE(myStrtod(static_cast<const char*>(nullptr), out));
    EXPECT_FALSE(myStrtod(static_cast<const wchar_t*>(nullptr), out));
    EXPECT_FALSE(myStrtod(std::string_view(), out));
    EXPECT_FALSE(myStrtod(std::wstring_view(), out));
    EXPECT_TRUE(std::isnan(out));
    // A null range is a failure and returns a pointer that is not null.
    EXPECT_NE(myTryStrtod(static_cast<const char*>(nullptr), nullptr, true, out), nullptr);
    EXPECT_NE(myTryStrtod(static_cast<const wchar_t*>(nullptr), nullptr, true, out), nullptr);
}

// ---- myStrToInt
// ----------------------------------------------------------------------------------

template <typename T>
struct IntCase {
    const char* text;
    std::optional<T> value;
};

// The narrow forms are tried only for int and unsigned; long long and unsigned long long are
// checked through the wide forms alone.
template <typename T>
void expectInt(const IntCase<T>& c) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    const std::wstring wide(text.begin(), text.end());
    T out{};
    // A case expects success exactly when it has a value, and on success out must hold that value.
    const auto check = [&](bool ok, const char* form) {
        EXPECT_EQ(ok, c.value.has_value()) << form;
        if (ok && c.value) {
            EXPECT_EQ(out, *c.value) << form;
        }
    };
    // Every form of one target behaves alike.
    check(myStrToInt(wide.data(), wide.data() + wide.size(), out), "wide range");
    check(myStrToInt(wide.c_str(), out), "wide text");
    check(myStrToInt(std::wstring_view(wide), out), "wide view");
    if constexpr (std::is_same_v<T, int> || std::is_same_v<T, unsigned>) {
        check(myStrToInt(text.data(), text.data() + text.size(), out), "narrow range");
        check(myStrToInt(std::string_view(text), out), "narrow view");
    }
}

TEST_F(StrtodTest, StrToIntSigned) {
    // Unlike myTryStrtod, a space may follow the minus ("- 5" is -5), but '+' and a trailing space
    // are refused; INT_MIN parses, while one more either way overflows and fails.
    const IntCase<int> cases[] = {
        {"0", 0},
        {"-17", -17},
        {"2 147 483 647", INT_MAX},
        {"2147483648", std::nullopt},
        {"-2147483648", INT_MIN},
        {"-2 147 483 648", INT_MIN},
        {"-2147483649", std::nullopt},
        {"99999999999", std::nullopt},
        {"- 5", -5},
        {" 5", 5},
        {"5 ", std::nullopt},
        {"1  2", std::nullopt},
        {"+5", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"- ", std::nullopt},
        {"--5", std::nullopt},
        {"12a", std::nullopt},
        {"1.5", std::nullopt},
        {"1'000", 1000},
    };
    for (const auto& c : cases)
        expectInt(c);

    const IntCase<long long> wideCases[] = {
        {"9223372036854775807", LLONG_MAX},       {"9223372036854775808", std::nullopt},
        {"-9223372036854775808", LLONG_MIN},      {"-9223372036854775809", std::nullopt},
        {"-1 000 000 000 000", -1000000000000LL},
    };
    for (const auto& c : wideCases)
        expectInt(c);
}

TEST_F(StrtodTest, StrToIntUnsigned) {
    // Any sign is refused for unsigned targets, and leading zeros are fine.
    const IntCase<unsigned> cases[] = {
        {"4294967295", UINT_MAX},
        {"4 294 967 296", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"007", 7},
    };
    for (const auto& c : cases)
        expectInt(c);

    const IntCase<unsigned long long> wideCases[] = {
        {"18446744073709551615", ULLONG_MAX},
        {"18446744073709551616", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : wideCases)
        expectInt(c);
}

TEST_F(StrtodTest, StrToIntLocaleSeparatorWideOnly) {
    int out = 0;
    EXPECT_TRUE(myStrToInt(L"1,234,567", out));
    EXPECT_EQ(out, 1234567);
    // Narrow text does not take ',' as a group mark, while byte 0xA0 groups "1\xA0" "234" into
    // 1234.
    EXPECT_FALSE(myStrToInt(std::string_view("1,234"), out));
    EXPECT_TRUE(myStrToInt(std::string_view("1\xA0"
                                            "234"),
                           out));
    EXPECT_EQ(out, 1234);

    useLocale(L',', L'.');
    // With ',' as point and '.' as group mark, "1.234" is 1234 and "1,234" has a fraction, so as
    // an integer it fails.
    EXPECT_TRUE(myStrToInt(L"1.234", out));
    EXPECT_EQ(out, 1234);
    EXPECT_FALSE(myStrToInt(L"1,234", out));
}

} // namespace
