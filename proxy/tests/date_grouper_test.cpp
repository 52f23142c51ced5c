/*
 * Tests the date groupers that turn a date into a period index and back. Days are indexed by their
 * day number, weeks start on a chosen weekday, and months start on a chosen day of the month. Name
 * tables and parseEnum map the wire texts to DateGrouping and DateProgression::Unit.
 * DateGrouper::get hands out either the shared instances or a clone carrying its own start value.
 * Most ranges are checked through expectConsistentPeriod, so a change to any one of index, bounds,
 * offset or in-place start shows up as a disagreement with the others.
 */
#include "common/u_DateTime.h"
#include "proxy/date_grouper.h"

#include <climits>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace {

using dt::Date;
using dt::ymd;
using im::DateGrouper;
using im::DateGrouping;
using im::DateProgression;
using im::DayGrouper;
using im::MonthGrouper;
using im::WeekGrouper;

// An unpadded text such as "2024-3-5", used only in failure traces.
std::string text(const Date& date) {
    return std::to_string(date.year) + "-" + std::to_string(date.month) + "-" +
           std::to_string(date.day);
}

// Every day from first to last, inclusive.
template <typename F>
void forEachDay(Date first, const Date& last, F&& check) {
    // Both ends are included, and the loop relies on Date's ++ and <= to step across month, year
    // and leap-day boundaries.
    for (Date day = first; day <= last; ++day) {
        check(day);
    }
}

// What must hold for every date under any grouper: the date lies in the period its index names,
// and the period's bounds, offset and neighbours agree with each other.
void expectConsistentPeriod(const DateGrouper& grouper, const Date& date) {
    // The trace names the date and start value, so one failing day in a range loop can be found.
    SCOPED_TRACE(text(date) + " start value " + std::to_string(grouper.startValue()));
    const int index = grouper.toInt(date);
    const Date start = grouper.periodStart(index);
    const Date end = grouper.periodEnd(index);
    // These are asserts because the checks below are meaningless for a date outside the period its
    // own index names.
    ASSERT_LE(start, date);
    ASSERT_LE(date, end);
    EXPECT_EQ(grouper.toInt(start), index);
    EXPECT_EQ(grouper.toInt(end), index);
    // The day after a period's end must belong to the next index, so periods follow one another
    // with no gap or overlap.
    EXPECT_EQ(grouper.toInt(end.tomorrow()), index + 1);
    EXPECT_EQ(grouper.periodEnd(date), end);
    EXPECT_EQ(grouper.nextPeriodStart(date), end.tomorrow());
    EXPECT_EQ(grouper.periodStart(index + 1), end.tomorrow());
    // The offset is the number of days from the period's start. A Wednesday in a Monday week gives
    // 2.
    EXPECT_EQ(grouper.offsetOf(date), date - start);
    Date inPlace = date;
    grouper.periodStartIp(inPlace);
    EXPECT_EQ(inPlace, start);
}

// ---- Names and the shared groupers ------------------------------------------------------------

TEST(DateGroupingNames, TablesHaveTheWireNamesInValueOrder) {
    // The tables are indexed by enum value, so their entries must stay in the order Day, Week,
    // Month.
    ASSERT_EQ(im::DATE_GROUPING_LONG_NAMES.size(), 3u);
    EXPECT_EQ(im::DATE_GROUPING_LONG_NAMES[DateGrouping::Day], "day");
    EXPECT_EQ(im::DATE_GROUPING_LONG_NAMES[DateGrouping::Week], "week");
    EXPECT_EQ(im::DATE_GROUPING_LONG_NAMES[DateGrouping::Month], "month");
    EXPECT_EQ(enumName(DateGrouping::Week), "week");
    // The raw value 2 names the same entry as DateGrouping::Month.
    EXPECT_EQ(enumName<DateGrouping>(2ULL), "month");
    // enumNames hands back the table object itself, not a copy.
    EXPECT_EQ(&enumNames<DateGrouping>(), &im::DATE_GROUPING_LONG_NAMES);

    using Unit = DateProgression::Unit;
    ASSERT_EQ(im::dateProgressionLongNames.size(), 4u);
    EXPECT_EQ(enumName(Unit::Auto), "auto");
    EXPECT_EQ(enumName(Unit::Day), "day");
    EXPECT_EQ(enumName(Unit::Week), "week");
    EXPECT_EQ(enumName(Unit::Month), "month");
    EXPECT_EQ(parseEnum<Unit>("month"), Unit::Month);
}

