/*
 * Tests pin down the text and date rules: numberText writes the shortest text that reads back as
 * the same value, parseNumberText accepts a whole string in plain decimal or exponent form and
 * nothing else, and OLE dates convert between day counts from 1899-12-30 and year-month-day text.
 */
#include "platform/qbfc/number_text.h"
#include "platform/qbfc/ole_date.h"

#include <gtest/gtest.h>

namespace {

TEST(QbfcNumberText, ShortestTextThatReadsBack) {
    EXPECT_EQ(qbfc::numberText(12.5), L"12.5");
    EXPECT_EQ(qbfc::numberText(40.0), L"40");
    EXPECT_EQ(qbfc::numberText(-0.04), L"-0.04");
    EXPECT_EQ(qbfc::numberText(0.1), L"0.1");
    EXPECT_EQ(qbfc::numberText(5000LL), L"5000");
}

// A leading plus or dot is accepted, while a leading space, a comma decimal, a no-break space, a
// lone sign, nan and an exponent that overflows all read as no value.
TEST(QbfcNumberText, ReadsOnlyWholeNumbers) {
    const struct {
        const wchar_t* text;
        std::optional<double> value;
    } cases[] = {
        {L"12.50", 12.5}, {L"-3", -3.0}, {L"+5", 5.0}, {L"1e3", 1000.0}, {L".5", 0.5},
        {L"", {}},        {L"abc", {}},  {L"1,5", {}}, {L" 1", {}},      {L"1e999", {}},
        {L"+", {}},       {L"+-1", {}},  {L"nan", {}}, {L"\u00A01", {}},
    };
    for (const auto& c : cases) {
        // The text's length is streamed to tell apart a failing case in the message.
        EXPECT_EQ(qbfc::parseNumberText(c.text), c.value) << std::wstring(c.text).size();
    }
}

TEST(QbfcOleDate, DaysAndCivilDates) {
    const struct {
        double days;
        const wchar_t* text;
    } cases[] = {
        {0, L"1899-12-30"},        {1, L"1899-12-31"},     {25569, L"1970-01-01"},
        {36526.75, L"2000-01-01"}, {45351, L"2024-02-29"}, {-1, L"1899-12-29"},
    };
    // 36526.75 still formats as 2000-01-01 because the fraction is the time of day, and -1 gives
    // the day before the epoch.
    for (const auto& c : cases) {
        EXPECT_EQ(qbfc::formatOleDate(c.days), c.text) << c.days;
    }
    EXPECT_EQ(qbfc::parseOleDate("1970-01-01"), 25569.0);
    // Day counts whose year an int cannot hold are written as the number.
    for (const double days : {1e300, -1e300, 9.3e18, -9.3e18, 1e12, -1e12}) {
        EXPECT_EQ(qbfc::formatOleDate(days), qbfc::numberText(days)) << days;
        EXPECT_FALSE(qbfc::civilFromOle(days).has_value()) << days;
    }
    const auto last = qbfc::civilFromOle(784351602345.5); // 31 December of the last int year
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->year, 2147483647);
    EXPECT_EQ(last->month, 12);
    EXPECT_EQ(last->day, 31);
    // Half a day later is 1 January of a year one past the int range, so no date comes back.
    EXPECT_FALSE(qbfc::civilFromOle(784351602346).has_value());
    EXPECT_EQ(qbfc::parseOleDate("2024-02-29"), 45351.0);
    // Rejected in turn: a leap day in a common year, month 13, an unpadded month, a two-digit
    // year, a slash separator and empty text.
    for (const char* bad :
         {"2023-02-29", "2024-13-01", "2024-1-01", "24-01-01", "2024/01/01", ""}) {
        EXPECT_FALSE(qbfc::parseOleDate(bad).has_value()) << bad;
    }
}

} // namespace
