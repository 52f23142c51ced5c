#pragma once
// Date groupers: calendar dates to consecutive period indexes (days, weeks starting on a chosen
// weekday, months starting on a chosen day of the month) and back to a period's first and last
// day. The shared instances are built at compile time and never change, so they may be used
// from any thread.

#include "common/enum_names.h"
#include "common/u_DateTime.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace im {

// Also the index into DATE_GROUPERS.
enum class DateGrouping : std::int32_t { Day, Week, Month };

// A step of a date series: a unit and a count (for months from a grouper, its start day).
struct DateProgression {
    enum class Unit : std::int32_t { Auto, Day, Week, Month };

    Unit unit = Unit::Auto;
    std::int32_t value = 0;

    static const DateProgression AUTO;
    static const DateProgression DAY;
    static const DateProgression WEEK;
    static const DateProgression MONTH_1;

    friend constexpr bool operator==(const DateProgression&,
                                     const DateProgression&) noexcept = default;
};

inline constexpr DateProgression DateProgression::AUTO{Unit::Auto, 0};
inline constexpr DateProgression DateProgression::DAY{Unit::Day, 1};
inline constexpr DateProgression DateProgression::WEEK{Unit::Week, 1};
inline constexpr DateProgression DateProgression::MONTH_1{Unit::Month, 1};

// Day numbers are the Julian day numbers of dt::Date::toInt; day number 0 modulo 7 is a Monday.
class DateGrouper {
public:
    constexpr DateGrouper() noexcept = default;
    DateGrouper(const DateGrouper&) = delete;
    DateGrouper& operator=(const DateGrouper&) = delete;

    // The period index of the date.
    virtual int toInt(const dt::Date& date) const noexcept = 0;
    // Days from the start of the date's period to the date.
    virtual int offsetOf(const dt::Date& date) const noexcept;
    // The first day of period index.
    virtual dt::Date periodStart(int index) const noexcept = 0;
    // The weekday (0 Monday) or day of the month on which a period starts; 0 for days.
    virtual int startValue() const noexcept = 0;
    virtual std::uint8_t minStartValue() const noexcept = 0;
    // Moves the date to the first day of its period.
    virtual void periodStartIp(dt::Date& date) const noexcept;
    // A grouper of the same kind starting on another weekday or day of the month.
    virtual std::unique_ptr<DateGrouper> clone(std::uint8_t startValue) const = 0;
    // The last day of the date's period.
    virtual dt::Date periodEnd(const dt::Date& date) const noexcept;
    // The first day of the period after the date's.
    virtual dt::Date nextPeriodStart(const dt::Date& date) const noexcept;
    // The last day of period index: the day before the next period starts.
    virtual dt::Date periodEnd(int index) const noexcept;
    virtual DateProgression dateProgression() const noexcept = 0;
    virtual DateGrouping dateGrouping() const noexcept = 0;
    constexpr virtual ~DateGrouper() = default;

    // toInt(a) minus toInt(b).
    int diff(const dt::Date& a, const dt::Date& b) const noexcept;

    // The shared grouper of a kind; grouping must be one of the three values.
    static const DateGrouper& get(DateGrouping grouping) noexcept;
    // A new grouper of a kind starting on the low 8 bits of startValue.
    static std::unique_ptr<DateGrouper> get(DateGrouping grouping, int startValue);
};

// One period a day: the period index is the day number.
class DayGrouper : public DateGrouper {
public:
    static const DayGrouper INST;

    constexpr DayGrouper() noexcept = default;
    // Written out: g++ 12 cannot constant-initialise INST with a defaulted virtual destructor.
    constexpr ~DayGrouper() override {}

    using DateGrouper::periodEnd;

    int toInt(const dt::Date& date) const noexcept override;
    int offsetOf(const dt::Date& date) const noexcept override;
    dt::Date periodStart(int index) const noexcept override;
    int startValue() const noexcept override;
    std::uint8_t minStartValue() const noexcept override;
    void periodStartIp(dt::Date& date) const noexcept override;
    std::unique_ptr<DateGrouper> clone(std::uint8_t startValue) const override;
    dt::Date periodEnd(int index) const noexcept override;
    DateProgression dateProgression() const noexcept override;
    DateGrouping dateGrouping() const noexcept override;
};