TEST(DateGroupingNames, GroupTextPicksTheSharedGrouperAndFallsBackToMonth) {
    struct Case {
        std::string_view group;
        const DateGrouper* expected;
    };
    // Only the exact lowercase text matches. A change of case, a trailing space, a prefix, a
    // longer word or the empty text all fall to the Month default.
    const Case cases[] = {
        {"day", &DayGrouper::INST},      {"week", &WeekGrouper::INST},
        {"month", &MonthGrouper::INST},  {"Week", &MonthGrouper::INST},
        {"weekly", &MonthGrouper::INST}, {"DAY", &MonthGrouper::INST},
        {"day ", &MonthGrouper::INST},   {"", &MonthGrouper::INST},
        {"wee", &MonthGrouper::INST},    {"quarter", &MonthGrouper::INST},
    };
    for (const Case& c : cases) {
        const DateGrouping grouping = parseEnum(c.group, DateGrouping::Month);
        EXPECT_EQ(&DateGrouper::get(grouping), c.expected) << '"' << c.group << '"';
    }
    // The default does not override a name that matches.
    EXPECT_EQ(parseEnum("month", DateGrouping::Day), DateGrouping::Month);
    EXPECT_EQ(parseEnum("month", DateGrouping::Week), DateGrouping::Month);
    // Without a default, an unknown text gives an empty optional.
    EXPECT_FALSE(parseEnum<DateGrouping>("").has_value());
    // The embedded null makes the view five characters long, so it does not equal "week".
    EXPECT_FALSE(parseEnum<DateGrouping>(std::string_view("week\0", 5)).has_value());
}

// On failure parseEnumOk overwrites the target with the enum's zero value. Month becomes Day and
// Unit::Month becomes Auto, so a caller cannot keep its previous value by ignoring the result.
TEST(DateGroupingNames, ParseEnumOkWritesZeroForAnUnknownText) {
    DateGrouping grouping = DateGrouping::Month;
    EXPECT_FALSE(parseEnumOk("weeks", grouping));
    EXPECT_EQ(grouping, DateGrouping::Day);
    EXPECT_TRUE(parseEnumOk("week", grouping));
    EXPECT_EQ(grouping, DateGrouping::Week);

    DateProgression::Unit unit = DateProgression::Unit::Month;
    EXPECT_FALSE(parseEnumOk("months", unit));
    EXPECT_EQ(unit, DateProgression::Unit::Auto);
}

TEST(DateGroupers, SharedInstancesAreIndexedByGrouping) {
    ASSERT_EQ(im::DATE_GROUPERS.size(), 3u);
    EXPECT_EQ(im::DATE_GROUPERS[DateGrouping::Day], &DayGrouper::INST);
    EXPECT_EQ(im::DATE_GROUPERS[DateGrouping::Week], &WeekGrouper::INST);
    EXPECT_EQ(im::DATE_GROUPERS[DateGrouping::Month], &MonthGrouper::INST);

    for (const DateGrouping grouping :
         {DateGrouping::Day, DateGrouping::Week, DateGrouping::Month}) {
        const DateGrouper& shared = DateGrouper::get(grouping);
        EXPECT_EQ(&shared, im::DATE_GROUPERS[grouping]);
        EXPECT_EQ(shared.dateGrouping(), grouping);
    }
    // Month groupers count start days from 1, while day and week groupers count from 0.
    EXPECT_EQ(DayGrouper::INST.startValue(), 0);
    EXPECT_EQ(WeekGrouper::INST.startValue(), 0);
    EXPECT_EQ(MonthGrouper::INST.startValue(), 1);
    EXPECT_EQ(DayGrouper::INST.minStartValue(), 0);
    EXPECT_EQ(WeekGrouper::INST.minStartValue(), 0);
    EXPECT_EQ(MonthGrouper::INST.minStartValue(), 1);
}

