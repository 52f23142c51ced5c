#pragma once
// Dates as QuickBooks takes them: OLE automation dates, days since 30 December 1899.

#include "common/u_DateTime.h"

#include <cmath>

// The Julian Day Number of 30 December 1899, day 0 of OLE dates.
inline constexpr int oleDateEpoch = 2415019;

inline double toOleDate(const dt::Date& date) noexcept {
    return static_cast<double>(date.toInt() - oleDateEpoch);
}

// The date of an OLE date's whole days (the fraction cut off towards zero); the zero date, which
// is not valid, for a day count whose year does not fit the date's 16-bit year.
inline dt::Date dateOfOleDays(double days) noexcept {
    // Julian Day Numbers of 1 January -32768 and 31 December 32767, proleptic Gregorian.
    constexpr double firstDay = -10247206.0 - oleDateEpoch;
    constexpr double lastDay = 13689325.0 - oleDateEpoch;
    const double whole = std::trunc(days);
    dt::Date date;
    if (!(whole >= firstDay && whole <= lastDay)) {
        return date;
    }
    return dt::intToDate(static_cast<int>(whole) + oleDateEpoch, date);
}
