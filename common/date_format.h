#pragma once
// Writers of date, time, stamp and UTC offset text in the layouts of date_layout.h. They never
// fail: out-of-range fields are written as they are. Wide forms write the same characters; a
// narrow delimiter above 0x7F is taken as Latin-1.

#include "common/date_layout.h"
#include "common/u_DateTime.h"

#include <iosfwd>
#include <string>
#include <string_view>

class QString;

namespace dt {

// Year: 2025; Quarter: 2025-q3; Month: 2025-07 (the layout without its day); Week: 2025-w27-7
// (2025-w28 for a Monday); Day and finer: 2025-07-06.
std::string dateToString(const Date& date, const DateFormat& format, YearFormat yearFormat,
                         TimePrecision precision);
std::wstring dateToWstring(const Date& date, const DateFormat& format, YearFormat yearFormat,
                           TimePrecision precision);
// With a layout text such as "dd.mm.yyyy"; "#FORMAT?#" when it is not a layout.
std::string dateToString(const Date& date, std::string_view formatText, YearFormat yearFormat,
                         TimePrecision precision);
std::wstring dateToWstring(const Date& date, std::string_view formatText, YearFormat yearFormat,
                           TimePrecision precision);

// 14:05:09, 14:05, 140509, 2:05 PM, 12:30am.
std::string timeToString(const Time& time, const TimeFormat& format);
std::wstring timeToWstring(const Time& time, const TimeFormat& format);

// The date at the format's time precision, then for a precision finer than Day the separator and
// the time. A format without a date layout writes the STD layout.
std::string stampToString(const Stamp& stamp, const DateTimeFormat& format);
std::wstring stampToWstring(const Stamp& stamp, const DateTimeFormat& format);

// "+05:30", "-03:30"; hours modulo 24, seconds dropped. A delimiter of 0 writes none.
std::string timezoneToString(int offset, char delimiter);
// The stamp followed directly by its offset: 2025-07-06 14:05:09+02:00.
std::string stampTzToString(const StampTz& stamp, const DateTimeFormat& format);

// Display name: "UTC", "UTC+2", "UTC−5:30" (with U+2212), "UTC+0:00:30".
std::wstring timezoneName(int offset);

// The current local date and time for display, with a leading blank, in 12-hour form when the
// system locale's long time format uses a 12-hour clock.
std::wstring currentLocalTime();
// The Qt time format text uses a 12-hour clock ("a" or "A").
bool isDisplayAmPmTimeFormat(const QString& format);

// STD layout at Day precision: 2025-07-06.
std::ostream& operator<<(std::ostream& out, const Date& date);
// The field names joined by the delimiter: yyyy-mm-dd, m/d/yyyy, yyyymmdd.
std::ostream& operator<<(std::ostream& out, const DateFormat& format);
// The first three numbers and the delimiter: 2025,7,6 [-].
std::ostream& operator<<(std::ostream& out, const SplitDate& split);

} // namespace dt