// A start value gives a new grouper rather than the shared one, keeping only the low eight bits:
// 259 becomes 3, 543 becomes 31 and -1 becomes 255. A day grouper ignores the start and reports 0.
TEST(DateGroupers, GetWithStartValueClonesWithItsLowEightBits) {
    struct Case {
        DateGrouping grouping;
        int startValue;
        int expectedStart;
    };
    const Case cases[] = {
        {DateGrouping::Week, 6, 6},     {DateGrouping::Week, 256 + 3, 3},
        {DateGrouping::Month, 15, 15},  {DateGrouping::Month, 512 + 31, 31},
        {DateGrouping::Month, -1, 255}, {DateGrouping::Day, 5, 0},
    };
    for (const Case& c : cases) {
        const auto grouper = DateGrouper::get(c.grouping, c.startValue);
        ASSERT_NE(grouper, nullptr);
        EXPECT_NE(grouper.get(), &DateGrouper::get(c.grouping));
        EXPECT_EQ(grouper->dateGrouping(), c.grouping) << c.startValue;
        EXPECT_EQ(grouper->startValue(), c.expectedStart) << c.startValue;
    }
    // The shared instance is left as it was.
    EXPECT_EQ(WeekGrouper::INST.startValue(), 0);
    EXPECT_EQ(MonthGrouper::INST.startValue(), 1);

    // Start 6 gives weeks beginning on Sunday, so Sunday 2024-01-07 has offset 0.
    const auto sundayWeeks = WeekGrouper::INST.clone(6);
    EXPECT_EQ(sundayWeeks->offsetOf(ymd(2024, 1, 7)), 0); // a Sunday
    const auto fromThe15th = DateGrouper::get(DateGrouping::Month, 15);
    // With periods starting on the 15th, 2024-03-14 still belongs to the period that began on
    // 2024-02-15.
    EXPECT_EQ(fromThe15th->periodStart(fromThe15th->toInt(ymd(2024, 3, 14))), ymd(2024, 2, 15));
}

TEST(DateGroupers, Progressions) {
    using Unit = DateProgression::Unit;
    // Auto is the only progression with a count of 0. The others here count 1 of their unit.
    EXPECT_EQ(DateProgression::AUTO, (DateProgression{Unit::Auto, 0}));
    EXPECT_EQ(DateProgression::DAY, (DateProgression{Unit::Day, 1}));
    EXPECT_EQ(DateProgression::WEEK, (DateProgression{Unit::Week, 1}));
    EXPECT_EQ(DateProgression::MONTH_1, (DateProgression{Unit::Month, 1}));

    EXPECT_EQ(DayGrouper::INST.dateProgression(), DateProgression::DAY);
    EXPECT_EQ(WeekGrouper::INST.dateProgression(), DateProgression::WEEK);
    EXPECT_EQ(MonthGrouper::INST.dateProgression(), DateProgression::MONTH_1);
    // A week grouper's progression is one week whatever its start; a month grouper's carries
    // its start day.
    EXPECT_EQ(WeekGrouper(4).dateProgression(), DateProgression::WEEK);
    EXPECT_EQ(MonthGrouper(20).dateProgression(), (DateProgression{Unit::Month, 20}));

    EXPECT_EQ(im::progressionForGrouping(DateGrouping::Day), DateProgression::DAY);
    EXPECT_EQ(im::progressionForGrouping(DateGrouping::Week), DateProgression::WEEK);
    EXPECT_EQ(im::progressionForGrouping(DateGrouping::Month), DateProgression::MONTH_1);
    // Given a start, progressionForGrouping puts it in the count for weeks and months, unlike
    // WeekGrouper(4).dateProgression() above, which is plain WEEK. A day grouping ignores the
    // start.
    EXPECT_EQ(im::progressionForGrouping(DateGrouping::Week, 3), (DateProgression{Unit::Week, 3}));
    EXPECT_EQ(im::progressionForGrouping(DateGrouping::Month, 28),
              (DateProgression{Unit::Month, 28}));
    EXPECT_EQ(im::progressionForGrouping(DateGrouping::Day, 9), DateProgression::DAY);
}

// ---- Days -------------------------------------------------------------------------------------

