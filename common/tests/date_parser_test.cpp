/*
 * Exercises the dt readers that turn text into date layouts, split numbers, dates, times, stamps,
 * UTC offsets and stamp intervals. Each parameterized suite runs one case table through several
 * entry points: narrow and wide text, string views, begin/end ranges with a moving cursor, and
 * null-terminated strings. Every entry point must agree on success and on the value read.
 * ExactBuffer supplies the begin, end and view used by the range and view forms. Fixtures derived
 * from DateParseBase clear the century cache and the global dateFormats list around every test, so
 * the two-digit year window and initParser results never carry from one test to the next.
 */
#include "common/tests/date_test_support.h"
#include "common/u_DateParser.h"
#include "platform/win/user_locale.h"

#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using dt::Date;
using dt::DateFormat;
using dt::DateNumberMeaning;
using dt::DateTimeFormat;
using dt::SplitDate;
using dt::Stamp;
using dt::StampTz;
using dt::Time;
using dt::TimeFormat;
using dt::TimePrecision;
using dt::YearFormat;
using dt::ymd;
using dt_test::ExactBuffer;
using dt_test::wide;
using namespace dt::parse_flags;

// Two-digit years read with the Windows default window (2049) and nothing left behind.
class DateParseBase : public testing::Test {
protected:
    // Clears the century cache and the global layout list before fixing the window.
    // ListsTryTheLayoutsInOrder relies on the list starting empty, because its first calls expect
    // no match.
    void SetUp() override {
        dt::resetCenturyCache();
        win::UserLocale locale = win::userLocale();
        // With a maximum of 2049, "25" reads as 2025 and "50" as 1950, as the USA_Y2 cases below
        // expect.
        locale.twoDigitYearMax = 2049;
        win::setUserLocale(locale);
        dt::dateFormats.clear();
    }
    // Clearing again keeps layouts installed by initParser away from the suites that do not use
    // this fixture, such as DateParseSplit and DateParseTimes.
    void TearDown() override {
        dt::resetCenturyCache();
        dt::dateFormats.clear();
    }
};

// --- Layout texts -----------------------------------------------------------------------------

struct LayoutCase {
    // Layout text handed to parseDateFormat as it stands, with no trimming.
    std::string_view text;
    // Empty when parseDateFormat must refuse the text.
    std::optional<DateFormat> expected;
};

// Plain TestWithParam, because parseDateFormat depends on neither the locale nor the global list.
class DateParseLayoutText : public testing::TestWithParam<LayoutCase> {};

// The success flag must match whether a layout is expected; the layout is compared only on
// success.
TEST_P(DateParseLayoutText, Reads) {
    DateFormat format;
    const bool ok = dt::parseDateFormat(GetParam().text, format);
    ASSERT_EQ(ok, GetParam().expected.has_value());
    if (ok) {
        EXPECT_EQ(format, *GetParam().expected);
    }
}

// Builds a layout from its delimiter and the meaning of the three fields in text order; a
// delimiter of 0 marks layouts written without separators.
constexpr DateFormat layout(char delimiter, DateNumberMeaning a, DateNumberMeaning b,
                            DateNumberMeaning c) {
    return DateFormat{delimiter, {a, b, c}};
}

using enum DateNumberMeaning;

// "yyy mm d" reads as a four-digit year and "ymd" as yy, m, d with no delimiter. Texts are refused
// for mixed or doubled delimiters, a trailing delimiter or blank, only two fields, a repeated
// month, upper case, three day letters, five year letters, a trailing letter, or empty input. The
// last case is given an explicit length of 10 so the view keeps its embedded null characters and
// does not stop at the first one.
INSTANTIATE_TEST_SUITE_P(
    DateParseCases, DateParseLayoutText,
    testing::Values(LayoutCase{"dd.mm.yyyy", layout('.', dd, mm, yyyy)},
                    LayoutCase{"m/d/yy", layout('/', m, d, yy)},
                    LayoutCase{"yyyy-mm-dd", DateFormat::STD},
                    LayoutCase{"yyyymmdd", DateFormat::YMD}, LayoutCase{"ymd", layout(0, yy, m, d)},
                    LayoutCase{"ddmmyy", layout(0, dd, mm, yy)},
                    LayoutCase{"yyy mm d", layout(' ', yyyy, mm, d)},
                    LayoutCase{"dd.mm-yyyy", std::nullopt}, LayoutCase{"dd.mm.yyyy.", std::nullopt},
                    LayoutCase{"yyyy-mm", std::nullopt}, LayoutCase{"mm.dd.mm", std::nullopt},
                    LayoutCase{"DD.MM.YYYY", std::nullopt}, LayoutCase{"yyyy-mm-dd ", std::nullopt},
                    LayoutCase{"ddd.mm.yyyy", std::nullopt},
                    LayoutCase{"yyyyy-mm-dd", std::nullopt}, LayoutCase{"", std::nullopt},
                    LayoutCase{"dd..mm", std::nullopt}, LayoutCase{"yyyymmddx", std::nullopt},
                    LayoutCase{std::string_view("dd\0mm\0yyyy", 10), std::nullopt}));

// initParser reads a comma list. It trims blanks around entries, so "yyyy-mm-dd " is kept, and
// drops empty entries and entries it cannot read ("bogus", upper case). The entries it keeps stay
// in their written order.
TEST_F(DateParseBase, InitParserKeepsTheLayoutsInOrder) {
    dt::initParser(" dd.mm.yyyy, ,bogus,yyyy-mm-dd , DD/MM/YYYY, yyyymmdd");
    ASSERT_EQ(dt::dateFormats.size(), 3u);
    EXPECT_EQ(dt::dateFormats[0], layout('.', dd, mm, yyyy));
    EXPECT_EQ(dt::dateFormats[1], DateFormat::STD);
    EXPECT_EQ(dt::dateFormats[2], DateFormat::YMD);
    // A second call leaves exactly one entry, so initParser replaces the list rather than
    // appending to it.
    dt::initParser("m/d/yyyy");
    ASSERT_EQ(dt::dateFormats.size(), 1u);
    EXPECT_EQ(dt::dateFormats[0], DateFormat::USA);
}