// Seven-day periods starting on weekday startValue (0 Monday ... 6 Sunday).
class WeekGrouper : public DateGrouper {
public:
    // Weeks starting on Monday.
    static const WeekGrouper INST;

    constexpr explicit WeekGrouper(std::uint8_t startWeekday) noexcept : start_(startWeekday) {}
    constexpr ~WeekGrouper() override {}

    int toInt(const dt::Date& date) const noexcept override;
    int offsetOf(const dt::Date& date) const noexcept override;
    dt::Date periodStart(int index) const noexcept override;
    int startValue() const noexcept override;
    std::uint8_t minStartValue() const noexcept override;
    void periodStartIp(dt::Date& date) const noexcept override;
    std::unique_ptr<DateGrouper> clone(std::uint8_t startValue) const override;
    DateProgression dateProgression() const noexcept override;
    DateGrouping dateGrouping() const noexcept override;

private:
    std::int32_t start_;
};

// Month periods starting on day startValue of each month (1 when it is 0). In a month too short
// for that day the period starts on the 1st of the next month instead.
class MonthGrouper : public DateGrouper {
public:
    // Calendar months.
    static const MonthGrouper INST;

    constexpr explicit MonthGrouper(std::uint8_t startDay) noexcept : start_(startDay) {}
    constexpr ~MonthGrouper() override {}

    // The index is year * 12 + month of the month in which the period starts.
    int toInt(const dt::Date& date) const noexcept override;
    dt::Date periodStart(int index) const noexcept override;
    int startValue() const noexcept override;
    std::uint8_t minStartValue() const noexcept override;
    std::unique_ptr<DateGrouper> clone(std::uint8_t startValue) const override;
    DateProgression dateProgression() const noexcept override;
    DateGrouping dateGrouping() const noexcept override;

private:
    // The period start in a month given by year and month 1 to 12.
    dt::Date startIn(int year, int month) const noexcept;

    std::int32_t start_;
};

inline constexpr DayGrouper DayGrouper::INST{};
inline constexpr WeekGrouper WeekGrouper::INST{0};
inline constexpr MonthGrouper MonthGrouper::INST{1};

// A date together with its period index under some grouper.
struct IntDate {
    dt::Date date;
    std::int32_t index = 0;

    // Keeps the date; the index becomes the date's period index.
    void set(const dt::Date& newDate, const DateGrouper& grouper) noexcept;
    // Keeps the index; the date becomes the first day of that period.
    void set(int newIndex, const DateGrouper& grouper) noexcept;
};

// (week, startValue) and (month, startValue); otherwise the shared grouper's progression.
DateProgression progressionForGrouping(DateGrouping grouping, std::uint8_t startValue) noexcept;
// The shared grouper's progression: (day, 1), (week, 1) or (month, 1).
DateProgression progressionForGrouping(DateGrouping grouping) noexcept;

} // namespace im

template <>
inline constexpr std::size_t enumCount<im::DateGrouping> = 3;
template <>
inline constexpr EcArray<std::string_view, im::DateGrouping> enumNameTable<im::DateGrouping> = {
    "day", "week", "month"};

template <>
inline constexpr std::size_t enumCount<im::DateProgression::Unit> = 4;
template <>
inline constexpr EcArray<std::string_view, im::DateProgression::Unit>
    enumNameTable<im::DateProgression::Unit> = {"auto", "day", "week", "month"};

namespace im {

inline constexpr const auto& DATE_GROUPING_LONG_NAMES = enumNameTable<DateGrouping>;
inline constexpr const auto& dateProgressionLongNames = enumNameTable<DateProgression::Unit>;

// The shared groupers, indexed by DateGrouping.
inline constexpr EcArray<const DateGrouper*, DateGrouping> DATE_GROUPERS = {
    &DayGrouper::INST, &WeekGrouper::INST, &MonthGrouper::INST};

} // namespace im
