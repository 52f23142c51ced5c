/*
 * Checks the dt calendar helpers against hand-worked dates, against serial day numbers and against
 * Qt. Most groups are parameterised gtest suites: a case struct holds the inputs and the expected
 * result, a TEST_P body makes the call, and INSTANTIATE_TEST_SUITE_P lists the rows. The zone
 * tests install America/New_York through dt_test::ScopedTz for the test's scope. The locale test
 * writes the user locale through win::setUserLocale before each read of dt::firstDayOfWeek.
 * Several cases build out-of-range dates on purpose, such as month 13 or day 0, to pin down how
 * each helper treats them.
 */
#include "common/calendar.h"
#include "common/calendar_qt.h"
#include "common/tests/date_test_support.h"
#include "platform/win/user_locale.h"

#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

using dt::Date;
using dt::Stamp;
using dt::StampTz;
using dt::Time;
using dt::TimePrecision;
using dt::WeekDate;
using dt::ymd;

// --- Day of year and schedule days ------------------------------------------------------------

TEST(CalendarDays, DayOfYear) {
    // dayOfYear1 counts from 1. 2024 is a leap year, so 31 December is day 366 and 1 March is 31 +
    // 29 + 1 = 61.
    EXPECT_EQ(ymd(2024, 1, 1).dayOfYear1(), 1);
    EXPECT_EQ(ymd(2024, 12, 31).dayOfYear1(), 366);
    EXPECT_EQ(ymd(2023, 12, 31).dayOfYear1(), 365);
    EXPECT_EQ(ymd(2024, 3, 1).dayOfYear1(), 61);
    EXPECT_EQ(ymd(2023, 3, 1).dayOfYear1(), 60);
    // A date that does not exist, such as 29 February of a common year, gives 0 rather than a
    // position, and so does the zero date.
    EXPECT_EQ(ymd(2023, 2, 29).dayOfYear1(), 0);
    EXPECT_EQ(Date::ZERO.dayOfYear1(), 0);
    // Against the serial numbers for every day of a leap and a common year.
    for (const int year : {2023, 2024}) {
        // The serial number of 1 January is the base, so day n of the year must equal serial minus
        // base plus 1. ++d walks one day at a time until the year changes.
        const int first = ymd(year, 1, 1).toInt();
        for (Date d = ymd(year, 1, 1); d.year == year; ++d) {
            ASSERT_EQ(d.dayOfYear1(), d.toInt() - first + 1);
        }
    }
}

// One row for isDayOr1: the date to test, the day of month asked for, and the expected answer.
struct DayOr1Case {
    Date date;
    int day;
    bool expected;
};

class CalendarDayOr1 : public testing::TestWithParam<DayOr1Case> {};

TEST_P(CalendarDayOr1, FallsOnTheFirstAfterAShortMonth) {
    // isDayOr1(day) holds when the date's day is day. It also holds when the date is the 1st and
    // the previous month has fewer than day days, so a day-31 schedule falls on 1 May after a
    // 30-day April.
    EXPECT_EQ(GetParam().date.isDayOr1(GetParam().day), GetParam().expected);
}

// Month 13 counts as following a 31-day December, so its 1st does not stand in for day 31. Month
// 14 follows a month counted as 0 days, so its 1st matches any day. Month 0 gives false.
INSTANTIATE_TEST_SUITE_P(
    CalendarCases, CalendarDayOr1,
    testing::Values(DayOr1Case{ymd(2025, 5, 1), 31, true},  // April has 30 days
                    DayOr1Case{ymd(2025, 4, 1), 31, false}, // March has 31
                    DayOr1Case{ymd(2023, 3, 1), 29, true},  // February 2023 has 28
                    DayOr1Case{ymd(2024, 3, 1), 29, false}, // February 2024 has 29
                    DayOr1Case{ymd(2024, 3, 1), 30, true},
                    DayOr1Case{ymd(2024, 1, 1), 31, false}, // before January: 31 days
                    DayOr1Case{ymd(2024, 1, 31), 31, true}, DayOr1Case{ymd(2024, 1, 2), 31, false},
                    DayOr1Case{ymd(2024, 13, 1), 31, false}, // December before it
                    DayOr1Case{ymd(2024, 14, 1), 1, true},
                    DayOr1Case{ymd(2024, 14, 1), 5, true}, // counts 0 days
                    DayOr1Case{ymd(2024, 0, 1), 31, false}));

