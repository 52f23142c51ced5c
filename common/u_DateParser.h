#pragma once
// Readers of date, time, stamp and UTC offset text. They never throw: success is the result, and
// on failure the out-parameters hold unspecified (partly written) contents. A string view is read
// by its size, a range up to its end and a zero-terminated text up to its terminator; no reader
// looks past the end of its text.

#include "common/date_layout.h"
#include "common/u_DateTime.h"

#include <iosfwd>
#include <string_view>
#include <utility>
#include <vector>

namespace dt {

// Flags of the time, stamp and offset readers, combined as bits.
namespace parse_flags {
// Text may follow what was read; without it the read must reach the end of the text.
inline constexpr unsigned allowTrailing = 1;
// A time with seconds is refused.
inline constexpr unsigned noSeconds = 2;
// A time whose text ends right after its minutes is refused.
inline constexpr unsigned rejectEndAfterMinutes = 4;
} // namespace parse_flags

// Splits the date at the cursor into its numbers: "2025-07-06", "7/6/25", "2025-07" (two numbers,
// precision Month) or eight digits "20250706". Reports the character after the date (0 at the end
// of the text) and leaves the cursor after it. A wide delimiter outside ASCII fails the split:
// the layouts' delimiters are narrow and must not be matched by a low byte.
bool splitDate(const char*& cursor, const char* end, SplitDate& split, char& terminator) noexcept;
bool splitDate(const wchar_t*& cursor, const wchar_t* end, SplitDate& split,
               wchar_t& terminator) noexcept;
// These succeed only when the date ends the text.
bool splitDate(const char* first, const char* last, SplitDate& split) noexcept;
bool splitDate(std::string_view text, SplitDate& split) noexcept;
bool splitDate(std::wstring_view text, SplitDate& split) noexcept;
bool splitDate(const char* text, SplitDate& split) noexcept;
bool splitDate(const wchar_t* text, SplitDate& split) noexcept;

// Applies one layout to a split date; the date must come out valid. Reading does not tell d from
// dd, m from mm or yy from yyyy: a two-digit year gets a guessed century (TwoDigits), a four-digit
// one is kept (FourDigits); the eight-digit form leaves the year format unchanged.
bool matchDate(const SplitDate& split, const DateFormat& format, Date& date,
               YearFormat& yearFormat);
// Keeps, in order, only the layouts that the split date matches.
void matchAndDelete(const SplitDate& split, std::vector<DateFormat>& formats);

// The date must end the text; the precision is Day, or Month for two numbers. The list forms
// return the first matching layout of the list, or null.
const DateFormat* parseDate(std::string_view text, Date& date, YearFormat& yearFormat,
                            TimePrecision& precision, const std::vector<DateFormat>& formats);
const DateFormat* parseDate(std::wstring_view text, Date& date, YearFormat& yearFormat,
                            TimePrecision& precision, const std::vector<DateFormat>& formats);
// Over the process-wide list dateFormats.
const DateFormat* parseDate(std::string_view text, Date& date);
const DateFormat* parseDate(std::wstring_view text, Date& date);
bool parseDate(std::string_view text, const DateFormat& format, Date& date, YearFormat& yearFormat,
               TimePrecision& precision);
bool parseDate(std::wstring_view text, const DateFormat& format, Date& date, YearFormat& yearFormat,
               TimePrecision& precision);
// Reads only the date at the start of the range; what follows it does not matter.
bool parseDate(const char* first, const char* last, const DateFormat& format, Date& date,
               YearFormat& yearFormat, TimePrecision& precision);

// Reads one white-space-delimited word and sets the date when the word is a whole date in the
// STD layout; otherwise the date and the stream's state are left as they are.
std::istream& operator>>(std::istream& in, Date& date);

// "14:05", "14:05:09", "14:05:09.123456" (the fraction is dropped), "140509", "2:05 PM",
// "12:00am"; 24:00:00 is accepted. The range forms leave the cursor where reading stopped.
bool parseTime(std::string_view text, Time& time, TimeFormat& format, unsigned flags = 0) noexcept;
bool parseTime(std::wstring_view text, Time& time, TimeFormat& format, unsigned flags = 0) noexcept;
bool parseTime(const char*& cursor, const char* end, Time& time, TimeFormat& format,
               unsigned flags = 0) noexcept;
bool parseTime(const wchar_t*& cursor, const wchar_t* end, Time& time, TimeFormat& format,
               unsigned flags = 0) noexcept;
bool parseTime(const char* text, Time& time, TimeFormat& format, unsigned flags = 0) noexcept;
bool parseTime(const wchar_t* text, Time& time, TimeFormat& format, unsigned flags = 0) noexcept;

// A date, then at the end of the text nothing, or " ", "T" or "t" and a time. An hour of 24 moves
// to the next day. The format's dateFormat points at the matching layout: an element of the list
// or the single layout passed in, which must outlive the format. The narrow forms return where
// reading stopped (the end, or with allowTrailing the first character not read), null on
// failure.
const char* parseStamp(std::string_view text, Stamp& stamp, DateTimeFormat& format,
                       const std::vector<DateFormat>& formats, unsigned flags = 0);
const char* parseStamp(std::string_view text, Stamp& stamp, DateTimeFormat& format,
                       const DateFormat& dateFormat, unsigned flags = 0);
const char* parseStamp(const char* first, const char* last, Stamp& stamp, DateTimeFormat& format,
                       const std::vector<DateFormat>& formats, unsigned flags = 0);
const char* parseStamp(const char* first, const char* last, Stamp& stamp, DateTimeFormat& format,
                       const DateFormat& dateFormat, unsigned flags = 0);
const char* parseStamp(const char* text, Stamp& stamp, DateTimeFormat& format,
                       const std::vector<DateFormat>& formats, unsigned flags = 0);
const char* parseStamp(const char* text, Stamp& stamp, DateTimeFormat& format,
                       const DateFormat& dateFormat, unsigned flags = 0);
bool parseStamp(std::wstring_view text, Stamp& stamp, DateTimeFormat& format,
                const std::vector<DateFormat>& formats, unsigned flags = 0);
bool parseStamp(std::wstring_view text, Stamp& stamp, DateTimeFormat& format,
                const DateFormat& dateFormat, unsigned flags = 0);
bool parseStamp(const wchar_t*& cursor, const wchar_t* end, Stamp& stamp, DateTimeFormat& format,
                const std::vector<DateFormat>& formats, unsigned flags = 0);
bool parseStamp(const wchar_t*& cursor, const wchar_t* end, Stamp& stamp, DateTimeFormat& format,
                const DateFormat& dateFormat, unsigned flags = 0);
bool parseStamp(const wchar_t* text, Stamp& stamp, DateTimeFormat& format,
                const std::vector<DateFormat>& formats, unsigned flags = 0);
bool parseStamp(const wchar_t* text, Stamp& stamp, DateTimeFormat& format,
                const DateFormat& dateFormat, unsigned flags = 0);

// A UTC offset in seconds: "Z", "+0530", "-05:30", "5:30" (with ':' as the delimiter). Hours
// above 23 and minutes above 59 are refused. The offset is written only on success.
bool parseTimezone(const char* first, const char* last, int& offset, char delimiter,
                   unsigned flags = 0) noexcept;
bool parseTimezone(std::string_view text, int& offset, char delimiter, unsigned flags = 0) noexcept;

// A stamp in one layout followed by an offset ("2025-07-06T14:05:09+02:00",
// "2025-07-06 14:05:09 +0200", "2025-07-06Z"). The flags apply to the offset. The stamp part is
// filled even when the offset fails; the offset is then 0.
bool parseStampTz(std::string_view text, StampTz& stamp, DateTimeFormat& format,
                  const DateFormat& dateFormat, unsigned flags = 0);
bool parseStampTz(const char* first, const char* last, StampTz& stamp, DateTimeFormat& format,
                  const DateFormat& dateFormat, unsigned flags = 0);

// Two stamps with offsets in the STD layout around the first occurrence of the separator. A half
// that does not read stays the zero StampTz; without the separator both are zero.
std::pair<StampTz, StampTz> parseStampInterval(std::string_view text, std::string_view separator);

} // namespace dt
