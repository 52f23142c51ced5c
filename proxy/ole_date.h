#pragma once
// Dates as QuickBooks takes them: OLE automation dates, days since 30 December 1899.

#include "common/u_DateTime.h"

// The Julian Day Number of 30 December 1899, day 0 of OLE dates.
inline constexpr int oleDateEpoch = 2415019;

inline double toOleDate(const dt::Date& date) noexcept {
    return static_cast<double>(date.toInt() - oleDateEpoch);
}
