/*
 * Checks the dt writers for dates, times, stamps and zone offsets, and reads much of the written
 * text back through the parsers in u_DateParser.h. Each writer is tested in narrow and wide form,
 * with the wide result compared against dt_test::wide of the narrow expectation. Parameterised
 * tables pin single outputs. The read-back tests walk every day of 2024, every 59th second of a
 * day, about a hundred Unix instants and offsets every 15 minutes, and require each parse to
 * return both the value and the format. The last groups cover number look-alike formats, stream
 * output, AM/PM detection, and the current local time under a fixed clock and zone.
 */
#include "common/date_format.h"
#include "common/tests/date_test_support.h"
#include "common/u_DateParser.h"

#include <QLocale>
#include <QString>
#include <climits>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <string_view>

namespace {

using dt::AmPm;
using dt::Date;
using dt::DateFormat;
using dt::DateNumberMeaning;
using dt::DateTimeFormat;
using dt::Stamp;
using dt::StampTz;
using dt::Time;
using dt::TimeFormat;
using dt::TimePrecision;
using dt::YearFormat;
using dt::ymd;
using dt_test::wide;

// --- Dates ------------------------------------------------------------------------------------

struct DateTextCase {
    // One date row: the date, the layout, how the year width is chosen, the precision, and the
    // expected text.
    Date date;
    DateFormat format;
    YearFormat yearFormat;
    TimePrecision precision;
    std::string_view text;
};

class DateFormatDates : public testing::TestWithParam<DateTextCase> {};

TEST_P(DateFormatDates, NarrowAndWide) {
    const DateTextCase& c = GetParam();
    EXPECT_EQ(dt::dateToString(c.date, c.format, c.yearFormat, c.precision), c.text);
    EXPECT_EQ(dt::dateToWstring(c.date, c.format, c.yearFormat, c.precision), wide(c.text));
}

// 6 July 2025 is a Sunday, the last day of ISO week 27, so week text gives it the day suffix 7. 7
// July, a Monday, is written without a suffix as week 28. Week text ignores the layout, so USA
// also gives "2025-w01-5".
constexpr Date july6 = ymd(2025, 7, 6);
constexpr auto AsLayout = YearFormat::AsLayout;

// Precision trims the date. Year writes only the year, Quarter the year and q1 to q4, Month the
// year and month, and Week the ISO week with days 1 for Monday to 7 for Sunday. Minute, Second and
// an unknown value write the whole day. Year 987 is padded to four digits in quarter text but not
// when written alone.
INSTANTIATE_TEST_SUITE_P(
    DateFormatPrecisions, DateFormatDates,
    testing::Values(
        DateTextCase{july6, DateFormat::STD, AsLayout, TimePrecision::Year, "2025"},
        DateTextCase{july6, DateFormat::STD, AsLayout, TimePrecision::Quarter, "2025-q3"},
        DateTextCase{july6, DateFormat::STD, AsLayout, TimePrecision::Month, "2025-07"},
        DateTextCase{july6, DateFormat::STD, AsLayout, TimePrecision::Week, "2025-w27-7"},
        DateTextCase{july6, DateFormat::STD, AsLayout, TimePrecision::Day, "2025-07-06"},
        DateTextCase{july6, DateFormat::STD, AsLayout, TimePrecision::Minute, "2025-07-06"},
        DateTextCase{july6, DateFormat::STD, AsLayout, TimePrecision::Second, "2025-07-06"},
        DateTextCase{july6, DateFormat::STD, AsLayout, static_cast<TimePrecision>(99),
                     "2025-07-06"},
        DateTextCase{ymd(2025, 7, 7), DateFormat::STD, AsLayout, TimePrecision::Week, "2025-w28"},
        DateTextCase{ymd(2021, 1, 1), DateFormat::STD, AsLayout, TimePrecision::Week, "2020-w53-5"},
        DateTextCase{ymd(2025, 1, 3), DateFormat::USA, AsLayout, TimePrecision::Week, "2025-w01-5"},
        DateTextCase{ymd(2025, 1, 31), DateFormat::STD, AsLayout, TimePrecision::Quarter,
                     "2025-q1"},
        DateTextCase{ymd(2025, 12, 1), DateFormat::STD, AsLayout, TimePrecision::Quarter,
                     "2025-q4"},
        DateTextCase{ymd(987, 4, 1), DateFormat::STD, AsLayout, TimePrecision::Quarter, "0987-q2"},
        DateTextCase{ymd(987, 4, 1), DateFormat::STD, AsLayout, TimePrecision::Year, "987"}));

// USA writes month and day without leading zeros, USSR pads only the month, YMD runs the fields
// together, and UNDER joins them with underscores. USA_Y2 writes two year digits unless FourDigits
// overrides it, and 2005 keeps its zero as 05. The zero date writes every field as zeros.
INSTANTIATE_TEST_SUITE_P(
    DateFormatLayouts, DateFormatDates,
    testing::Values(
        DateTextCase{july6, DateFormat::USA, AsLayout, TimePrecision::Day, "7/6/2025"},
        DateTextCase{july6, DateFormat::USSR, AsLayout, TimePrecision::Day, "6.07.2025"},
        DateTextCase{july6, DateFormat::YMD, AsLayout, TimePrecision::Day, "20250706"},
        DateTextCase{july6, DateFormat::UNDER, AsLayout, TimePrecision::Day, "2025_07_06"},
        DateTextCase{july6, DateFormat::USA, AsLayout, TimePrecision::Month, "7/2025"},
        DateTextCase{july6, DateFormat::USSR, AsLayout, TimePrecision::Month, "07.2025"},
        DateTextCase{july6, DateFormat::YMD, AsLayout, TimePrecision::Month, "202507"},
        DateTextCase{july6, DateFormat::USA_Y2, YearFormat::FourDigits, TimePrecision::Day,
                     "7/6/2025"},
        DateTextCase{july6, DateFormat::USA_Y2, AsLayout, TimePrecision::Day, "7/6/25"},
        DateTextCase{july6, DateFormat::USA_Y2, YearFormat::TwoDigits, TimePrecision::Day,
                     "7/6/25"},
        DateTextCase{ymd(2005, 7, 6), DateFormat::USA_Y2, AsLayout, TimePrecision::Day, "7/6/05"},
        // A four-digit field written with two digits keeps its width.
        DateTextCase{july6, DateFormat::STD, YearFormat::TwoDigits, TimePrecision::Day,
                     "0025-07-06"},
        DateTextCase{ymd(2025, 12, 31), DateFormat::USA, AsLayout, TimePrecision::Day,
                     "12/31/2025"},
        DateTextCase{Date::ZERO, DateFormat::STD, AsLayout, TimePrecision::Day, "0000-00-00"}));

TEST(DateFormatDateText, FromALayoutText) {
    // A layout can also be given as text of d, m and y letters. A text without a year field, or
    // one written in capitals, gives the marker #FORMAT?# instead of a date.
    EXPECT_EQ(dt::dateToString(july6, "dd.mm.yyyy", AsLayout, TimePrecision::Day), "06.07.2025");
    EXPECT_EQ(dt::dateToWstring(july6, "d/m/yy", AsLayout, TimePrecision::Day), L"6/7/25");
    EXPECT_EQ(dt::dateToString(july6, "dd.mm", AsLayout, TimePrecision::Day), "#FORMAT?#");
    EXPECT_EQ(dt::dateToWstring(july6, "DD.MM.YYYY", AsLayout, TimePrecision::Day), L"#FORMAT?#");
}

TEST(DateFormatDateText, NonAsciiDelimiterIsWidenedAsLatin1) {
    // The delimiter byte 0xB7 is widened as a Latin-1 unit, giving U+00B7 in the wide text.
    const DateFormat dotted{
        '\xB7', {DateNumberMeaning::dd, DateNumberMeaning::mm, DateNumberMeaning::yyyy}};
    EXPECT_EQ(dt::dateToWstring(july6, dotted, AsLayout, TimePrecision::Day),
              L"06\u00B707\u00B72025");
}

TEST(DateFormatDateText, WrittenDatesReadBack) {
    // Every day of 2024 in every fixed layout.
    const DateFormat layouts[] = {DateFormat::STD, DateFormat::UNDER, DateFormat::USA,
                                  DateFormat::USSR, DateFormat::YMD};
    for (Date date = ymd(2024, 1, 1); date.year == 2024; ++date) {
        for (const DateFormat& layout : layouts) {
            // Each text is parsed with the layout that wrote it and must give back the same date,
            // for all 366 days and all five layouts.
            const std::string text = dt::dateToString(date, layout, AsLayout, TimePrecision::Day);
            Date back;
            YearFormat yearFormat = AsLayout;
            TimePrecision precision = TimePrecision::Year;
            ASSERT_TRUE(dt::parseDate(text, layout, back, yearFormat, precision)) << text;
            ASSERT_EQ(back, date) << text;
        }
    }
}

// --- Times ------------------------------------------------------------------------------------

struct TimeTextCase {
    // One time row: the time, the format, and the expected text.
    Time time;
    TimeFormat format;
    std::string_view text;
};

class DateFormatTimes : public testing::TestWithParam<TimeTextCase> {};

TEST_P(DateFormatTimes, NarrowAndWide) {
    const TimeTextCase& c = GetParam();
    EXPECT_EQ(dt::timeToString(c.time, c.format), c.text);
    EXPECT_EQ(dt::timeToWstring(c.time, c.format), wide(c.text));
}

// Builds a TimeFormat from a precision, an AM/PM style, whether a blank goes before the marker,
// and a delimiter, where 0 means none.
constexpr TimeFormat fmt(TimePrecision precision, AmPm style, bool blank, char delimiter) {
    return TimeFormat{precision, style, blank, delimiter};
}

constexpr auto Minute = TimePrecision::Minute;
constexpr auto Second = TimePrecision::Second;

// In 24-hour output the hour has two digits. With an AM/PM style it runs 1 to 12 without padding,
// midnight being 12 AM and noon 12 PM, and the letter styles write a single letter.
INSTANTIATE_TEST_SUITE_P(
    DateFormatCases, DateFormatTimes,
    testing::Values(
        TimeTextCase{Time(14, 5, 9), TimeFormat::STD, "14:05:09"},
        TimeTextCase{Time(4, 5, 9), TimeFormat::STD, "04:05:09"},
        TimeTextCase{Time(14, 5, 9), fmt(Minute, AmPm::Upper, true, ':'), "2:05 PM"},
        TimeTextCase{Time(0, 30, 0), fmt(Minute, AmPm::Lower, false, ':'), "12:30am"},
        TimeTextCase{Time(14, 5, 9), fmt(Second, AmPm::None, false, 0), "140509"},
        TimeTextCase{Time(14, 5, 9), fmt(Minute, AmPm::None, false, 0), "1405"},
        TimeTextCase{Time(14, 5, 9), fmt(Minute, AmPm::None, false, '.'), "14.05"},
        TimeTextCase{Time(12, 0, 0), fmt(Second, AmPm::UpperLetter, false, ':'), "12:00:00P"},
        TimeTextCase{Time(0, 0, 0), fmt(Second, AmPm::UpperLetter, false, ':'), "12:00:00A"},
        TimeTextCase{Time(13, 5, 0), fmt(Minute, AmPm::LowerLetter, true, ':'), "1:05 p"},
        TimeTextCase{Time(11, 59, 59), fmt(Second, AmPm::Upper, false, 0), "115959AM"},
        TimeTextCase{Time(23, 0, 0), fmt(Minute, AmPm::Lower, true, ':'), "11:00 pm"},
        // A style without a marker still writes the blank.
        TimeTextCase{Time(14, 5, 0), fmt(Minute, static_cast<AmPm>(5), true, ':'), "2:05 "},
        // Every precision but Minute writes seconds.
        TimeTextCase{Time(14, 5, 9), fmt(TimePrecision::Day, AmPm::None, false, ':'), "14:05:09"}));

TEST(DateFormatTimeText, WrittenTimesReadBack) {
    const TimeFormat formats[] = {TimeFormat::STD, fmt(Minute, AmPm::Upper, true, ':'),
                                  fmt(Second, AmPm::LowerLetter, false, ':'),
                                  fmt(Second, AmPm::None, false, 0),
                                  fmt(Minute, AmPm::None, false, ':')};
    // A step of 59 seconds visits 1465 times across the day. parseTime must also recover the exact
    // format, and a Minute format reads back with its seconds zeroed.
    for (int secs = 0; secs < 86400; secs += 59) {
        const Time time = Time::fromSecs(secs);
        for (const TimeFormat& format : formats) {
            const std::string text = dt::timeToString(time, format);
            Time back;
            TimeFormat read;
            ASSERT_TRUE(dt::parseTime(text, back, read)) << text;
            const Time expected =
                format.precision == Minute ? Time(time.hour, time.minute, 0) : time;
            ASSERT_EQ(back, expected) << text;
            ASSERT_EQ(read, format) << text;
        }
    }
}

// --- Stamps -----------------------------------------------------------------------------------

TEST(DateFormatStamps, EveryPrecision) {
    const Stamp stamp(july6, Time(14, 5, 9));
    // The precision set on the time format decides the whole stamp text. Up to Day only the date
    // is written, matching the date tables, while Minute and Second add the time after a blank.
    const std::pair<TimePrecision, std::string_view> rows[] = {
        {TimePrecision::Year, "2025"},
        {TimePrecision::Quarter, "2025-q3"},
        {TimePrecision::Month, "2025-07"},
        {TimePrecision::Week, "2025-w27-7"},
        {TimePrecision::Day, "2025-07-06"},
        {TimePrecision::Minute, "2025-07-06 14:05"},
        {TimePrecision::Second, "2025-07-06 14:05:09"},
    };
    for (const auto& [precision, text] : rows) {
        DateTimeFormat format = DateTimeFormat::STD;
        format.timeFormat.precision = precision;
        EXPECT_EQ(dt::stampToString(stamp, format), text) << enumName(precision);
        EXPECT_EQ(dt::stampToWstring(stamp, format), wide(text)) << enumName(precision);
    }
}

TEST(DateFormatStamps, FixedFormats) {
    const Stamp stamp(july6, Time(14, 5, 9));
    // STD_T puts a T between date and time. The filename-compatible form also changes the time
    // delimiter to a dot.
    EXPECT_EQ(dt::stampToString(stamp, DateTimeFormat::STD), "2025-07-06 14:05:09");
    EXPECT_EQ(dt::stampToString(stamp, DateTimeFormat::STD_T), "2025-07-06T14:05:09");
    EXPECT_EQ(dt::stampToWstring(stamp, DateTimeFormat::FILENAME_COMPATIBLE_STD_T),
              L"2025-07-06T14.05.09");
    // The fields are the date layout pointer, the year format, the separator between date and
    // time, and the time format.
    const DateTimeFormat usa{&DateFormat::USA_Y2, AsLayout, ' ',
                             fmt(Minute, AmPm::Upper, true, ':')};
    EXPECT_EQ(dt::stampToString(stamp, usa), "7/6/25 2:05 PM");
    // Without a layout the STD one is used rather than reading through a null pointer.
    DateTimeFormat noLayout = DateTimeFormat::STD;
    noLayout.dateFormat = nullptr;
    EXPECT_EQ(dt::stampToString(stamp, noLayout), "2025-07-06 14:05:09");
}

TEST(DateFormatStamps, WrittenStampsReadBack) {
    // About a hundred instants 987654 seconds apart. parseStamp returns non-null only for
    // colon-delimited time, so the filename-compatible text must be refused, and the other two
    // must give back both the stamp and its format.
    for (long long secs = 1'700'000'000; secs < 1'800'000'000; secs += 987'654) {
        const Stamp stamp = Stamp::fromUnixTime(secs);
        for (const DateTimeFormat& format : {DateTimeFormat::STD, DateTimeFormat::STD_T,
                                             DateTimeFormat::FILENAME_COMPATIBLE_STD_T}) {
            const std::string text = dt::stampToString(stamp, format);
            Stamp back;
            DateTimeFormat read;
            const bool plainColon = format.timeFormat.delimiter == ':';
            ASSERT_EQ(dt::parseStamp(text, back, read, DateFormat::STD) != nullptr, plainColon)
                << text;
            if (plainColon) {
                ASSERT_EQ(back, stamp) << text;
                ASSERT_EQ(read, format) << text;
            }
        }
    }
}

struct ZoneTextCase {
    int offset;
    std::string_view text;
};

class DateFormatZones : public testing::TestWithParam<ZoneTextCase> {};

TEST_P(DateFormatZones, Offset) {
    EXPECT_EQ(dt::timezoneToString(GetParam().offset, ':'), GetParam().text);
}

// Offsets are seconds, written as sign, hours and minutes; leftover seconds are dropped, so ±59
// gives zero minutes but keeps the sign. Hours wrap at 24, so 25 hours is +01:00. INT_MIN is
// 596523 hours and 14 minutes, and since 596523 mod 24 is 3 it becomes −03:14.
INSTANTIATE_TEST_SUITE_P(DateFormatCases, DateFormatZones,
                         testing::Values(ZoneTextCase{0, "+00:00"}, ZoneTextCase{19800, "+05:30"},
                                         ZoneTextCase{-12600, "-03:30"},
                                         ZoneTextCase{3600 * 25, "+01:00"},
                                         ZoneTextCase{59, "+00:00"}, ZoneTextCase{-59, "-00:00"},
                                         ZoneTextCase{-(23 * 3600 + 59 * 60), "-23:59"},
                                         ZoneTextCase{INT_MIN, "-03:14"}));

TEST(DateFormatZoneText, DelimiterAndStamp) {
    // The delimiter argument sits between hours and minutes, and 0 writes none. stampTzToString
    // appends that offset text to the stamp text.
    EXPECT_EQ(dt::timezoneToString(19800, '.'), "+05.30");
    EXPECT_EQ(dt::timezoneToString(19800, 0), "+0530");
    const StampTz stamp(Stamp(july6, Time(14, 5, 9)), 7200);
    EXPECT_EQ(dt::stampTzToString(stamp, DateTimeFormat::STD), "2025-07-06 14:05:09+02:00");
    EXPECT_EQ(dt::stampTzToString(StampTz(stamp, -19800), DateTimeFormat::STD_T),
              "2025-07-06T14:05:09-05:30");
}

TEST(DateFormatZoneText, OffsetsReadBack) {
    for (int offset = -(23 * 3600 + 59 * 60); offset <= 23 * 3600 + 59 * 60; offset += 15 * 60) {
        // back starts at 1, so a parse that returned true without writing would still fail.
        // Offsets step by 15 minutes from −23:59 up to +23:59.
        int back = 1;
        ASSERT_TRUE(dt::parseTimezone(dt::timezoneToString(offset, ':'), back, ':'));
        ASSERT_EQ(back, offset);
    }
}

TEST(DateFormatZoneText, DisplayNames) {
    // Names start with UTC and show hours unpadded, minutes when minutes or seconds are not zero,
    // seconds only when not zero, and U+2212 as the minus sign. INT_MIN is 2147483648 seconds, or
    // 596523 hours 14 minutes 8 seconds, and it is written without wrapping.
    EXPECT_EQ(dt::timezoneName(0), L"UTC");
    EXPECT_EQ(dt::timezoneName(3600), L"UTC+1");
    EXPECT_EQ(dt::timezoneName(-3600), L"UTC\u22121");
    EXPECT_EQ(dt::timezoneName(7200), L"UTC+2");
    EXPECT_EQ(dt::timezoneName(-19800), L"UTC\u22125:30");
    EXPECT_EQ(dt::timezoneName(20700), L"UTC+5:45");
    EXPECT_EQ(dt::timezoneName(30), L"UTC+0:00:30");
    EXPECT_EQ(dt::timezoneName(-(12 * 3600 + 5 * 60 + 7)), L"UTC\u221212:05:07");
    EXPECT_EQ(dt::timezoneName(INT_MIN), L"UTC\u2212596523:14:08");
}

// --- Number look-alikes -----------------------------------------------------------------------

TEST(DateFormatLookAlikes, StampFormats) {
    // The first three checks expect doesCoincideWithFloat to flag a bare year and, at Month
    // precision, the USSR and comma layouts, whose month and year are split by a dot or a comma.
    // STD and YMD at Month, and Day and Quarter precision with any of the four layouts, are not
    // flagged.
    const auto with = [](TimePrecision precision, const DateFormat& layout) {
        DateTimeFormat format = DateTimeFormat::STD;
        format.dateFormat = &layout;
        format.timeFormat.precision = precision;
        return format.doesCoincideWithFloat();
    };
    const DateFormat comma{',',
                           {DateNumberMeaning::mm, DateNumberMeaning::dd, DateNumberMeaning::yyyy}};
    EXPECT_TRUE(with(TimePrecision::Year, DateFormat::STD));
    EXPECT_TRUE(with(TimePrecision::Month, DateFormat::USSR));
    EXPECT_TRUE(with(TimePrecision::Month, comma));
    EXPECT_FALSE(with(TimePrecision::Month, DateFormat::STD));
    EXPECT_FALSE(with(TimePrecision::Month, DateFormat::YMD));
    for (const DateFormat& layout : {DateFormat::STD, DateFormat::USSR, DateFormat::YMD, comma}) {
        EXPECT_FALSE(with(TimePrecision::Day, layout));
        EXPECT_FALSE(with(TimePrecision::Quarter, layout));
    }
}

TEST(DateFormatLookAlikes, TimeFormats) {
    // Only a time with no delimiter and no marker, written as bare digits like 140509, is flagged.
    // Adding a marker, or using the STD colons, clears the flag.
    EXPECT_TRUE(fmt(Second, AmPm::None, false, 0).doesCoincideWithFloat());
    EXPECT_FALSE(TimeFormat::STD.doesCoincideWithFloat());
    EXPECT_FALSE(fmt(Second, AmPm::Upper, false, 0).doesCoincideWithFloat());
}

// --- Streams and display ----------------------------------------------------------------------

TEST(DateFormatStreams, Output) {
    std::ostringstream out;
    // A Date streams in STD form, and a DateFormat streams as its layout text of d, m and y
    // letters.
    out << july6 << '|' << DateFormat::STD << '|' << DateFormat::USA << '|' << DateFormat::YMD;
    EXPECT_EQ(out.str(), "2025-07-06|yyyy-mm-dd|m/d/yyyy|yyyymmdd");

    dt::SplitDate split;
    // splitDate breaks the text into three numbers plus the delimiter, which is printed in
    // brackets. Without a delimiter, "20250706" is split into 20, 25 and 7.
    ASSERT_TRUE(dt::splitDate("2025-07-06", split));
    std::ostringstream splitOut;
    splitOut << split;
    EXPECT_EQ(splitOut.str(), "2025,7,6 [-]");
    ASSERT_TRUE(dt::splitDate("20250706", split));
    std::ostringstream compactOut;
    compactOut << split;
    EXPECT_EQ(compactOut.str(), "20,25,7 []");
}

TEST(DateFormatDisplay, AmPmFormatTexts) {
    // The check looks for an AM/PM marker in a Qt time-format text, either upper-case AP or
    // lower-case a.
    EXPECT_TRUE(dt::isDisplayAmPmTimeFormat(QStringLiteral("h:mm:ss AP")));
    EXPECT_TRUE(dt::isDisplayAmPmTimeFormat(QStringLiteral("h:mm a")));
    EXPECT_FALSE(dt::isDisplayAmPmTimeFormat(QStringLiteral("HH:mm:ss")));
}

TEST(DateFormatDisplay, CurrentLocalTime) {
    const dt_test::ScopedTz zone("Asia/Kolkata");
    // The clock is frozen at 08:35:09.700 UTC, and Kolkata is at +5:30. The text starts with a
    // blank, dots the time and drops the milliseconds. A 12-hour system format gives an unpadded
    // hour.
    const dt_test::FixedClock clock(
        dt_test::utcInstant(Stamp(july6, Time(8, 35, 9)), std::chrono::milliseconds(700)));
    const bool twelveHour =
        dt::isDisplayAmPmTimeFormat(QLocale::system().timeFormat(QLocale::LongFormat));
    // 14:05:09 in Kolkata.
    const std::wstring text = dt::currentLocalTime();
    // In 12-hour mode only the first 19 units are compared, which leaves out whatever the marker
    // text after the time is.
    if (twelveHour) {
        EXPECT_EQ(text.substr(0, 19), L" 2025-07-06 2.05.09");
    } else {
        EXPECT_EQ(text, L" 2025-07-06 14.05.09");
    }
}

} // namespace