TEST(DateGroupDay, IndexIsTheJulianDayNumber) {
    // Each day grouper period is a single day, so start, end and the date coincide and every
    // offset is 0.
    const DateGrouper& days = DateGrouper::get(DateGrouping::Day);
    struct Case {
        Date date;
        int index;
    };
    const Case cases[] = {
        {ymd(1899, 12, 30), 2415019}, {ymd(2000, 1, 1), 2451545}, {ymd(1970, 1, 1), 2440588},
        {ymd(2024, 2, 29), 2460370},  {ymd(1, 1, 1), 1721426},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.date));
        EXPECT_EQ(days.toInt(c.date), c.index);
        EXPECT_EQ(days.periodStart(c.index), c.date);
        EXPECT_EQ(days.periodEnd(c.index), c.date);
        EXPECT_EQ(days.periodEnd(c.date), c.date);
        EXPECT_EQ(days.offsetOf(c.date), 0);
        Date inPlace = c.date;
        days.periodStartIp(inPlace);
        EXPECT_EQ(inPlace, c.date);
    }
    // The next period starts the day after, across a year end, onto a leap day, and past a
    // non-leap February.
    EXPECT_EQ(days.nextPeriodStart(ymd(2023, 12, 31)), ymd(2024, 1, 1));
    EXPECT_EQ(days.nextPeriodStart(ymd(2024, 2, 28)), ymd(2024, 2, 29));
    EXPECT_EQ(days.nextPeriodStart(ymd(2023, 2, 28)), ymd(2023, 3, 1));
    // diff(a, b) is a's index minus b's. From 2024-02-01 to 2024-03-01 that is 29 days.
    EXPECT_EQ(days.diff(ymd(2024, 3, 1), ymd(2024, 2, 1)), 29);
    EXPECT_EQ(days.diff(ymd(2023, 3, 1), ymd(2023, 2, 1)), 28);

    // The range crosses a year end and the 2024 leap day.
    forEachDay(ymd(2023, 12, 20), ymd(2024, 3, 10),
               [&](const Date& date) { expectConsistentPeriod(days, date); });
}

// ---- Weeks ------------------------------------------------------------------------------------

TEST(DateGroupWeek, MondayWeeksAroundTheYear2000) {
    const DateGrouper& weeks = DateGrouper::get(DateGrouping::Week);
    // With Monday weeks the index is the day number divided by 7: 2451547 = 7 × 350221. Sunday
    // 2000-01-02 (2451546) therefore falls in week 350220.
    EXPECT_EQ(weeks.toInt(ymd(2000, 1, 3)), 350221); // Monday, day number 2451547
    EXPECT_EQ(weeks.toInt(ymd(2000, 1, 2)), 350220); // Sunday, the week before
    EXPECT_EQ(weeks.toInt(ymd(2000, 1, 9)), 350221);
    EXPECT_EQ(weeks.toInt(ymd(2000, 1, 10)), 350222);
    EXPECT_EQ(weeks.periodStart(350221), ymd(2000, 1, 3));
    EXPECT_EQ(weeks.periodEnd(350221), ymd(2000, 1, 9));
    EXPECT_EQ(weeks.periodEnd(ymd(1999, 12, 29)), ymd(2000, 1, 2));
    EXPECT_EQ(weeks.nextPeriodStart(ymd(1999, 12, 29)), ymd(2000, 1, 3));
    // 350222 - 350220 = 2 weeks, even though the two dates are only eight days apart.
    EXPECT_EQ(weeks.diff(ymd(2000, 1, 10), ymd(2000, 1, 2)), 2);
    // 1 January of year 1 is a Monday in the proleptic Gregorian calendar.
    EXPECT_EQ(weeks.offsetOf(ymd(1, 1, 1)), 0);
    EXPECT_EQ(weeks.periodStart(weeks.toInt(ymd(1, 1, 7))), ymd(1, 1, 1));
}