// --- Month steps ------------------------------------------------------------------------------

enum class Step { Mechanical, Max, First, SubtractFirst };

// One month-step row: which Date method to call, the start date, the signed count passed to it,
// and the date it must leave behind.
struct MonthCase {
    Step step;
    Date from;
    int months;
    Date to;
};

class CalendarMonths : public testing::TestWithParam<MonthCase> {};

// Each row runs one of four mutating methods on a copy of from, and Step picks which one.
TEST_P(CalendarMonths, Step) {
    const MonthCase& c = GetParam();
    Date date = c.from;
    switch (c.step) {
    case Step::Mechanical:
        date.addMonthsMechanical(c.months);
        break;
    case Step::Max:
        date.addMonthsMax(c.months);
        break;
    case Step::First:
        date.addMonths1(c.months);
        break;
    case Step::SubtractFirst:
        date.subtractMonths1(c.months);
        break;
    }
    EXPECT_EQ(date, c.to);
}

// The three adding modes differ only at a month's end. From 31 January 2024 plus one, Max clamps
// to 29 February, First rolls over to 1 March, and Mechanical leaves the impossible 31 February. A
// day of 0 is raised to the 1st by Max and First but kept by Mechanical. subtractMonths1 by 1 from
// 31 March 2023 reaches 31 February, which rolls to 1 March.
INSTANTIATE_TEST_SUITE_P(
    CalendarCases, CalendarMonths,
    testing::Values(MonthCase{Step::Max, ymd(2024, 1, 31), 1, ymd(2024, 2, 29)},
                    MonthCase{Step::First, ymd(2024, 1, 31), 1, ymd(2024, 3, 1)},
                    MonthCase{Step::Mechanical, ymd(2024, 1, 31), 1, ymd(2024, 2, 31)},
                    MonthCase{Step::Max, ymd(2024, 3, 15), -13, ymd(2023, 2, 15)},
                    MonthCase{Step::SubtractFirst, ymd(2023, 3, 31), 1, ymd(2023, 3, 1)},
                    MonthCase{Step::SubtractFirst, ymd(2024, 3, 15), 13, ymd(2023, 2, 15)},
                    MonthCase{Step::First, ymd(2024, 12, 31), 2, ymd(2025, 3, 1)},
                    MonthCase{Step::First, ymd(2024, 11, 30), 1, ymd(2024, 12, 30)},
                    MonthCase{Step::Max, ymd(2024, 2, 29), 12, ymd(2025, 2, 28)},
                    MonthCase{Step::Max, ymd(2024, 5, 0), 1, ymd(2024, 6, 1)},
                    MonthCase{Step::First, ymd(2024, 5, 0), 1, ymd(2024, 6, 1)},
                    MonthCase{Step::Mechanical, ymd(2024, 5, 0), 1, ymd(2024, 6, 0)},
                    MonthCase{Step::Mechanical, ymd(2024, 1, 31), -1, ymd(2023, 12, 31)},
                    MonthCase{Step::Mechanical, ymd(2024, 1, 10), -12, ymd(2023, 1, 10)},
                    MonthCase{Step::Mechanical, ymd(2024, 12, 10), -12, ymd(2023, 12, 10)},
                    MonthCase{Step::Mechanical, ymd(2024, 12, 10), -24, ymd(2022, 12, 10)},
                    MonthCase{Step::Mechanical, ymd(2024, 12, 10), 1, ymd(2025, 1, 10)},
                    MonthCase{Step::Mechanical, ymd(2024, 12, 10), 12, ymd(2025, 12, 10)},
                    MonthCase{Step::Mechanical, ymd(2024, 12, 10), 13, ymd(2026, 1, 10)},
                    // A step of 0 changes nothing, not even a day past the month's end.
                    MonthCase{Step::Max, ymd(2025, 2, 31), 0, ymd(2025, 2, 31)},
                    MonthCase{Step::First, ymd(2025, 2, 31), 0, ymd(2025, 2, 31)},
                    MonthCase{Step::SubtractFirst, ymd(2025, 2, 0), 0, ymd(2025, 2, 0)}));

