/*
 * Tests the mapping from Qt locales to UserLocale fields, the process-wide locale's set and reset,
 * collation-based case-insensitive comparison, and per-unit upper-casing. The tests share the
 * global locale, and the comparison tests set it explicitly before they compare.
 */
#include "platform/win/user_locale.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Checks the five fields one at a time, so a failure names the field that differs.
void expectSameLocale(const win::UserLocale& actual, const win::UserLocale& expected) {
    EXPECT_EQ(actual.name, expected.name);
    EXPECT_EQ(actual.decimalPoint, expected.decimalPoint);
    EXPECT_EQ(actual.thousandsSeparator, expected.thousandsSeparator);
    EXPECT_EQ(actual.firstDayOfWeek, expected.firstDayOfWeek);
    EXPECT_EQ(actual.twoDigitYearMax, expected.twoDigitYearMax);
}

win::UserLocale german() {
    return {.name = "de-DE",
            .decimalPoint = L',',
            .thousandsSeparator = L'.',
            .firstDayOfWeek = 0,
            .twoDigitYearMax = 2049};
}

// Only the name is set; the other fields keep their defaults. The collator is built from the name
// alone.
win::UserLocale named(std::string name) {
    win::UserLocale locale;
    locale.name = std::move(name);
    return locale;
}

TEST(UserLocaleTest, ReadsTheSettingsOfAQtLocale) {
    struct Case {
        QLocale qt;
        win::UserLocale expected;
    };
    // Qt numbers Sunday 7, and userLocaleFrom subtracts one, which gives the 6 expected for en-US.
    // The other locales start on Monday, so 7 - 6 = 1 minus one gives 0.
    const Case cases[] = {
        {QLocale("en_US"), {"en-US", L'.', L',', 6, 2049}},
        {QLocale("de_DE"), {"de-DE", L',', L'.', 0, 2049}},
        {QLocale("en_GB"), {"en-GB", L'.', L',', 0, 2049}},
        {QLocale("sr_Latn_RS"), {"sr-Latn-RS", L',', L'.', 0, 2049}},
        // The C locale stands for en-US as a whole, Sunday first.
        {QLocale::c(), {"en-US", L'.', L',', 6, 2049}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.qt.name().toStdString());
        expectSameLocale(win::userLocaleFrom(c.qt), c.expected);
    }
    // Checks that systemUserLocale takes the same path as userLocaleFrom for QLocale::system().
    expectSameLocale(win::systemUserLocale(), win::userLocaleFrom(QLocale::system()));
}

TEST(UserLocaleTest, StartsFromSystemAndResetsToIt) {
    expectSameLocale(win::userLocale(), win::systemUserLocale());

    // userLocale() returns a reference into the shared state, which replace() overwrites in place.
    // The reference therefore keeps showing the current values.
    const win::UserLocale& current = win::userLocale();
    win::setUserLocale(german());
    expectSameLocale(win::userLocale(), german());
    // A reference taken earlier sees the replacement.
    EXPECT_EQ(current.decimalPoint, L',');
    EXPECT_EQ(current.thousandsSeparator, L'.');

    win::resetUserLocale();
    expectSameLocale(win::userLocale(), win::systemUserLocale());
}

TEST(UserLocaleTest, ComparesIgnoringCaseByLinguisticRules) {
    win::setUserLocale(named("en-US"));
    struct Case {
        std::wstring a;
        std::wstring b;
        int expected;
    };
    // The results are signs only: the collator's value is reduced to -1, 0 or 1. "item 2" sorts
    // after "Item 10" because digits are compared as characters, not as numbers. An accent still
    // differs even though case is ignored.
    const Case cases[] = {
        {L"apple", L"BANANA", -1},
        {L"BANANA", L"apple", 1},
        {L"ABC", L"abc", 0},
        {L"\u00E9", L"\u00C9", 0},
        {L"e", L"\u00E9", -1},
        {L"\u00E9", L"f", -1},
        {L"", L"a", -1},
        {L"", L"", 0},
        {L"item 2", L"Item 10", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(win::compareIgnoreCase(c.a, c.b), c.expected)
            << "\"" << QString::fromWCharArray(c.a.c_str()).toStdString() << "\" vs \""
            << QString::fromWCharArray(c.b.c_str()).toStdString() << "\"";
    }
}

// Each setUserLocale rebuilds the collator from the new name, so the same pair of letters can
// change order between calls.
TEST(UserLocaleTest, ComparisonFollowsTheLocaleSet) {
    // Swedish sorts "ä" after "z"; English and German sort it with "a".
    win::setUserLocale(named("en-US"));
    EXPECT_EQ(win::compareIgnoreCase(L"\u00E4", L"z"), -1);
    win::setUserLocale(named("sv-SE"));
    EXPECT_EQ(win::compareIgnoreCase(L"\u00C4", L"z"), 1);
    win::setUserLocale(german());
    EXPECT_EQ(win::compareIgnoreCase(L"\u00E4", L"Z"), -1);
}

TEST(UserLocaleTest, UpperCasesUnitByUnitKeepingLength) {
    struct Case {
        std::wstring text;
        std::wstring expected;
    };
    // The sharp s has no single-code-point upper case, so it stays as it is and the length is
    // unchanged. A value beyond U+10FFFF is passed through without asking Qt.
    const Case cases[] = {
        {L"stra\u00DFe", L"STRA\u00DFE"},
        {L"caf\u00E9 no. 5", L"CAF\u00C9 NO. 5"},
        {L"\u0436\u0451\u03C3", L"\u0416\u0401\u03A3"},
        {L"", L""},
        {std::wstring(1, static_cast<wchar_t>(0x110000)),
         std::wstring(1, static_cast<wchar_t>(0x110000))},
    };
    for (const auto& c : cases) {
        const std::wstring upper = win::toUpper(c.text);
        EXPECT_EQ(upper.size(), c.text.size());
        EXPECT_EQ(upper, c.expected);
    }
    // The test runs only where one wchar_t holds a code point outside the BMP. With 2-byte units
    // that character would be two surrogates, each left alone.
    if constexpr (sizeof(wchar_t) == 4) {
        // Deseret small long I upper-cases to its capital outside the BMP.
        EXPECT_EQ(win::toUpper(L"\U00010428"), L"\U00010400");
    }
}

} // namespace