TEST(DateGroupWeek, WeeksStartOnTheChosenWeekday) {
    // 1 January 2024 is a Monday.
    struct Case {
        // For example, start 1 (Tuesday) puts Monday 2024-01-01 at offset 6, in the week from
        // 2023-12-26.
        std::uint8_t start; // 0 Monday ... 6 Sunday
        Date date;
        Date periodStart;
        int offset;
    };
    const Case cases[] = {
        {0, ymd(2024, 1, 3), ymd(2024, 1, 1), 2},     {0, ymd(2024, 1, 1), ymd(2024, 1, 1), 0},
        {0, ymd(2023, 12, 31), ymd(2023, 12, 25), 6}, {1, ymd(2024, 1, 1), ymd(2023, 12, 26), 6},
        {1, ymd(2024, 1, 2), ymd(2024, 1, 2), 0},     {2, ymd(2024, 1, 2), ymd(2023, 12, 27), 6},
        {3, ymd(2024, 3, 1), ymd(2024, 2, 29), 1},    {4, ymd(2024, 2, 29), ymd(2024, 2, 23), 6},
        {5, ymd(2024, 3, 2), ymd(2024, 3, 2), 0},     {5, ymd(2024, 3, 1), ymd(2024, 2, 24), 6},
        {6, ymd(2023, 12, 31), ymd(2023, 12, 31), 0}, {6, ymd(2024, 1, 6), ymd(2023, 12, 31), 6},
        {6, ymd(2024, 1, 7), ymd(2024, 1, 7), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.date) + " start " + std::to_string(c.start));
        const WeekGrouper weeks(c.start);
        const int index = weeks.toInt(c.date);
        EXPECT_EQ(weeks.periodStart(index), c.periodStart);
        // Every week spans seven days, so the end is start + 6 and the next week begins at start +
        // 7.
        EXPECT_EQ(weeks.periodEnd(index), c.periodStart + 6);
        EXPECT_EQ(weeks.offsetOf(c.date), c.offset);
        EXPECT_EQ(weeks.nextPeriodStart(c.date), c.periodStart + 7);
        Date inPlace = c.date;
        weeks.periodStartIp(inPlace);
        EXPECT_EQ(inPlace, c.periodStart);
    }
}

TEST(DateGroupWeek, EveryStartWeekdayTilesTheCalendar) {
    for (std::uint8_t start = 0; start <= 6; ++start) {
        const WeekGrouper weeks(start);
        forEachDay(ymd(2023, 12, 1), ymd(2024, 3, 15), [&](const Date& date) {
            expectConsistentPeriod(weeks, date);
            // A period start's day number modulo 7 equals the start value, with 0 being Monday as
            // at 2000-01-03.
            EXPECT_EQ(weeks.periodStart(weeks.toInt(date)).toInt() % 7, start);
            EXPECT_EQ(weeks.periodEnd(date) - weeks.periodStart(weeks.toInt(date)), 6);
        });
    }
}

TEST(DateGroupWeek, StartBeyondSundayStillMovesBackToThePeriodStart) {
    // Start 9 lands on Wednesdays like start 2, with indexes one lower.
    const WeekGrouper nine(9);
    const WeekGrouper two(2);
    forEachDay(ymd(2024, 1, 1), ymd(2024, 1, 21), [&](const Date& date) {
        expectConsistentPeriod(nine, date);
        EXPECT_EQ(nine.toInt(date), two.toInt(date) - 1);
        EXPECT_EQ(nine.periodStart(nine.toInt(date)), two.periodStart(two.toInt(date)));
    });
}

// ---- Months -----------------------------------------------------------------------------------

struct MonthCase {
    std::uint8_t start;
    Date date;
    int index;
    Date periodStart;
    Date periodEnd;
};