TEST(CalendarMonthSteps, StepsMatchRepeatedSingleSteps) {
    // Moving n months at once lands on the month that n single steps reach.
    for (int n = -30; n <= 30; ++n) {
        // Mechanical steps never touch the day, so with day 15 every result must be a valid date.
        // n runs from −30 to 30 so that year borrows and carries both happen; for example, July
        // 2024 minus 30 months is January 2022.
        Date once = ymd(2024, 7, 15);
        once.addMonthsMechanical(n);
        Date stepwise = ymd(2024, 7, 15);
        // The inner loop runs |n| times with a step of ±1, so n = 0 compares the untouched start
        // with itself.
        for (int i = 0; i < (n < 0 ? -n : n); ++i) {
            stepwise.addMonthsMechanical(n < 0 ? -1 : 1);
        }
        EXPECT_EQ(once, stepwise) << n;
        EXPECT_TRUE(once.isValid()) << n;
    }
}

TEST(CalendarMonthSteps, Repairs) {
    // fixupToMax clamps an overflowing day to the month's last day, turning 31 February 2023 into
    // the 28th. fixupTo1 instead moves to the 1st of the next month, and day 32 of December
    // carries into 1 January of the next year.
    Date date = ymd(2023, 2, 31);
    date.fixupToMax();
    EXPECT_EQ(date, ymd(2023, 2, 28));
    date = ymd(2023, 2, 31);
    date.fixupTo1();
    EXPECT_EQ(date, ymd(2023, 3, 1));
    date = ymd(2023, 12, 32);
    date.fixupTo1();
    EXPECT_EQ(date, ymd(2024, 1, 1));
    // Both repairs raise day 0 to the 1st of the same month and leave an in-range day as it is.
    // The loop calls each one through a member-function pointer.
    for (auto repair : {&Date::fixupToMax, &Date::fixupTo1}) {
        date = ymd(2023, 5, 0);
        (date.*repair)();
        EXPECT_EQ(date, ymd(2023, 5, 1));
        date = ymd(2023, 5, 12);
        (date.*repair)();
        EXPECT_EQ(date, ymd(2023, 5, 12));
    }

    // shrinkOrFixup takes a day of 0 or below to the last day of the previous month, borrowing a
    // year from January. Day −3 of January 2024 still lands on 31 December 2023, not three days
    // earlier.
    date = ymd(2024, 3, 0);
    date.shrinkOrFixup();
    EXPECT_EQ(date, ymd(2024, 2, 29));
    date = ymd(2024, 1, -3);
    date.shrinkOrFixup();
    EXPECT_EQ(date, ymd(2023, 12, 31));
    date = ymd(2024, 3, 5);
    date.shrinkOrFixup();
    EXPECT_EQ(date, ymd(2024, 3, 5));

    // A month outside 1 to 12 is left alone by all three.
    for (auto repair : {&Date::fixupToMax, &Date::fixupTo1, &Date::shrinkOrFixup}) {
        // Month 13 with day 0 stays unchanged under every repair, so none of them normalises the
        // month.
        date = ymd(2024, 13, 0);
        (date.*repair)();
        EXPECT_EQ(date, ymd(2024, 13, 0));
    }
}

TEST(CalendarDays, StartTransactionWindow) {
    // The window for a start transaction date runs from 1 January 2000 through 31 December 2099. A
    // day that does not exist, such as 30 February 2050, is refused even inside it.
    EXPECT_TRUE(dt::isValidStartTransactionDate(ymd(2000, 1, 1)));
    EXPECT_TRUE(dt::isValidStartTransactionDate(ymd(2099, 12, 31)));
    EXPECT_FALSE(dt::isValidStartTransactionDate(ymd(1999, 12, 31)));
    EXPECT_FALSE(dt::isValidStartTransactionDate(ymd(2100, 1, 1)));
    EXPECT_FALSE(dt::isValidStartTransactionDate(ymd(2050, 2, 30)));
}

// --- Week dates -------------------------------------------------------------------------------