// --- Splitting --------------------------------------------------------------------------------

TEST(DateParseSplit, Forms) {
    // splitDate records each number's value and digit count, the shared delimiter, and a precision
    // taken from the number of fields.
    SplitDate split;
    // Three delimited fields give Day precision; the digit count keeps "07" apart from "7".
    ASSERT_TRUE(dt::splitDate(std::string_view("2025-07-06"), split));
    EXPECT_EQ(split.nums[0].value, 2025);
    EXPECT_EQ(split.nums[0].digits, 4u);
    EXPECT_EQ(split.nums[1].value, 7);
    EXPECT_EQ(split.nums[2].digits, 2u);
    EXPECT_EQ(split.delimiter, '-');
    EXPECT_EQ(split.precision, TimePrecision::Day);

    // With no delimiter, eight digits split into four two-digit numbers, 20, 25, 07 and 06. The
    // layout decides later how to join them; YMD reads them as 2025-07-06.
    ASSERT_TRUE(dt::splitDate("20250706", split));
    EXPECT_EQ(split.delimiter, 0);
    EXPECT_EQ(split.nums[0].value, 20);
    EXPECT_EQ(split.nums[1].value, 25);
    EXPECT_EQ(split.nums[2].value, 7);
    EXPECT_EQ(split.nums[3].value, 6);

    // Two fields give Month precision; this call also covers the wide null-terminated overload.
    ASSERT_TRUE(dt::splitDate(L"7/2025", split));
    EXPECT_EQ(split.precision, TimePrecision::Month);
    EXPECT_EQ(split.delimiter, '/');

    // Refused here: a leading letter, a trailing delimiter, mixed delimiters, a second four-digit
    // field, three or five digits in a field, a trailing letter, nine- and seven-digit runs, a
    // lone number, and a number followed only by a delimiter.
    for (const char* bad :
         {"", "x2025-07-06", "2025-07-", "2025-07/06", "2025-2025-06", "123-07-06", "2025-07-123",
          "06-07-2025x", "202507069", "2025070", "1-2-12345", "2025", "2025-"}) {
        EXPECT_FALSE(dt::splitDate(std::string_view(bad), split)) << bad;
        // Each bad text also goes through the wide null-terminated overload, which must refuse it
        // too.
        EXPECT_FALSE(dt::splitDate(wide(bad).c_str(), split)) << bad;
    }
}

// The overload with a terminator out-parameter may stop early. On this text it stops at 'T',
// reports it, and leaves the cursor at 11, which is the 10 date characters plus the consumed 'T'.
TEST(DateParseSplit, TerminatorIsReportedAndConsumed) {
    const std::string_view text = "2025-07-06T14:05";
    const char* cursor = text.data();
    SplitDate split;
    char terminator = 'x';
    ASSERT_TRUE(dt::splitDate(cursor, text.data() + text.size(), split, terminator));
    EXPECT_EQ(terminator, 'T');
    EXPECT_EQ(cursor, text.data() + 11);

    // When the digits run to the end of the range, the terminator is reported as a null character
    // and the cursor lands on end.
    const ExactBuffer<wchar_t> exact(L"20250706");
    const wchar_t* wcursor = exact.begin();
    wchar_t wterminator = L'x';
    ASSERT_TRUE(dt::splitDate(wcursor, exact.end(), split, wterminator));
    EXPECT_EQ(wterminator, L'\0');
    EXPECT_EQ(wcursor, exact.end());

    // Without the terminator argument, the range must hold the date alone: the full text fails and
    // its first 8 characters succeed.
    const ExactBuffer<char> range("6.7.2025 rest");
    EXPECT_FALSE(dt::splitDate(range.begin(), range.end(), split));
    EXPECT_TRUE(dt::splitDate(range.begin(), range.begin() + 8, split));
}

// The third text uses a character beyond the 16-bit range whose code also ends in 2D, so the check
// covers wide text however that character is stored.
TEST(DateParseSplit, WideDelimiterNeverMatchesByItsLowByte) {
    // U+012D and U+FF2D have 0x2D ('-') as their low byte.
    Date date;
    YearFormat yearFormat = YearFormat::AsLayout;
    TimePrecision precision = TimePrecision::Day;
    for (const std::wstring_view text :
         {L"2025\u012D07\u012D06", L"2025\uFF2D07\uFF2D06", L"2025\U0001002D07\U0001002D06"}) {
        SplitDate split;
        EXPECT_FALSE(dt::splitDate(text, split));
        // parseDate must refuse these as well as splitDate, so the layout path cannot accept a
        // look-alike delimiter either.
        EXPECT_FALSE(dt::parseDate(text, DateFormat::STD, date, yearFormat, precision));
    }
    // The same wide path with a real hyphen succeeds, so the refusals above come from the
    // delimiter alone.
    EXPECT_TRUE(dt::parseDate(std::wstring_view(L"2025-07-06"), DateFormat::STD, date, yearFormat,
                              precision));
    EXPECT_EQ(date, ymd(2025, 7, 6));
}

// --- Dates in one layout ----------------------------------------------------------------------

struct DateCase {
    std::string_view text;
    DateFormat format;
    std::optional<Date> date;
    // Most cases expect a four-digit year and Day precision, so only two-digit and month-only
    // cases spell these fields out.
    YearFormat yearFormat = YearFormat::FourDigits;
    TimePrecision precision = TimePrecision::Day;
};

// Based on DateParseBase, so the two-digit cases see the 2049 window.
class DateParseDates : public DateParseBase, public testing::WithParamInterface<DateCase> {};