TEST(DateGroupMonth, PeriodsOfDates) {
    // A month index is year × 12 + month of the month the period belongs to: 2024 × 12 + 3 =
    // 24291. With start 31, April (24292) has no 31st, so its period runs from May 1 to May 30,
    // and May 31 opens 24293.
    const MonthCase cases[] = {
        // Calendar months.
        {1, ymd(2024, 3, 15), 24291, ymd(2024, 3, 1), ymd(2024, 3, 31)},
        {1, ymd(2024, 3, 1), 24291, ymd(2024, 3, 1), ymd(2024, 3, 31)},
        {1, ymd(2023, 12, 31), 24288, ymd(2023, 12, 1), ymd(2023, 12, 31)},
        {1, ymd(2024, 1, 1), 24289, ymd(2024, 1, 1), ymd(2024, 1, 31)},
        {1, ymd(2024, 2, 10), 24290, ymd(2024, 2, 1), ymd(2024, 2, 29)},
        {1, ymd(2023, 2, 10), 24278, ymd(2023, 2, 1), ymd(2023, 2, 28)},
        {1, ymd(2100, 2, 28), 25202, ymd(2100, 2, 1), ymd(2100, 2, 28)},
        {1, ymd(2000, 2, 29), 24002, ymd(2000, 2, 1), ymd(2000, 2, 29)},
        // Start 0 behaves as the 1st.
        {0, ymd(2024, 3, 1), 24291, ymd(2024, 3, 1), ymd(2024, 3, 31)},
        {0, ymd(2024, 2, 29), 24290, ymd(2024, 2, 1), ymd(2024, 2, 29)},
        // Mid-month starts cross the month and year boundaries.
        {15, ymd(2024, 3, 14), 24290, ymd(2024, 2, 15), ymd(2024, 3, 14)},
        {15, ymd(2024, 3, 15), 24291, ymd(2024, 3, 15), ymd(2024, 4, 14)},
        {15, ymd(2024, 1, 10), 24288, ymd(2023, 12, 15), ymd(2024, 1, 14)},
        // Starts that some months lack move to the 1st of the next month.
        {31, ymd(2024, 4, 30), 24291, ymd(2024, 3, 31), ymd(2024, 4, 30)},
        {31, ymd(2024, 5, 1), 24292, ymd(2024, 5, 1), ymd(2024, 5, 30)},
        {31, ymd(2024, 5, 31), 24293, ymd(2024, 5, 31), ymd(2024, 6, 30)},
        {31, ymd(2024, 12, 31), 24300, ymd(2024, 12, 31), ymd(2025, 1, 30)},
        {31, ymd(2023, 12, 1), 24287, ymd(2023, 12, 1), ymd(2023, 12, 30)},
        {30, ymd(2024, 2, 15), 24289, ymd(2024, 1, 30), ymd(2024, 2, 29)},
        {30, ymd(2024, 3, 1), 24290, ymd(2024, 3, 1), ymd(2024, 3, 29)},
        {30, ymd(2023, 2, 28), 24277, ymd(2023, 1, 30), ymd(2023, 2, 28)},
        {30, ymd(2023, 3, 1), 24278, ymd(2023, 3, 1), ymd(2023, 3, 29)},
        {29, ymd(2024, 2, 29), 24290, ymd(2024, 2, 29), ymd(2024, 3, 28)},
        {29, ymd(2023, 3, 1), 24278, ymd(2023, 3, 1), ymd(2023, 3, 28)},
        {29, ymd(2000, 2, 29), 24002, ymd(2000, 2, 29), ymd(2000, 3, 28)},
        {29, ymd(2100, 3, 1), 25202, ymd(2100, 3, 1), ymd(2100, 3, 28)},
    };
    for (const MonthCase& c : cases) {
        SCOPED_TRACE(text(c.date) + " start " + std::to_string(c.start));
        const MonthGrouper months(c.start);
        EXPECT_EQ(months.toInt(c.date), c.index);
        EXPECT_EQ(months.periodStart(c.index), c.periodStart);
        EXPECT_EQ(months.periodEnd(c.index), c.periodEnd);
        EXPECT_EQ(months.periodEnd(c.date), c.periodEnd);
        EXPECT_EQ(months.nextPeriodStart(c.date), c.periodEnd.tomorrow());
        // The offset is the day count from the period's start, which for start 31 can reach 30 in
        // a period that spans two months.
        EXPECT_EQ(months.offsetOf(c.date), c.date - c.periodStart);
        Date inPlace = c.date;
        months.periodStartIp(inPlace);
        EXPECT_EQ(inPlace, c.periodStart);
    }
}

TEST(DateGroupMonth, SharedGrouperAndDiff) {
    const DateGrouper& months = DateGrouper::get(DateGrouping::Month);
    EXPECT_EQ(months.toInt(ymd(2024, 3, 15)), 24291);
    EXPECT_EQ(months.periodEnd(24291), ymd(2024, 3, 31));
    EXPECT_EQ(months.nextPeriodStart(ymd(2024, 3, 15)), ymd(2024, 4, 1));
    // Swapping the arguments flips the sign, and 2023-12-31 to 2024-03-15 is 24291 - 24288 = 3.
    EXPECT_EQ(months.diff(ymd(2024, 3, 15), ymd(2023, 12, 31)), 3);
    EXPECT_EQ(months.diff(ymd(2023, 12, 31), ymd(2024, 3, 15)), -3);
    // With a start on the 15th, two consecutive days straddling the start day are one period
    // apart.
    EXPECT_EQ(MonthGrouper(15).diff(ymd(2024, 3, 15), ymd(2024, 3, 14)), 1);
}

