/*
 * Implements the date groupers. The base class builds offset, period end and next period start
 * from the subclasses' toInt and periodStart. Days use the day number itself, weeks a floored
 * division from the start weekday, and months year * 12 + month shifted by the start day. IntDate
 * keeps a date and its index in step, and progressionForGrouping derives a series step from a
 * grouping.
 */
#include "proxy/date_grouper.h"

#include "common/u_Math.h"

namespace im {

namespace {

constexpr int daysPerWeek = 7;
constexpr int monthsPerYear = 12;

// The index after index; wraps instead of overflowing for the largest index.
int nextIndex(int index) noexcept {
    // The addition is done in long long; converting INT_MAX + 1 back to int wraps to INT_MIN, as
    // C++20 defines for narrowing to a signed type.
    return static_cast<int>(static_cast<long long>(index) + 1);
}

dt::Date dateOfDayNumber(int dayNumber) noexcept {
    dt::Date date;
    return dt::intToDate(dayNumber, date);
}

} // namespace

// ---- DateGrouper ------------------------------------------------------------------------------

int DateGrouper::offsetOf(const dt::Date& date) const noexcept {
    // Takes the start via the virtual periodStartIp. For a month grouper starting on the 15th, the
    // 20th gives 20 - 15 = 5.
    dt::Date start = date;
    periodStartIp(start);
    return date.toInt() - start.toInt();
}

void DateGrouper::periodStartIp(dt::Date& date) const noexcept {
    date = periodStart(toInt(date));
}

dt::Date DateGrouper::periodEnd(const dt::Date& date) const noexcept {
    return periodEnd(toInt(date));
}

dt::Date DateGrouper::nextPeriodStart(const dt::Date& date) const noexcept {
    return periodStart(nextIndex(toInt(date)));
}

dt::Date DateGrouper::periodEnd(int index) const noexcept {
    // For a month grouper starting on the 31st, the January period starts on Jan 31. February has
    // no 31st, so its period starts on Mar 1, and January's ends on the last day of February.
    return periodStart(nextIndex(index)).yesterday();
}

int DateGrouper::diff(const dt::Date& a, const dt::Date& b) const noexcept {
    return toInt(a) - toInt(b);
}

const DateGrouper& DateGrouper::get(DateGrouping grouping) noexcept {
    // The enum value is used directly as the array index, without a range check.
    return *DATE_GROUPERS[grouping];
}

std::unique_ptr<DateGrouper> DateGrouper::get(DateGrouping grouping, int startValue) {
    // The cast keeps the low 8 bits, so 257 becomes 1. The shared instance only supplies the kind.
    return get(grouping).clone(static_cast<std::uint8_t>(startValue));
}

// ---- DayGrouper -------------------------------------------------------------------------------

int DayGrouper::toInt(const dt::Date& date) const noexcept {
    return date.toInt();
}

int DayGrouper::offsetOf(const dt::Date&) const noexcept {
    return 0;
}

dt::Date DayGrouper::periodStart(int index) const noexcept {
    return dateOfDayNumber(index);
}

int DayGrouper::startValue() const noexcept {
    return 0;
}

std::uint8_t DayGrouper::minStartValue() const noexcept {
    return 0;
}

// Every day is its own period, so the date is already its period's start.
void DayGrouper::periodStartIp(dt::Date&) const noexcept {}

std::unique_ptr<DateGrouper> DayGrouper::clone(std::uint8_t) const {
    return std::make_unique<DayGrouper>();
}

// The day is its own end; this skips the base's detour through the next index.
dt::Date DayGrouper::periodEnd(int index) const noexcept {
    return dateOfDayNumber(index);
}

DateProgression DayGrouper::dateProgression() const noexcept {
    return DateProgression::DAY;
}

DateGrouping DayGrouper::dateGrouping() const noexcept {
    return DateGrouping::Day;
}

// ---- WeekGrouper ------------------------------------------------------------------------------

int WeekGrouper::toInt(const dt::Date& date) const noexcept {
    // Flooring keeps dates before start_ in the right week. With start_ 2, day 16 gives 14 / 7 =
    // 2, day 15 gives 1, and day 0 gives -2 / 7 = -1 rather than 0.
    return math::floorDiv(date.toInt() - start_, daysPerWeek);
}

int WeekGrouper::offsetOf(const dt::Date& date) const noexcept {
    return math::floorMod(date.toInt() - start_, daysPerWeek);
}

dt::Date WeekGrouper::periodStart(int index) const noexcept {
    // Computed in long long so that a large index does not overflow before the narrowing.
    return dateOfDayNumber(static_cast<int>(static_cast<long long>(index) * daysPerWeek + start_));
}

int WeekGrouper::startValue() const noexcept {
    return start_;
}

std::uint8_t WeekGrouper::minStartValue() const noexcept {
    return 0;
}

// Also for a start beyond Sunday: always back to periodStart(toInt(date)), never forward.
void WeekGrouper::periodStartIp(dt::Date& date) const noexcept {
    date -= offsetOf(date);
}

std::unique_ptr<DateGrouper> WeekGrouper::clone(std::uint8_t startValue) const {
    return std::make_unique<WeekGrouper>(startValue);
}

DateProgression WeekGrouper::dateProgression() const noexcept {
    return DateProgression::WEEK;
}

DateGrouping WeekGrouper::dateGrouping() const noexcept {
    return DateGrouping::Week;
}

// ---- MonthGrouper -----------------------------------------------------------------------------

int MonthGrouper::toInt(const dt::Date& date) const noexcept {
    // A day before the start day belongs to the period begun in the previous month. With start_
    // 15, Mar 10 gives year * 12 + 2, and Mar 20 gives year * 12 + 3. With start_ 0 or 1 no day is
    // earlier, so periods are calendar months.
    return date.year * monthsPerYear + date.month - (date.day < start_ ? 1 : 0);
}

// The year is rounded down so that negative indexes (years before year 0) map back as well.
dt::Date MonthGrouper::periodStart(int index) const noexcept {
    const long long months = monthsPerYear;
    // Indexes run from year * 12 + 1 for January to year * 12 + 12 for December, hence the minus
    // one. Index 0 gives floorDiv(-1, 12) = -1 and month 0 + 12 = 12, which is December of year
    // -1.
    const long long year = math::floorDiv(static_cast<long long>(index) - 1, months);
    const long long month = index - year * months;
    return startIn(static_cast<int>(year), static_cast<int>(month));
}

dt::Date MonthGrouper::startIn(int year, int month) const noexcept {
    // A start of 0 means the 1st.
    const int day = start_ == 0 ? 1 : start_;
    if (day <= dt::daysInMonth(month, year)) {
        return dt::ymd(year, month, day);
    }
    // After December the fallback moves on to January 1 of the next year.
    return month == monthsPerYear ? dt::ymd(year + 1, 1, 1) : dt::ymd(year, month + 1, 1);
}

int MonthGrouper::startValue() const noexcept {
    return start_;
}

std::uint8_t MonthGrouper::minStartValue() const noexcept {
    return 1;
}

std::unique_ptr<DateGrouper> MonthGrouper::clone(std::uint8_t startValue) const {
    return std::make_unique<MonthGrouper>(startValue);
}

DateProgression MonthGrouper::dateProgression() const noexcept {
    // Unlike WeekGrouper, which always reports WEEK, the month progression carries the grouper's
    // start day as its value.
    return {DateProgression::Unit::Month, start_};
}

DateGrouping MonthGrouper::dateGrouping() const noexcept {
    return DateGrouping::Month;
}

// ---- IntDate and progressions -----------------------------------------------------------------

void IntDate::set(const dt::Date& newDate, const DateGrouper& grouper) noexcept {
    date = newDate;
    // Both overloads set the date and the index together, so the two always refer to the same
    // period.
    index = grouper.toInt(newDate);
}

void IntDate::set(int newIndex, const DateGrouper& grouper) noexcept {
    index = newIndex;
    date = grouper.periodStart(newIndex);
}

DateProgression progressionForGrouping(DateGrouping grouping, std::uint8_t startValue) noexcept {
    switch (grouping) {
    case DateGrouping::Week:
        return {DateProgression::Unit::Week, startValue};
    case DateGrouping::Month:
        return {DateProgression::Unit::Month, startValue};
    default:
        // Days take no start value, and any other grouping is answered by the shared instance.
        return progressionForGrouping(grouping);
    }
}

DateProgression progressionForGrouping(DateGrouping grouping) noexcept {
    // The shared MonthGrouper starts on the 1st, so its progression equals MONTH_1.
    return DateGrouper::get(grouping).dateProgression();
}

} // namespace im