TEST(CalendarWeeks, WeeksInYear) {
    // These week-numbering years have 53 ISO weeks; the five in the next loop have 52.
    for (const int year : {2015, 2020, 2026, 2004, 2009}) {
        EXPECT_EQ(dt::weeksInWeekYear(year), 53) << year;
    }
    for (const int year : {2021, 2022, 2023, 2024, 2025}) {
        EXPECT_EQ(dt::weeksInWeekYear(year), 52) << year;
    }
    // weekYearToInt gives the serial number of the Monday that opens week 1. That Monday can fall
    // in the previous calendar year, as 30 December 2019 does for 2020.
    EXPECT_EQ(dt::weekYearToInt(2021), ymd(2021, 1, 4).toInt());
    EXPECT_EQ(dt::weekYearToInt(2020), ymd(2019, 12, 30).toInt());
    EXPECT_EQ(dt::weekYearToInt(2026), ymd(2025, 12, 29).toInt());
}

// A calendar date and its week date, written as week-numbering year, week, and day from 0 for
// Monday to 6 for Sunday.
struct WeekCase {
    Date date;
    WeekDate week;
};

class CalendarWeekDates : public testing::TestWithParam<WeekCase> {};

TEST_P(CalendarWeekDates, BothWays) {
    const WeekCase& c = GetParam();
    WeekDate week;
    // Both converters fill the out parameter and return it. The third check turns the week date
    // back into a serial number, so each row is tested in both directions.
    EXPECT_EQ(dt::dateToWeekDate(c.date, week), c.week);
    EXPECT_EQ(dt::intToWeekDate(c.date.toInt(), week), c.week);
    EXPECT_EQ(c.week.toInt(), c.date.toInt());
}

// 1 January 2021 is a Friday in week 53 of 2020, hence day 4. 30 December 2024 is the Monday of
// week 1 of 2025, and 6 July 2025 is the Sunday closing week 27.
INSTANTIATE_TEST_SUITE_P(CalendarCases, CalendarWeekDates,
                         testing::Values(WeekCase{ymd(2021, 1, 1), {2020, 53, 4}},
                                         WeekCase{ymd(2021, 1, 4), {2021, 1, 0}},
                                         WeekCase{ymd(2019, 12, 30), {2020, 1, 0}},
                                         WeekCase{ymd(2024, 12, 30), {2025, 1, 0}},
                                         WeekCase{ymd(2025, 7, 6), {2025, 27, 6}},
                                         WeekCase{ymd(2025, 7, 7), {2025, 28, 0}},
                                         WeekCase{ymd(2027, 1, 1), {2026, 53, 4}},
                                         WeekCase{ymd(2027, 1, 3), {2026, 53, 6}}));

TEST(CalendarWeeks, AgreesWithQtOverManyYears) {
    // Every third day from 1583 through 2199 is compared with QDate::weekNumber, which reports the
    // week-numbering year through its pointer argument.
    Date date = ymd(1583, 1, 1);
    const Date last = ymd(2199, 12, 31);
    for (; date <= last; date += 3) {
        WeekDate week;
        dt::dateToWeekDate(date, week);
        int qtYear = 0;
        const int qtWeek = QDate(date.year, date.month, date.day).weekNumber(&qtYear);
        ASSERT_EQ(week.year, qtYear) << date.toInt();
        ASSERT_EQ(week.week, qtWeek) << date.toInt();
        // The last days of 2199 can belong to week-numbering year 2200, which is out of range.
        ASSERT_EQ(week.isValid(), week.year <= 2199) << date.toInt();
        ASSERT_EQ(week.toInt(), date.toInt());
    }
}

TEST(CalendarWeeks, Validity) {
    // isValid accepts week 53 only in a year that has it. isValidWeak only checks ranges: it takes
    // week 53 in 2021 but refuses day 7, week 54, and the years 1581 and 2200.
    EXPECT_TRUE((WeekDate{2020, 53, 6}).isValid());
    EXPECT_FALSE((WeekDate{2021, 53, 0}).isValid());
    EXPECT_TRUE((WeekDate{2021, 53, 0}).isValidWeak());
    EXPECT_TRUE((WeekDate{2021, 0, 0}).isValid()); // 2020 has 53 weeks
    // Week 0 names the last week of the previous year, so it is valid only when that year has 53
    // weeks. 2021 has 52, so week 0 of 2022 fails.
    EXPECT_FALSE((WeekDate{2022, 0, 0}).isValid());
    EXPECT_FALSE((WeekDate{2021, 1, 7}).isValidWeak());
    EXPECT_FALSE((WeekDate{2021, 54, 0}).isValidWeak());
    EXPECT_FALSE((WeekDate{1581, 10, 0}).isValidWeak());
    EXPECT_FALSE((WeekDate{2200, 10, 0}).isValidWeak());
    EXPECT_TRUE((WeekDate{2199, 52, 6}).isValid());
}

