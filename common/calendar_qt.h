#pragma once
// Calendar helpers at the border with Qt: weekdays, the computer's zone, safe time setting, the
// build date and the Qt format texts that suit each precision.

#include "common/u_DateTime.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <string_view>

namespace dt {

// Qt's 1 = Monday ... 7 = Sunday as 0 to 6.
int dayOfWeek(Qt::DayOfWeek day) noexcept;

// The same instant in the computer's zone, with the zone's offset at that instant. The zero
// StampTz is returned unchanged.
StampTz toLocalZone(const StampTz& stamp);

// The date-time with its time of day replaced; a time that does not exist on that day (a clock
// change) is resolved by setting it on the day before and adding a day.
QDateTime setTimeSafe(const QDateTime& dateTime, const QTime& time);

// Qt format texts for QDate and QDateTime at a precision.
std::string_view getFormatByPrecision(TimePrecision precision) noexcept;
std::string_view getStampFormatByPrecision(TimePrecision precision) noexcept;
std::string_view getTimeFormatByPrecision(TimePrecision precision) noexcept;

} // namespace dt

// The date on which this library was compiled.
QDate buildDate();