TEST_P(DateParseDates, NarrowAndWide) {
    const DateCase& c = GetParam();
    const ExactBuffer<char> narrow(c.text);
    const std::wstring wideText = wide(c.text);
    const ExactBuffer<wchar_t> wideExact{std::wstring_view(wideText)};
    // Both outputs start from values (AsLayout, Year) that few cases expect, so a parse that fails
    // to write them is caught.
    for (int form = 0; form < 2; ++form) {
        Date date;
        YearFormat yearFormat = YearFormat::AsLayout;
        TimePrecision precision = TimePrecision::Year;
        const bool ok =
            form == 0 ? dt::parseDate(narrow.view(), c.format, date, yearFormat, precision)
                      : dt::parseDate(wideExact.view(), c.format, date, yearFormat, precision);
        // The form index in the message tells whether the narrow (0) or wide (1) reader disagreed.
        ASSERT_EQ(ok, c.date.has_value()) << c.text << " form " << form;
        if (ok) {
            EXPECT_EQ(date, *c.date) << c.text;
            EXPECT_EQ(yearFormat, c.yearFormat) << c.text;
            EXPECT_EQ(precision, c.precision) << c.text;
        }
    }
}

// Under STD, single digits are accepted, and "2025-07" gives day 1 with Month precision. February
// 30, month 13, a year of 1581, a trailing blank and a trailing letter are all refused. UNDER
// takes only underscores. USA_Y2 still accepts a four-digit year and reports FourDigits, while a
// one-digit year is refused. YMD reports AsLayout and refuses the year 0025, nine or seven digits,
// and delimited text.
INSTANTIATE_TEST_SUITE_P(
    DateParseCases, DateParseDates,
    testing::Values(DateCase{"2025-07-06", DateFormat::STD, ymd(2025, 7, 6)},
                    DateCase{"2025-7-6", DateFormat::STD, ymd(2025, 7, 6)},
                    DateCase{"2025-07", DateFormat::STD, ymd(2025, 7, 1), YearFormat::FourDigits,
                             TimePrecision::Month},
                    DateCase{"2025-07-", DateFormat::STD, std::nullopt},
                    DateCase{"2025-02-30", DateFormat::STD, std::nullopt},
                    DateCase{"2025-13-01", DateFormat::STD, std::nullopt},
                    DateCase{"1581-12-31", DateFormat::STD, std::nullopt},
                    DateCase{"2025-07/06", DateFormat::STD, std::nullopt},
                    DateCase{"2025-2025-06", DateFormat::STD, std::nullopt},
                    DateCase{"2025-07-06x", DateFormat::STD, std::nullopt},
                    DateCase{"2025-07-06 ", DateFormat::STD, std::nullopt},
                    DateCase{"2025_07_06", DateFormat::UNDER, ymd(2025, 7, 6)},
                    DateCase{"2025-07-06", DateFormat::UNDER, std::nullopt},
                    DateCase{"7/6/25", DateFormat::USA_Y2, ymd(2025, 7, 6), YearFormat::TwoDigits},
                    DateCase{"7/6/50", DateFormat::USA_Y2, ymd(1950, 7, 6), YearFormat::TwoDigits},
                    DateCase{"7/6/5", DateFormat::USA_Y2, std::nullopt},
                    DateCase{"7/6/2025", DateFormat::USA, ymd(2025, 7, 6)},
                    DateCase{"07/06/2025", DateFormat::USA, ymd(2025, 7, 6)},
                    DateCase{"7/6/2025", DateFormat::USA_Y2, ymd(2025, 7, 6)},
                    DateCase{"7/2025", DateFormat::USA, ymd(2025, 7, 1), YearFormat::FourDigits,
                             TimePrecision::Month},
                    DateCase{"13/6/2025", DateFormat::USA, std::nullopt},
                    DateCase{"6.07.2025", DateFormat::USSR, ymd(2025, 7, 6)},
                    DateCase{"6.07.25", DateFormat::USSR, ymd(2025, 7, 6), YearFormat::TwoDigits},
                    DateCase{"2025.07.06", DateFormat::USSR, std::nullopt},
                    DateCase{"20250706", DateFormat::YMD, ymd(2025, 7, 6), YearFormat::AsLayout},
                    DateCase{"20250706", DateFormat::STD, std::nullopt},
                    DateCase{"00250706", DateFormat::YMD, std::nullopt},
                    DateCase{"202507069", DateFormat::YMD, std::nullopt},
                    DateCase{"2025070", DateFormat::YMD, std::nullopt},
                    DateCase{"2025-07-06", DateFormat::YMD, std::nullopt},
                    DateCase{"", DateFormat::STD, std::nullopt}));

// The range form reads the date at the start and ignores what follows, while the view form must
// consume the whole view.
TEST_F(DateParseBase, RangeFormReadsOnlyTheDateAtItsStart) {
    const ExactBuffer<char> text("2025-07-06x");
    Date date;
    YearFormat yearFormat = YearFormat::AsLayout;
    TimePrecision precision = TimePrecision::Year;
    EXPECT_TRUE(
        dt::parseDate(text.begin(), text.end(), DateFormat::STD, date, yearFormat, precision));
    EXPECT_EQ(date, ymd(2025, 7, 6));
    EXPECT_FALSE(dt::parseDate(text.view(), DateFormat::STD, date, yearFormat, precision));

    // A view cut out of a longer text reads as the date alone.
    const std::string_view longer = "2025-07-06 12:00";
    // A view ends at its own size: the first 10 characters read, even though " 12:00" follows them
    // in memory.
    EXPECT_TRUE(dt::parseDate(longer.substr(0, 10), DateFormat::STD, date, yearFormat, precision));
    EXPECT_FALSE(dt::parseDate(longer, DateFormat::STD, date, yearFormat, precision));
}

