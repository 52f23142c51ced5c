// QuickBooks number texts to numbers.

#include "common/u_Strtod.h"
#include "platform/win/user_locale.h"
#include "proxy/qb_number.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

class ParseQbString : public testing::Test {
protected:
    // Signs are reset around each test, so a locale changed by one test does not carry its signs
    // into the next.
    void SetUp() override { resetLocaleSigns(); }
    void TearDown() override { resetLocaleSigns(); }
};

struct NumberCase {
    const wchar_t* text;
    std::optional<double> value; // nullopt: NaN
};

TEST_F(ParseQbString, ReadsQuickBooksNumberTexts) {
    // Accepted: surrounding spaces, a single space, apostrophe or no-break space between digit
    // groups, parentheses for a negative, signs, exponents. Rejected: a doubled separator, a comma
    // under the default locale, trailing junk, an unclosed parenthesis, a bare exponent, and
    // 1e999, which overflows.
    const NumberCase cases[] = {
        {L"12.50", 12.5},
        {L"-3", -3.0},
        {L"(4)", -4.0},
        {L"+5", 5.0},
        {L" 7 ", 7.0},
        {L"1 000", 1000.0},
        {L".5", 0.5},
        {L"5.", 5.0},
        {L"1e3", 1000.0},
        {L"1'000", 1000.0},
        {L"1\u00A0000", 1000.0},
        {L"0", 0.0},
        {L"", std::nullopt},
        {L"   ", std::nullopt},
        {L"-", std::nullopt},
        {L"abc", std::nullopt},
        {L"1e", std::nullopt},
        {L"(4", std::nullopt},
        {L"1e999", std::nullopt},
        {L"1  000", std::nullopt},
        {L"1,234.50", std::nullopt},
        {L"12.5x", std::nullopt},
    };
    for (const auto& c : cases) {
        const double value = str::parseQbStringToDouble(_bstr_t(c.text));
        if (c.value) {
            EXPECT_EQ(value, *c.value) << testing::PrintToString(std::wstring(c.text));
        } else {
            EXPECT_TRUE(std::isnan(value)) << testing::PrintToString(std::wstring(c.text));
        }
    }
}

TEST_F(ParseQbString, MissingOrTruncatedTextIsNotANumber) {
    // A default _bstr_t and one made from a null pointer both give NaN.
    EXPECT_TRUE(std::isnan(str::parseQbStringToDouble(_bstr_t())));
    const double nan = str::parseQbStringToDouble(_bstr_t(static_cast<const wchar_t*>(nullptr)));
    EXPECT_TRUE(std::isnan(nan));
    EXPECT_FALSE(std::signbit(nan)) << "a quiet NaN of positive sign";

    // Only the whole text counts: a null inside hides no junk behind it.
    const wchar_t withNull[] = {L'1', L'2', L'\0', L'x'};
    // false attaches the BSTR without copying; its length of 4 includes the null and the 'x', so
    // the whole text is parsed and rejected.
    const _bstr_t text(SysAllocStringLen(withNull, 4), false);
    EXPECT_TRUE(std::isnan(str::parseQbStringToDouble(text)));
}

TEST_F(ParseQbString, CommaIsADecimalPointOnlyInADecimalCommaLocale) {
    EXPECT_TRUE(std::isnan(str::parseQbStringToDouble(_bstr_t(L"12,5"))));

    // The user locale switches to a decimal comma with '.' grouping, and the signs are reset after
    // the change. "12,5" and "12.5" then both read 12.5, and a text mixing both is still NaN.
    win::UserLocale german = win::userLocale();
    german.decimalPoint = L',';
    german.thousandsSeparator = L'.';
    win::setUserLocale(german);
    resetLocaleSigns();
    EXPECT_EQ(str::parseQbStringToDouble(_bstr_t(L"12,5")), 12.5);
    EXPECT_EQ(str::parseQbStringToDouble(_bstr_t(L"12.5")), 12.5) << "'.' stays a decimal point";
    EXPECT_TRUE(std::isnan(str::parseQbStringToDouble(_bstr_t(L"1,234.50"))));
}

} // namespace