// --- Locale and Qt ----------------------------------------------------------------------------

TEST(CalendarLocale, FirstDayOfWeek) {
    // The user locale is read once, and its first-day setting is changed and written back before
    // each call, so dt::firstDayOfWeek sees the setting in force. Values 0 to 6 pass through,
    // while 7 and −1 fall back to 0.
    win::UserLocale locale = win::userLocale();
    for (const auto& [setting, expected] :
         {std::pair{0, 0}, std::pair{6, 6}, std::pair{3, 3}, std::pair{7, 0}, std::pair{-1, 0}}) {
        locale.firstDayOfWeek = setting;
        win::setUserLocale(locale);
        EXPECT_EQ(dt::firstDayOfWeek(), expected) << setting;
    }
}

TEST(CalendarLocale, QtDayOfWeek) {
    // Qt numbers Monday as 1 through Sunday as 7, and dt::dayOfWeek shifts that to 0 for Monday
    // through 6 for Sunday.
    EXPECT_EQ(dt::dayOfWeek(Qt::Monday), 0);
    EXPECT_EQ(dt::dayOfWeek(Qt::Thursday), 3);
    EXPECT_EQ(dt::dayOfWeek(Qt::Sunday), 6);
}

TEST(CalendarLocale, NameTablesMatchEnglishNames) {
    // Slot 0 of both month tables is empty, so months index from 1. The day tables index from 0 at
    // Monday, matching QLocale::dayName(day + 1). The two-letter forms are the first two letters
    // of the full English name.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_TRUE(dt::monthNamesW[0].empty());
    EXPECT_TRUE(dt::monthNames3A[0].empty());
    for (int month = 1; month <= 12; ++month) {
        EXPECT_EQ(std::wstring(dt::monthNamesW[month]), english.monthName(month).toStdWString());
        EXPECT_EQ(std::string(dt::monthNames3A[month]),
                  english.monthName(month, QLocale::ShortFormat).toStdString());
    }
    for (int day = 0; day < 7; ++day) {
        const std::wstring name = english.dayName(day + 1).toStdWString();
        EXPECT_EQ(std::wstring(dt::dayOfWeekNamesW[day]), name);
        EXPECT_EQ(std::wstring(dt::dayOfWeekNames2W[day]), name.substr(0, 2));
        EXPECT_EQ(std::string(dt::dayOfWeekNames2A[day]),
                  english.dayName(day + 1).left(2).toStdString());
    }
}

TEST(CalendarZone, ZeroStampIsReturnedUnchanged) {
    const dt_test::ScopedTz zone("America/New_York");
    // A default StampTz comes back exactly as it went in, with no zone applied.
    EXPECT_EQ(dt::toLocalZone(StampTz{}), StampTz{});
}

struct ZoneCase {
    StampTz in;
    StampTz out;
};

class CalendarToLocalZone : public testing::TestWithParam<ZoneCase> {};

TEST_P(CalendarToLocalZone, UsesTheOffsetAtTheStampsInstant) {
    // Winter and summer stamps each get their own offset, whatever the date today is.
    const dt_test::ScopedTz zone("America/New_York");
    EXPECT_EQ(dt::toLocalZone(GetParam().in), GetParam().out);
}