// Without a layout argument, parseDate tries the global dateFormats and returns a pointer to the
// entry that matched, or nullptr when none did.
TEST_F(DateParseBase, ListsTryTheLayoutsInOrder) {
    Date date;
    // The list is empty after SetUp, so nothing matches even a well-formed date.
    EXPECT_EQ(dt::parseDate(std::string_view("2025-07-06"), date), nullptr);
    EXPECT_EQ(dt::parseDate(std::wstring_view(L"2025-07-06"), date), nullptr);

    dt::initParser("dd.mm.yyyy, yyyy-mm-dd");
    // The pointer identifies the list entry itself, which is how callers learn which layout was
    // used.
    EXPECT_EQ(dt::parseDate(std::string_view("06.07.2025"), date), &dt::dateFormats[0]);
    EXPECT_EQ(date, ymd(2025, 7, 6));
    EXPECT_EQ(dt::parseDate(std::wstring_view(L"2025-07-06"), date), &dt::dateFormats[1]);
    EXPECT_EQ(date, ymd(2025, 7, 6));
    // No USA layout is installed, so "7/6/2025" matches nothing.
    EXPECT_EQ(dt::parseDate(std::string_view("7/6/2025"), date), nullptr);

    // 1/2/2025 matches both; the first wins.
    const std::vector<DateFormat> formats{layout('/', d, m, yyyy), DateFormat::USA};
    YearFormat yearFormat = YearFormat::AsLayout;
    TimePrecision precision = TimePrecision::Year;
    EXPECT_EQ(dt::parseDate(std::string_view("1/2/2025"), date, yearFormat, precision, formats),
              &formats[0]);
    // The day-first layout wins, giving February 1.
    EXPECT_EQ(date, ymd(2025, 2, 1));
    // 13 cannot be a month, so the day-first layout fails and USA reads January 13.
    EXPECT_EQ(dt::parseDate(std::string_view("1/13/2025"), date, yearFormat, precision, formats),
              &formats[1]);
    EXPECT_EQ(date, ymd(2025, 1, 13));
}

// matchAndDelete removes the layouts the split text cannot satisfy and keeps the survivors in
// their original order.
TEST_F(DateParseBase, MatchAndDeleteKeepsMatchingLayouts) {
    std::vector<DateFormat> formats{DateFormat::STD, DateFormat::USA, DateFormat::USSR,
                                    DateFormat::USA_Y2, DateFormat::YMD};
    SplitDate split;
    ASSERT_TRUE(dt::splitDate("7/6/25", split));
    dt::matchAndDelete(split, formats);
    // STD, USSR and YMD expect a different delimiter or none, so only the two slash layouts
    // remain.
    EXPECT_EQ(formats, (std::vector<DateFormat>{DateFormat::USA, DateFormat::USA_Y2}));

    ASSERT_TRUE(dt::splitDate("7/13/25", split));
    // A day-first layout would need month 13 and is removed.
    std::vector<DateFormat> dayFirst{layout('/', d, m, yy), DateFormat::USA_Y2};
    dt::matchAndDelete(split, dayFirst);
    EXPECT_EQ(dayFirst, (std::vector<DateFormat>{DateFormat::USA_Y2}));
}

// Each extraction takes the next blank-separated word.
TEST_F(DateParseBase, StreamInput) {
    std::istringstream in("2025-07-06 junk 2025-02-30 1999-12-31");
    Date date;
    in >> date;
    EXPECT_EQ(date, ymd(2025, 7, 6));
    in >> date;
    // A word that is not a date leaves the stream good and the date unchanged, so bad words are
    // passed over rather than flagged.
    EXPECT_TRUE(in.good());
    EXPECT_EQ(date, ymd(2025, 7, 6));
    in >> date;
    // An impossible date such as February 30 is treated like "junk".
    EXPECT_TRUE(in.good());
    EXPECT_EQ(date, ymd(2025, 7, 6));
    in >> date;
    EXPECT_EQ(date, ymd(1999, 12, 31));
    in >> date;
    // Only running out of input sets the fail state.
    EXPECT_TRUE(in.fail());
}

// --- Times ------------------------------------------------------------------------------------

struct TimeCase {
    std::string_view text;
    // Combination of the dt::parse_flags bits, 0 for none.
    unsigned flags;
    std::optional<Time> time;
    TimeFormat format{};
    std::size_t stop = std::string_view::npos; // where the range form stops; npos: the end
};

class DateParseTimes : public testing::TestWithParam<TimeCase> {};

// The view form must consume all the text. The range forms may stop at the expected stop, and the
// null-terminated forms must agree on success.
TEST_P(DateParseTimes, AllForms) {
    const TimeCase& c = GetParam();
    const ExactBuffer<char> narrow(c.text);
    const std::wstring wideText = wide(c.text);
    const ExactBuffer<wchar_t> wideExact{std::wstring_view(wideText)};
    // npos stands for the full length of the text.
    const std::size_t stop = c.stop == std::string_view::npos ? c.text.size() : c.stop;

    Time time;
    TimeFormat format;
    ASSERT_EQ(dt::parseTime(narrow.view(), time, format, c.flags), c.time.has_value()) << c.text;
    if (c.time) {
        EXPECT_EQ(time, *c.time) << c.text;
        EXPECT_EQ(format, c.format) << c.text;
    }
    const char* cursor = narrow.begin();
    EXPECT_EQ(dt::parseTime(cursor, narrow.end(), time, format, c.flags), c.time.has_value());
    if (c.time) {
        EXPECT_EQ(cursor - narrow.begin(), static_cast<std::ptrdiff_t>(stop)) << c.text;
    }
    const wchar_t* wcursor = wideExact.begin();
    EXPECT_EQ(dt::parseTime(wcursor, wideExact.end(), time, format, c.flags), c.time.has_value());
    if (c.time) {
        EXPECT_EQ(time, *c.time) << c.text;
        EXPECT_EQ(wcursor - wideExact.begin(), static_cast<std::ptrdiff_t>(stop)) << c.text;
    }
    // The text is copied into a std::string so the null-terminated overload gets a terminator,
    // which a string_view does not promise.
    EXPECT_EQ(dt::parseTime(std::string(c.text).c_str(), time, format, c.flags),
              c.time.has_value());
    EXPECT_EQ(dt::parseTime(wideText.c_str(), time, format, c.flags), c.time.has_value());
}

