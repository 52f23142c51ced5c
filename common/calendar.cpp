// Week dates, month arithmetic and the other calendar extras.

#include "common/calendar.h"

#include "platform/win/user_locale.h"

#include <array>
#include <cstddef>

namespace dt {

namespace {

// Days of a common year before each month.
constexpr std::array<std::int16_t, 13> daysPerMonthNonLeapCum = {0,   0,   31,  59,  90,  120, 151,
                                                                 181, 212, 243, 273, 304, 334};

// Gives the remainder in 0 to divisor − 1 even for a negative value when the divisor is positive:
// floorMod(-3, 7) is 4, where -3 % 7 is -3.
int floorMod(int value, int divisor) {
    const int r = value % divisor;
    return r < 0 ? r + divisor : r;
}

bool isMonth(int month) {
    return month >= 1 && month <= 12;
}

// Moves the month by n, carrying into the year; the day is not touched.
void moveMonth(Date& date, long long n) {
    // A month reached at or below zero borrows years: month 1 moved by −1 gives m = 0, so month 12
    // and year − 1; moved by −13 it gives m = −12, so month 12 and year − 2. Above 12, m = 13
    // gives month 1 of the next year.
    const long long m = date.month + n;
    long long month = m;
    long long year = date.year;
    if (m <= 0) {
        month = 12 - (-m) % 12;
        year -= (-m) / 12 + 1;
    } else if (m > 12) {
        month = (m - 1) % 12 + 1;
        year += (m - 1) / 12;
    }
    date.month = static_cast<std::int16_t>(month);
    date.year = static_cast<std::int16_t>(year);
}

// Used after a move in months: 31 January plus one month is first 31 February and here becomes the
// last day of February.
void clampDayToMonth(Date& date) {
    const int length = daysInMonth(date.month, date.year);
    if (date.day < 1) {
        date.day = 1;
    } else if (date.day > length) {
        date.day = static_cast<std::int16_t>(length);
    }
}

// A day past the month's end becomes the 1st of the following month.
void overflowDayToNextMonth(Date& date) {
    // The same 31 February becomes 1 March here, as the other way of ending a move in months.
    if (date.day < 1) {
        date.day = 1;
    } else if (date.day > daysInMonth(date.month, date.year)) {
        date.day = 1;
        moveMonth(date, 1);
    }
}

void stepMonths1(Date& date, long long n) {
    // A zero step returns before the day fix-up, so an out-of-range day is left as it is.
    if (n == 0) {
        return;
    }
    moveMonth(date, n);
    overflowDayToNextMonth(date);
}

// The week date of a serial number whose week-numbering year is within one of yearHint.
WeekDate& intToWeekDateHinted(int serial, int yearHint, WeekDate& weekDate) {
    // Week 1 starts on the weekday-0 day of the week that holds 4 January. The hint is corrected
    // by at most one year either way, which is enough when it is the calendar year of the serial.
    // Since start ≤ serial, the division never sees a negative number.
    weekDate.weekday = floorMod(serial, 7);
    int year = yearHint;
    int start = weekYearToInt(year);
    if (serial < start) {
        --year;
        start = weekYearToInt(year);
    } else {
        const int next = weekYearToInt(year + 1);
        if (serial >= next) {
            ++year;
            start = next;
        }
    }
    weekDate.year = year;
    weekDate.week = (serial - start) / 7 + 1;
    return weekDate;
}

} // namespace

int Date::dayOfYear1() const noexcept {
    if (!isValid()) {
        return 0;
    }
    // Example: 1 March of a leap year gives 59 + 1 + 1 = 61, since the table holds the days before
    // each month.
    const int leapDay = (month > 2 && isLeapYear(year)) ? 1 : 0;
    return daysPerMonthNonLeapCum[static_cast<std::size_t>(month)] + day + leapDay;
}

bool Date::isDayOr1(int d) const noexcept {
    if (day == d) {
        return true;
    }
    // Day 1 also counts as day d when the month before has fewer than d days, as a day overflowed
    // past d would land. For example, d = 30 on 1 March after a 28-day February is true. For
    // January, the month before is December, with 31 days.
    if (day != 1) {
        return false;
    }
    int previousLength = 0;
    if (month <= 1) {
        previousLength = 31;
    } else if (month <= 13) {
        previousLength = daysInMonth(month - 1, year);
    }
    return previousLength < d;
}

// Only the month and year move, so the day may be left past the new month's end.
void Date::addMonthsMechanical(int n) noexcept {
    if (n != 0) {
        moveMonth(*this, n);
    }
}

void Date::addMonthsMax(int n) noexcept {
    if (n != 0) {
        moveMonth(*this, n);
        clampDayToMonth(*this);
    }
}

void Date::addMonths1(int n) noexcept {
    stepMonths1(*this, n);
}

void Date::subtractMonths1(int n) noexcept {
    stepMonths1(*this, -static_cast<long long>(n));
}

void Date::fixupToMax() noexcept {
    // A month outside 1 to 12 is left untouched.
    if (isMonth(month)) {
        clampDayToMonth(*this);
    }
}

void Date::fixupTo1() noexcept {
    if (isMonth(month)) {
        overflowDayToNextMonth(*this);
    }
}

void Date::shrinkOrFixup() noexcept {
    if (!isMonth(month) || day >= 1) {
        return;
    }
    // Only a day below 1 in a valid month is changed; it becomes the last day of the month before.
    // For January, that is 31 December of the year before.
    if (month == 1) {
        *this = ymd(year - 1, 12, 31);
    } else {
        *this = ymd(year, month - 1, daysInMonth(month - 1, year));
    }
}

int weekYearToInt(int year) noexcept {
    const int fourthOfJanuary = ymd(year, 1, 4).toInt();
    return fourthOfJanuary - floorMod(fourthOfJanuary, 7);
}

int weeksInWeekYear(int year) noexcept {
    return (weekYearToInt(year + 1) - weekYearToInt(year)) / 7;
}

int WeekDate::toInt() const noexcept {
    return weekYearToInt(year) + (week - 1) * 7 + weekday;
}

bool WeekDate::isValidWeak() const noexcept {
    return year >= firstValidYear && year <= 2199 && week >= 0 && week <= 53 && weekday >= 0 &&
           weekday <= 6;
}

bool WeekDate::isValid() const noexcept {
    if (!isValidWeak()) {
        return false;
    }
    if (week == 0) {
        // Week 0 counts only when the year before has 53 weeks.
        return weeksInWeekYear(year - 1) == 53;
    }
    return week <= weeksInWeekYear(year);
}

WeekDate& dateToWeekDate(const Date& date, WeekDate& weekDate) noexcept {
    return intToWeekDateHinted(date.toInt(), date.year, weekDate);
}

WeekDate& intToWeekDate(int serial, WeekDate& weekDate) noexcept {
    Date date;
    intToDate(serial, date);
    return intToWeekDateHinted(serial, date.year, weekDate);
}

bool isValidStartTransactionDate(const Date& date) noexcept {
    return date.isValid() && ymd(2000, 1, 1) <= date && date <= ymd(2099, 12, 31);
}

// A locale value outside 0 to 6 falls back to 0.
int firstDayOfWeek() {
    const int day = win::userLocale().firstDayOfWeek;
    return day >= 0 && day <= 6 ? day : 0;
}

} // namespace dt