// Offsets are seconds east of UTC. 17:00 at offset 0 in January becomes 12:00 at −18000, five
// hours behind, and in July it becomes 13:00 at −14400. 03:00 at +19800 is 21:30 UTC on 31
// December, so 16:30 local time. A stamp already at the local offset is returned unchanged.
INSTANTIATE_TEST_SUITE_P(
    CalendarCases, CalendarToLocalZone,
    testing::Values(ZoneCase{StampTz(Stamp(ymd(2025, 1, 15), Time(17, 0, 0)), 0),
                             StampTz(Stamp(ymd(2025, 1, 15), Time(12, 0, 0)), -18000)},
                    ZoneCase{StampTz(Stamp(ymd(2025, 7, 15), Time(17, 0, 0)), 0),
                             StampTz(Stamp(ymd(2025, 7, 15), Time(13, 0, 0)), -14400)},
                    ZoneCase{StampTz(Stamp(ymd(2025, 1, 1), Time(3, 0, 0)), 19800),
                             StampTz(Stamp(ymd(2024, 12, 31), Time(16, 30, 0)), -18000)},
                    ZoneCase{StampTz(Stamp(ymd(2025, 7, 6), Time(14, 5, 9)), -14400),
                             StampTz(Stamp(ymd(2025, 7, 6), Time(14, 5, 9)), -14400)},
                    // 06:59:59 UTC on 9 March 2025 is the last second of standard time.
                    ZoneCase{StampTz(Stamp(ymd(2025, 3, 9), Time(6, 59, 59)), 0),
                             StampTz(Stamp(ymd(2025, 3, 9), Time(1, 59, 59)), -18000)},
                    ZoneCase{StampTz(Stamp(ymd(2025, 3, 9), Time(7, 0, 0)), 0),
                             StampTz(Stamp(ymd(2025, 3, 9), Time(3, 0, 0)), -14400)}));

TEST(CalendarZone, SetTimeSafeResolvesAMissingHour) {
    const dt_test::ScopedTz zone("America/New_York");
    // 02:30 does not exist on 9 March 2025 in New York.
    const QDateTime morning(QDate(2025, 3, 9), QTime(0, 15), Qt::LocalTime);
    // For a wall time the zone skips, setTimeSafe must still give a valid date-time on the same
    // day, placed between 02:30 and 03:30. On an ordinary day the result is the plain date with
    // the new time.
    const QDateTime safe = dt::setTimeSafe(morning, QTime(2, 30));
    ASSERT_TRUE(safe.isValid());
    EXPECT_EQ(safe.date(), QDate(2025, 3, 9));
    EXPECT_GE(safe.time(), QTime(2, 30));
    EXPECT_LE(safe.time(), QTime(3, 30));

    const QDateTime ordinary(QDate(2025, 3, 10), QTime(0, 15), Qt::LocalTime);
    EXPECT_EQ(dt::setTimeSafe(ordinary, QTime(2, 30)),
              QDateTime(QDate(2025, 3, 10), QTime(2, 30), Qt::LocalTime));
}

TEST(CalendarQt, BuildDate) {
    // buildDate must be valid, no earlier than 2024, and no later than tomorrow, which leaves one
    // day of slack against the run's own clock.
    const QDate built = buildDate();
    ASSERT_TRUE(built.isValid());
    EXPECT_GE(built.year(), 2024);
    EXPECT_LE(built, QDate::currentDate().addDays(1));
}

TEST(CalendarQt, FormatTextsByPrecision) {
    struct Row {
        TimePrecision precision;
        std::string_view date;
        std::string_view stamp;
        std::string_view time;
    };
    // Expected Qt format texts for each precision. Only Day has its own date text, and a value
    // outside the enum gets the same three texts as Minute.
    const Row rows[] = {
        {TimePrecision::Year, "yyyy", "yyyy", "HH:mm"},
        {TimePrecision::Quarter, "d MMM yyyy", "'Q'q yyyy", "HH:mm"},
        {TimePrecision::Month, "MMM yyyy", "MMM yyyy", "HH:mm"},
        {TimePrecision::Week, "d MMM yyyy", "'Week' w yyyy", "HH:mm"},
        {TimePrecision::Day, "MMM d, yyyy", "yyyy-MM-dd", "HH:mm"},
        {TimePrecision::Minute, "d MMM yyyy", "yyyy-MM-dd HH:mm", "HH:mm"},
        {TimePrecision::Second, "d MMM yyyy", "yyyy-MM-dd HH:mm:ss", "HH:mm:ss"},
        {static_cast<TimePrecision>(42), "d MMM yyyy", "yyyy-MM-dd HH:mm", "HH:mm"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(dt::getFormatByPrecision(row.precision), row.date);
        EXPECT_EQ(dt::getStampFormatByPrecision(row.precision), row.stamp);
        EXPECT_EQ(dt::getTimeFormatByPrecision(row.precision), row.time);
    }
}

} // namespace