// The TimeFormat fields are the precision, the AM/PM style, whether a blank followed the digits,
// and the field delimiter.
constexpr TimeFormat minuteColon{TimePrecision::Minute, dt::AmPm::None, false, ':'};
constexpr TimeFormat secondColon = TimeFormat::STD;
// Six digits with no delimiter.
constexpr TimeFormat compact{TimePrecision::Second, dt::AmPm::None, false, 0};

// A colon-delimited format carrying an AM/PM style and the blank flag.
constexpr TimeFormat marked(TimePrecision precision, dt::AmPm style, bool blank) {
    return TimeFormat{precision, style, blank, ':'};
}

INSTANTIATE_TEST_SUITE_P(
    DateParseCases, DateParseTimes,
    testing::Values(TimeCase{"14:05", 0, Time(14, 5, 0), minuteColon},
                    TimeCase{"14:05", rejectEndAfterMinutes, std::nullopt},
                    TimeCase{"14:05:09", 0, Time(14, 5, 9), secondColon},
                    TimeCase{"14:05:09", noSeconds, std::nullopt},
                    TimeCase{"14:05:09", rejectEndAfterMinutes, Time(14, 5, 9), secondColon},
                    TimeCase{"4:05", 0, Time(4, 5, 0), minuteColon},
                    TimeCase{"140509", 0, Time(14, 5, 9), compact},
                    TimeCase{"140509", noSeconds, std::nullopt},
                    TimeCase{"240000", 0, Time(24, 0, 0), compact},
                    TimeCase{"246000", 0, std::nullopt}, TimeCase{"1405091", 0, std::nullopt},
                    TimeCase{"14050", 0, std::nullopt}, TimeCase{"140509x", 0, std::nullopt},
                    TimeCase{"140509x", allowTrailing, Time(14, 5, 9), compact, 6},
                    TimeCase{"140509-0500", allowTrailing, Time(14, 5, 9), compact, 6},
                    TimeCase{"2:05 PM", 0, Time(14, 5, 0),
                             marked(TimePrecision::Minute, dt::AmPm::Upper, true)},
                    TimeCase{"12:00am", 0, Time(0, 0, 0),
                             marked(TimePrecision::Minute, dt::AmPm::Lower, false)},
                    TimeCase{"12:00:00P", 0, Time(12, 0, 0),
                             marked(TimePrecision::Second, dt::AmPm::UpperLetter, false)},
                    TimeCase{"11:59 p", 0, Time(23, 59, 0),
                             marked(TimePrecision::Minute, dt::AmPm::LowerLetter, true)},
                    TimeCase{"1:05 pM", 0, Time(13, 5, 0),
                             marked(TimePrecision::Minute, dt::AmPm::Lower, true)},
                    TimeCase{"13:00 PM", 0, std::nullopt}, TimeCase{"12:75 PM", 0, std::nullopt},
                    TimeCase{"2:05 PMx", 0, std::nullopt},
                    TimeCase{"2:05 PMx", allowTrailing, Time(14, 5, 0),
                             marked(TimePrecision::Minute, dt::AmPm::Upper, true), 7},
                    TimeCase{"12:30:00.123456", 0, Time(12, 30, 0), secondColon},
                    TimeCase{"12:30:00.5 pm", 0, Time(12, 30, 0),
                             marked(TimePrecision::Second, dt::AmPm::Lower, true)},
                    TimeCase{"12:30:00.1234567", 0, std::nullopt},
                    TimeCase{"12:30:00.", 0, std::nullopt}, TimeCase{"12:30 ", 0, std::nullopt},
                    TimeCase{"12:30 ", allowTrailing, Time(12, 30, 0), minuteColon, 5},
                    TimeCase{"12:30  ", allowTrailing, Time(12, 30, 0),
                             TimeFormat{TimePrecision::Minute, dt::AmPm::None, true, ':'}, 6},
                    TimeCase{"12:30x", 0, std::nullopt},
                    TimeCase{"12:30x", allowTrailing, Time(12, 30, 0), minuteColon, 5},
                    TimeCase{"24:00:00", 0, Time(24, 0, 0), secondColon},
                    TimeCase{"24:00:01", 0, std::nullopt}, TimeCase{"23:60", 0, std::nullopt},
                    TimeCase{"123:45", 0, std::nullopt}, TimeCase{"12:3", 0, std::nullopt},
                    TimeCase{"12:34:5", 0, std::nullopt}, TimeCase{"12.30", 0, std::nullopt},
                    TimeCase{"12:", 0, std::nullopt}, TimeCase{"", 0, std::nullopt},
                    TimeCase{":30", 0, std::nullopt}, TimeCase{"x", allowTrailing, std::nullopt}));

// Each text below is a prefix of a longer one, and the characters after the prefix must not affect
// the result.
TEST(DateParseTimeEnds, NoReaderLooksPastTheEnd) {
    // Views cut from longer texts: what follows the view must not change the result.
    Time time;
    TimeFormat format;
    const std::string_view full = "14:05:09 PM";
    EXPECT_TRUE(dt::parseTime(full.substr(0, 5), time, format, 0));
    EXPECT_EQ(time, Time(14, 5, 0));
    // "14:05:0" has a one-digit seconds field and is refused, even though '9' follows in memory.
    EXPECT_FALSE(dt::parseTime(full.substr(0, 7), time, format, 0));
    // Eight characters read as seconds with no marker, although " PM" lies just past the view.
    EXPECT_TRUE(dt::parseTime(full.substr(0, 8), time, format, 0));
    EXPECT_EQ(format.amPm, dt::AmPm::None);
    const std::string_view digits = "1405091";
    // Six digits read as a compact time even though a seventh digit follows the view.
    EXPECT_TRUE(dt::parseTime(digits.substr(0, 6), time, format, 0));
    EXPECT_EQ(time, Time(14, 5, 9));
}