TEST(DateGroupMonth, EveryStartDayTilesTheCalendar) {
    // The starts include 0, the mid-month, and every day that short months lack. The 2000 and 2100
    // ranges cover a leap February and a non-leap century February.
    for (const std::uint8_t start : {0, 1, 2, 15, 28, 29, 30, 31}) {
        const MonthGrouper months(start);
        forEachDay(ymd(2023, 11, 1), ymd(2025, 1, 31),
                   [&](const Date& date) { expectConsistentPeriod(months, date); });
        forEachDay(ymd(2000, 1, 1), ymd(2000, 3, 31),
                   [&](const Date& date) { expectConsistentPeriod(months, date); });
        forEachDay(ymd(2100, 1, 1), ymd(2100, 3, 31),
                   [&](const Date& date) { expectConsistentPeriod(months, date); });
    }
}

TEST(DateGroupMonth, IndexesAroundYearZeroMapBack) {
    // Index 0 is December of the year before year 0; negative indexes go further back.
    const MonthGrouper calendar(1);
    // By year × 12 + month, index 1 is January of year 0 and index 0 is 12 + (-1) × 12.
    EXPECT_EQ(calendar.periodStart(1), ymd(0, 1, 1));
    EXPECT_EQ(calendar.periodStart(0), ymd(-1, 12, 1));
    EXPECT_EQ(calendar.periodStart(-1), ymd(-1, 11, 1));
    EXPECT_EQ(calendar.periodStart(-12), ymd(-2, 12, 1));
    EXPECT_EQ(calendar.periodStart(-13), ymd(-2, 11, 1));
    EXPECT_EQ(calendar.periodEnd(-1), ymd(-1, 11, 30));
    EXPECT_EQ(calendar.periodEnd(0), ymd(-1, 12, 31));
    // Year 0 is a leap year.
    EXPECT_EQ(calendar.periodEnd(2), ymd(0, 2, 29));
    // February of year 0 has no 30th day, so its period starts on March 1.
    EXPECT_EQ(MonthGrouper(30).periodStart(2), ymd(0, 3, 1));

    for (const std::uint8_t start : {1, 15, 31}) {
        const MonthGrouper months(start);
        // Each index from -40 to 40 must map to a start and end that map back to it, and each end
        // must be followed directly by the next index's start.
        for (int index = -40; index <= 40; ++index) {
            SCOPED_TRACE("index " + std::to_string(index) + " start " + std::to_string(start));
            const Date first = months.periodStart(index);
            EXPECT_EQ(months.toInt(first), index);
            EXPECT_EQ(months.toInt(months.periodEnd(index)), index);
            EXPECT_EQ(months.periodEnd(index).tomorrow(), months.periodStart(index + 1));
        }
    }
}

// ---- IntDate ----------------------------------------------------------------------------------

TEST(DateGroupIntDate, SetFromDateOrFromIndex) {
    im::IntDate value;
    // Setting from a date keeps that date as given and computes its week index.
    value.set(ymd(2000, 1, 5), WeekGrouper::INST);
    EXPECT_EQ(value.date, ymd(2000, 1, 5));
    EXPECT_EQ(value.index, 350221);

    // Setting from an index sets the date to that period's start.
    value.set(350222, WeekGrouper::INST);
    EXPECT_EQ(value.index, 350222);
    EXPECT_EQ(value.date, ymd(2000, 1, 10));

    value.set(24292, MonthGrouper(31));
    // Index 24292 under start 31 is the April period, which starts on May 1.
    EXPECT_EQ(value.date, ymd(2024, 5, 1));
    // May 20 keeps its own date and falls in 24292, the period running from May 1 to May 30.
    value.set(ymd(2024, 5, 20), MonthGrouper(31));
    EXPECT_EQ(value.index, 24292);
    EXPECT_EQ(value.date, ymd(2024, 5, 20));
}

} // namespace
