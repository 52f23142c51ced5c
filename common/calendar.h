#pragma once
// Calendar extras over the date model: ISO 8601 week dates, the transaction-date window, the
// user's first weekday and the names of months and weekdays. The month steps and day-of-year
// tests are members of dt::Date.

#include "common/u_DateTime.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace dt {

// An ISO 8601 week date.
struct WeekDate {
    std::int32_t year = 0;    // week-numbering year
    std::int32_t week = 0;    // 1 to 53
    std::int32_t weekday = 0; // 0 = Monday ... 6 = Sunday

    // The serial number of the day.
    int toInt() const noexcept;
    // Ranges and a week that exists in its year; week 0 only when the year before has 53 weeks.
    bool isValid() const noexcept;
    // Year 1582 to 2199, week 0 to 53, weekday 0 to 6.
    bool isValidWeak() const noexcept;

    friend constexpr bool operator==(const WeekDate&, const WeekDate&) noexcept = default;
};

// The serial number of the Monday that begins week 1 (the week holding 4 January).
int weekYearToInt(int year) noexcept;
// 52 or 53.
int weeksInWeekYear(int year) noexcept;
WeekDate& dateToWeekDate(const Date& date, WeekDate& weekDate) noexcept;
WeekDate& intToWeekDate(int serial, WeekDate& weekDate) noexcept;

// A valid date from 1 January 2000 to 31 December 2099.
bool isValidStartTransactionDate(const Date& date) noexcept;

// The user's first day of the week, 0 = Monday ... 6 = Sunday; 0 when the setting is unusable.
int firstDayOfWeek();

// Entry 0 is empty, then January to December.
inline constexpr std::array<std::wstring_view, 13> monthNamesW = {
    L"",     L"January", L"February",  L"March",   L"April",    L"May",     L"June",
    L"July", L"August",  L"September", L"October", L"November", L"December"};
inline constexpr std::array<std::string_view, 13> monthNames3A = {
    "", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Indexed 0 = Monday.
inline constexpr std::array<std::wstring_view, 7> dayOfWeekNamesW = {
    L"Monday", L"Tuesday", L"Wednesday", L"Thursday", L"Friday", L"Saturday", L"Sunday"};
inline constexpr std::array<std::wstring_view, 7> dayOfWeekNames2W = {L"Mo", L"Tu", L"We", L"Th",
                                                                      L"Fr", L"Sa", L"Su"};
inline constexpr std::array<std::string_view, 7> dayOfWeekNames2A = {"Mo", "Tu", "We", "Th",
                                                                     "Fr", "Sa", "Su"};

} // namespace dt