// --- Stamps -----------------------------------------------------------------------------------

struct StampCase {
    std::string_view text;
    unsigned flags;
    std::optional<Stamp> stamp;
    // The character found between date and time, reported as a blank when there is no time.
    char separator = ' ';
    // Precision of the time part, or of the date when no time follows.
    TimePrecision precision = TimePrecision::Second;
    std::size_t stop = std::string_view::npos;
};

class DateParseStamps : public DateParseBase, public testing::WithParamInterface<StampCase> {};

// parseStamp over a list returns a pointer just past what it consumed, or nullptr on failure.
TEST_P(DateParseStamps, OverTheStdAndYmdLayouts) {
    const StampCase& c = GetParam();
    const std::vector<DateFormat> formats{DateFormat::STD, DateFormat::YMD};
    const ExactBuffer<char> narrow(c.text);
    const std::size_t stop = c.stop == std::string_view::npos ? c.text.size() : c.stop;

    Stamp stamp;
    DateTimeFormat format;
    const char* end = dt::parseStamp(narrow.view(), stamp, format, formats, c.flags);
    ASSERT_EQ(end != nullptr, c.stamp.has_value()) << c.text;
    if (c.stamp) {
        EXPECT_EQ(stamp, *c.stamp) << c.text;
        EXPECT_EQ(end - narrow.begin(), static_cast<std::ptrdiff_t>(stop)) << c.text;
        EXPECT_EQ(format.separator, c.separator) << c.text;
        EXPECT_EQ(format.timeFormat.precision, c.precision) << c.text;
        ASSERT_NE(format.dateFormat, nullptr);
        // The date layout must point into this vector, not at an equal layout stored elsewhere.
        EXPECT_TRUE(format.dateFormat == &formats[0] || format.dateFormat == &formats[1]);
    }
    const std::wstring wideText = wide(c.text);
    const ExactBuffer<wchar_t> wideExact{std::wstring_view(wideText)};
    const wchar_t* cursor = wideExact.begin();
    Stamp wideStamp;
    // The wide range form reports success as a bool and advances the cursor to the same stop as
    // the narrow form.
    ASSERT_EQ(dt::parseStamp(cursor, wideExact.end(), wideStamp, format, formats, c.flags),
              c.stamp.has_value());
    if (c.stamp) {
        EXPECT_EQ(wideStamp, *c.stamp);
        EXPECT_EQ(cursor - wideExact.begin(), static_cast<std::ptrdiff_t>(stop)) << c.text;
    }
    EXPECT_EQ(dt::parseStamp(std::wstring_view(wideText), wideStamp, format, formats, c.flags),
              c.stamp.has_value());
    EXPECT_EQ(dt::parseStamp(std::string(c.text).c_str(), stamp, format, formats, c.flags) !=
                  nullptr,
              c.stamp.has_value());
}

// Hour 24 rolls the date forward, including over a year end (2024-12-31T24:00 gives 2025-01-01
// 00:00). A month-only date cannot take a time. A date alone gives midnight with Day precision.
// 'T' and 't' are recorded as the separator. Trailing zone text needs allowTrailing and stops at
// 10 or 19. A blank after the date must start a time even with allowTrailing. A dotted date
// matches neither layout.
INSTANTIATE_TEST_SUITE_P(
    DateParseCases, DateParseStamps,
    testing::Values(
        StampCase{"2025-07-06 14:05:09", 0, Stamp(ymd(2025, 7, 6), Time(14, 5, 9))},
        StampCase{"2025-07-06T14:05", 0, Stamp(ymd(2025, 7, 6), Time(14, 5, 0)), 'T',
                  TimePrecision::Minute},
        StampCase{"2025-07-06t140509", 0, Stamp(ymd(2025, 7, 6), Time(14, 5, 9)), 't'},
        StampCase{"2025-07-06", 0, Stamp(ymd(2025, 7, 6), Time()), ' ', TimePrecision::Day},
        StampCase{"2025-07", 0, Stamp(ymd(2025, 7, 1), Time()), ' ', TimePrecision::Month},
        StampCase{"2025-07 14:05", 0, std::nullopt},
        StampCase{"20250706 14:05:09", 0, Stamp(ymd(2025, 7, 6), Time(14, 5, 9))},
        StampCase{"2025-07-06 24:00:00", 0, Stamp(ymd(2025, 7, 7), Time(0, 0, 0))},
        StampCase{"2024-12-31T24:00", 0, Stamp(ymd(2025, 1, 1), Time(0, 0, 0)), 'T',
                  TimePrecision::Minute},
        StampCase{"2025-07-06 2:05 PM", 0, Stamp(ymd(2025, 7, 6), Time(14, 5, 0)), ' ',
                  TimePrecision::Minute},
        StampCase{"2025-07-06Z", 0, std::nullopt},
        StampCase{"2025-07-06Z", allowTrailing, Stamp(ymd(2025, 7, 6), Time()), ' ',
                  TimePrecision::Day, 10},
        StampCase{"2025-07-06T14:05:09+02:00", 0, std::nullopt},
        StampCase{"2025-07-06T14:05:09+02:00", allowTrailing,
                  Stamp(ymd(2025, 7, 6), Time(14, 5, 9)), 'T', TimePrecision::Second, 19},
        StampCase{"2025-07-06 ", 0, std::nullopt},
        StampCase{"2025-07-06 x", allowTrailing, std::nullopt},
        StampCase{"2025-02-30 10:00", 0, std::nullopt},
        StampCase{"2025-07-06 25:00", 0, std::nullopt},
        StampCase{"06.07.2025 10:00", 0, std::nullopt}, StampCase{"", 0, std::nullopt}));

// The single-layout overload points the reported date layout at its own argument, here the static
// USSR layout.
TEST_F(DateParseBase, StampFormatPointsAtTheSingleLayout) {
    Stamp stamp;
    DateTimeFormat format;
    const char* end = dt::parseStamp("6.07.25 9:30", stamp, format, DateFormat::USSR);
    ASSERT_NE(end, nullptr);
    // The null-terminated form returns a pointer to the terminator when the whole string was read.
    EXPECT_EQ(*end, '\0');
    EXPECT_EQ(stamp, Stamp(ymd(2025, 7, 6), Time(9, 30, 0)));
    EXPECT_EQ(format.dateFormat, &DateFormat::USSR);
    EXPECT_EQ(format.yearFormat, YearFormat::TwoDigits);
    // Without a time, the wide call reports Day precision and the year width of this text.
    EXPECT_TRUE(dt::parseStamp(L"6.07.2025", stamp, format, DateFormat::USSR));
    EXPECT_EQ(format.yearFormat, YearFormat::FourDigits);
    EXPECT_EQ(format.timeFormat.precision, TimePrecision::Day);

    // Blanks after the time are passed over in search of an AM/PM marker.
    const std::string_view text = "2025-07-06 14:05 | more";
    // The time ends at 16; the blank at 16 is consumed while looking for a marker, so the result
    // is 17 and the blank flag is set.
    EXPECT_EQ(dt::parseStamp(text.data(), text.data() + text.size(), stamp, format, DateFormat::STD,
                             allowTrailing),
              text.data() + 17);
    EXPECT_EQ(format,
              (DateTimeFormat{&DateFormat::STD, YearFormat::FourDigits, ' ',
                              TimeFormat{TimePrecision::Minute, dt::AmPm::None, true, ':'}}));
}

// --- Offsets ----------------------------------------------------------------------------------

struct ZoneCase {
    std::string_view text;
    unsigned flags;
    // Offset in seconds east of UTC, or empty when the text must be refused.
    std::optional<int> offset;
};

class DateParseZones : public testing::TestWithParam<ZoneCase> {};

TEST_P(DateParseZones, Reads) {
    const ZoneCase& c = GetParam();
    const ExactBuffer<char> exact(c.text);
    // 12345 is a sentinel showing that a failed read leaves the output untouched.
    int offset = 12345;
    ASSERT_EQ(dt::parseTimezone(exact.begin(), exact.end(), offset, ':', c.flags),
              c.offset.has_value())
        << c.text;
    if (c.offset) {
        EXPECT_EQ(offset, *c.offset) << c.text;
    } else {
        EXPECT_EQ(offset, 12345) << c.text;
    }
    // The view form must agree with the range form on every case.
    EXPECT_EQ(dt::parseTimezone(exact.view(), offset, ':', c.flags), c.offset.has_value());
}

// "+0530" gives 5*3600 + 30*60 = 19800, and the sign is optional ("5:30"). Only upper-case "Z" is
// read. Hours and minutes need two digits each after a sign ("+053", "+5:3" and "+02" are
// refused). With allowTrailing a letter may follow, but a digit after the minutes is still
// refused. The last six cases refuse hours above 23 and minutes above 59.
INSTANTIATE_TEST_SUITE_P(
    DateParseCases, DateParseZones,
    testing::Values(ZoneCase{"+0530", 0, 19800}, ZoneCase{"-05:30", 0, -19800},
                    ZoneCase{"5:30", 0, 19800}, ZoneCase{"Z", 0, 0}, ZoneCase{"-0000", 0, 0},
                    ZoneCase{"+23:59", 0, 23 * 3600 + 59 * 60}, ZoneCase{"1200", 0, 43200},
                    ZoneCase{"Zx", 0, std::nullopt}, ZoneCase{"Zx", allowTrailing, 0},
                    ZoneCase{"z", 0, std::nullopt}, ZoneCase{"+053", 0, std::nullopt},
                    ZoneCase{"+5:3", 0, std::nullopt}, ZoneCase{"+02", 0, std::nullopt},
                    ZoneCase{"+", 0, std::nullopt}, ZoneCase{"", 0, std::nullopt},
                    ZoneCase{"+05:30x", 0, std::nullopt}, ZoneCase{"+05:30x", allowTrailing, 19800},
                    ZoneCase{"+05:301", allowTrailing, std::nullopt},
                    ZoneCase{"+05.30", 0, std::nullopt}, ZoneCase{"UTC", 0, std::nullopt},
                    // Out-of-range fields are refused, not wrapped.
                    ZoneCase{"+2400", 0, std::nullopt}, ZoneCase{"+24:00", 0, std::nullopt},
                    ZoneCase{"-9959", 0, std::nullopt}, ZoneCase{"+0560", 0, std::nullopt},
                    ZoneCase{"+1:60", 0, std::nullopt}, ZoneCase{"+00:99", 0, std::nullopt}));

// The caller's delimiter is the only one accepted between hours and minutes, so '.' takes "+05.30"
// and refuses "+05:30".
TEST(DateParseZoneDelimiter, DelimiterIsTheCallers) {
    int offset = 0;
    EXPECT_TRUE(dt::parseTimezone(std::string_view("+05.30"), offset, '.'));
    EXPECT_EQ(offset, 19800);
    EXPECT_FALSE(dt::parseTimezone(std::string_view("+05:30"), offset, '.'));
}

// --- Stamps with offsets ----------------------------------------------------------------------

struct StampTzCase {
    std::string_view text;
    // Empty when parseStampTz must fail on the text.
    std::optional<StampTz> stamp;
};

class DateParseStampTz : public DateParseBase, public testing::WithParamInterface<StampTzCase> {};

// Both the view and range forms must agree, and the reported layout is the STD object passed in.
TEST_P(DateParseStampTz, StdLayout) {
    const StampTzCase& c = GetParam();
    const ExactBuffer<char> exact(c.text);
    StampTz stamp;
    DateTimeFormat format;
    ASSERT_EQ(dt::parseStampTz(exact.view(), stamp, format, DateFormat::STD), c.stamp.has_value())
        << c.text;
    if (c.stamp) {
        EXPECT_EQ(stamp, *c.stamp) << c.text;
        EXPECT_EQ(format.dateFormat, &DateFormat::STD);
    }
    EXPECT_EQ(dt::parseStampTz(exact.begin(), exact.end(), stamp, format, DateFormat::STD),
              c.stamp.has_value());
}

// Builds an expected stamp with an offset in seconds.
StampTz tz(Date date, Time time, int offset) {
    return StampTz(Stamp(date, time), offset);
}

// The offset may follow the time directly, after a blank, or follow the date alone. A compact
// six-digit time keeps the offset that follows it: "-0500" gives -18000. Refused are a missing
// offset, "UTC", +24:00, text after the offset, a date with an invalid month, and a bare "Z".
INSTANTIATE_TEST_SUITE_P(
    DateParseCases, DateParseStampTz,
    testing::Values(
        StampTzCase{"2025-07-06 14:05:09Z", tz(ymd(2025, 7, 6), Time(14, 5, 9), 0)},
        StampTzCase{"2025-07-06T14:05:09+02:00", tz(ymd(2025, 7, 6), Time(14, 5, 9), 7200)},
        StampTzCase{"2025-07-06 14:05:09 +0200", tz(ymd(2025, 7, 6), Time(14, 5, 9), 7200)},
        StampTzCase{"2025-07-06T14:05-05:30", tz(ymd(2025, 7, 6), Time(14, 5, 0), -19800)},
        StampTzCase{"2025-07-06Z", tz(ymd(2025, 7, 6), Time(), 0)},
        // A blank after the date announces a time.
        StampTzCase{"2025-07-06 -01:00", std::nullopt},
        StampTzCase{"2025-07-06-01:00", tz(ymd(2025, 7, 6), Time(), -3600)},
        // Six-digit times keep the offset that follows them.
        StampTzCase{"2025-01-01T140509-0500", tz(ymd(2025, 1, 1), Time(14, 5, 9), -18000)},
        StampTzCase{"2025-01-01T140509Z", tz(ymd(2025, 1, 1), Time(14, 5, 9), 0)},
        StampTzCase{"2025-01-01 140509 +01:00", tz(ymd(2025, 1, 1), Time(14, 5, 9), 3600)},
        StampTzCase{"2025-07-06 14:05:09", std::nullopt},
        StampTzCase{"2025-07-06 14:05:09 UTC", std::nullopt},
        StampTzCase{"2025-07-06T14:05:09+24:00", std::nullopt},
        StampTzCase{"2025-07-06T14:05:09+02:00x", std::nullopt},
        StampTzCase{"2025-07-06T140509", std::nullopt}, StampTzCase{"2025-13-06Z", std::nullopt},
        StampTzCase{"Z", std::nullopt}));

// When the offset fails, the call returns false but the date and time are already stored, and the
// offset reads 0.
TEST_F(DateParseBase, StampTzFillsTheStampWhenTheOffsetFails) {
    StampTz stamp;
    DateTimeFormat format;
    EXPECT_FALSE(dt::parseStampTz(std::string_view("2025-07-06 14:05:09 UTC"), stamp, format,
                                  DateFormat::STD));
    // The cast compares only the Stamp part of the result.
    EXPECT_EQ(static_cast<const Stamp&>(stamp), Stamp(ymd(2025, 7, 6), Time(14, 5, 9)));
    EXPECT_EQ(stamp.offset, 0);
    // The caller's flags apply to the offset.
    EXPECT_TRUE(dt::parseStampTz(std::string_view("2025-07-06T14:05:09+02:00 rest"), stamp, format,
                                 DateFormat::STD, allowTrailing));
    EXPECT_EQ(stamp.offset, 7200);
}

// parseStampInterval cuts the text at the separator and reads each half as a stamp with an offset,
// returning the two as a pair.
TEST_F(DateParseBase, StampIntervals) {
    const auto [first, second] =
        dt::parseStampInterval("2025-07-06T00:00:00Z/2025-07-07 12:30:00 +02:00", "/");
    EXPECT_EQ(first, tz(ymd(2025, 7, 6), Time(), 0));
    EXPECT_EQ(second, tz(ymd(2025, 7, 7), Time(12, 30, 0), 7200));

    // A half without an offset keeps its stamp with offset 0; a half that is not a stamp is zero.
    const auto [plain, bad] = dt::parseStampInterval("2025-07-06 10:00--nonsense", "--");
    EXPECT_EQ(plain, tz(ymd(2025, 7, 6), Time(10, 0, 0), 0));
    EXPECT_EQ(bad, StampTz{});

    // With no separator in the text, both halves come back as default stamps.
    const auto [none1, none2] = dt::parseStampInterval("2025-07-06T00:00:00Z", "/");
    EXPECT_EQ(none1, StampTz{});
    EXPECT_EQ(none2, StampTz{});

    // An empty separator is found at the start.
    const auto [empty, whole] = dt::parseStampInterval("2025-07-06Z", "");
    EXPECT_EQ(empty, StampTz{});
    EXPECT_EQ(whole, tz(ymd(2025, 7, 6), Time(), 0));
}

} // namespace
