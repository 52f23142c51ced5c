#pragma once
// Layouts of date, time and stamp text: which fields in which order, with which delimiters, and
// the process-wide list of date layouts that the list-based readers try.

#include "common/u_DateTime.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace dt {

// The kind and written width of one date field.
enum class DateNumberMeaning : std::int32_t { d, dd, m, mm, yy, yyyy };

// Field names and the minimum widths they write, indexed by DateNumberMeaning.
inline constexpr std::array<std::string_view, 6> meaning_names = {"d",  "dd", "m",
                                                                  "mm", "yy", "yyyy"};
inline constexpr std::array<int, 6> convert_length = {1, 2, 1, 2, 2, 4};

// Kind bits: a layout needs each of day, month and year once.
inline constexpr unsigned kindDay = 1;
inline constexpr unsigned kindMonth = 2;
inline constexpr unsigned kindYear = 4;

constexpr unsigned kindOf(DateNumberMeaning meaning) noexcept {
    switch (meaning) {
    case DateNumberMeaning::d:
    case DateNumberMeaning::dd:
        return kindDay;
    case DateNumberMeaning::m:
    case DateNumberMeaning::mm:
        return kindMonth;
    case DateNumberMeaning::yy:
    case DateNumberMeaning::yyyy:
        return kindYear;
    }
    return 0;
}

struct DateFormat {
    char delimiter = 0; // 0: none (the eight-digit form)
    std::array<DateNumberMeaning, 3> fields{};

    static const DateFormat STD;    // 2025-07-06
    static const DateFormat UNDER;  // 2025_07_06
    static const DateFormat USA;    // 7/6/2025
    static const DateFormat USA_Y2; // 7/6/25
    static const DateFormat USSR;   // 6.07.2025
    static const DateFormat YMD;    // 20250706

    // Each of day, month and year once.
    constexpr bool isValid() const noexcept {
        return (kindOf(fields[0]) | kindOf(fields[1]) | kindOf(fields[2])) ==
               (kindDay | kindMonth | kindYear);
    }

    friend constexpr bool operator==(const DateFormat&, const DateFormat&) noexcept = default;
};

inline constexpr DateFormat DateFormat::STD{
    '-', {DateNumberMeaning::yyyy, DateNumberMeaning::mm, DateNumberMeaning::dd}};
inline constexpr DateFormat DateFormat::UNDER{
    '_', {DateNumberMeaning::yyyy, DateNumberMeaning::mm, DateNumberMeaning::dd}};
inline constexpr DateFormat DateFormat::USA{
    '/', {DateNumberMeaning::m, DateNumberMeaning::d, DateNumberMeaning::yyyy}};
inline constexpr DateFormat DateFormat::USA_Y2{
    '/', {DateNumberMeaning::m, DateNumberMeaning::d, DateNumberMeaning::yy}};
inline constexpr DateFormat DateFormat::USSR{
    '.', {DateNumberMeaning::d, DateNumberMeaning::mm, DateNumberMeaning::yyyy}};
inline constexpr DateFormat DateFormat::YMD{
    0, {DateNumberMeaning::yyyy, DateNumberMeaning::mm, DateNumberMeaning::dd}};

// The AM/PM marker a time is written with; 0 is the 24-hour clock.
enum class AmPm : std::int32_t {
    None = 0,
    UpperLetter = 1, // "A" / "P"
    Upper = 2,       // "AM" / "PM"
    LowerLetter = 3, // "a" / "p"
    Lower = 4,       // "am" / "pm"
};

struct TimeFormat {
    // Minute: hours and minutes; Second: with seconds; Day: there is no time.
    TimePrecision precision = TimePrecision::Day;
    AmPm amPm = AmPm::None;
    bool blank = false; // blanks between the time and its marker
    char delimiter = 0; // 0: none (140509)

    static const TimeFormat STD; // 14:05:09
    static const TimeFormat NUL; // no time

    // 140509 reads as a number.
    bool doesCoincideWithFloat() const noexcept;

    friend constexpr bool operator==(const TimeFormat&, const TimeFormat&) noexcept = default;
};

inline constexpr TimeFormat TimeFormat::STD{TimePrecision::Second, AmPm::None, false, ':'};
inline constexpr TimeFormat TimeFormat::NUL{TimePrecision::Day, AmPm::None, false, 0};

struct DateTimeFormat {
    // Not owned: a constant or an element of a list that outlives the format.
    const DateFormat* dateFormat = nullptr;
    YearFormat yearFormat = YearFormat::FourDigits;
    char separator = ' ';
    TimeFormat timeFormat;

    static const DateTimeFormat STD;                       // 2025-07-06 14:05:09
    static const DateTimeFormat STD_T;                     // 2025-07-06T14:05:09
    static const DateTimeFormat FILENAME_COMPATIBLE_STD_T; // 2025-07-06T14.05.09

    // 2025 or 07.2025 would read as a number.
    bool doesCoincideWithFloat() const noexcept;

    friend constexpr bool operator==(const DateTimeFormat&,
                                     const DateTimeFormat&) noexcept = default;
};

inline constexpr DateTimeFormat DateTimeFormat::STD{&DateFormat::STD, YearFormat::FourDigits, ' ',
                                                    TimeFormat::STD};
inline constexpr DateTimeFormat DateTimeFormat::STD_T{&DateFormat::STD, YearFormat::FourDigits, 'T',
                                                      TimeFormat::STD};
inline constexpr DateTimeFormat DateTimeFormat::FILENAME_COMPATIBLE_STD_T{
    &DateFormat::STD, YearFormat::FourDigits, 'T',
    TimeFormat{TimePrecision::Second, AmPm::None, false, '.'}};

// The numbers of a date text before a layout is applied.
struct SplitDate {
    // The fourth is used only by the eight-digit form, which gives four two-digit numbers.
    std::array<NumInfo, 4> nums{};
    char delimiter = 0;                           // 0 for the eight-digit form
    TimePrecision precision = TimePrecision::Day; // Month for a text of two numbers
};

// The layouts that the list-based readers try, in order; empty until initParser fills it. Not
// guarded: initParser must not run while another thread reads dates from the list.
extern std::vector<DateFormat> dateFormats;

// Reads a layout text such as "dd.mm.yyyy", "m/d/yy" or "yyyymmdd" (field names in lower case;
// "y" counts as yy and "yyy" as yyyy). On failure the format holds unspecified contents.
bool parseDateFormat(std::string_view text, DateFormat& format);

// Replaces dateFormats with the layouts of a comma-separated list; items that are not layouts
// are skipped.
void initParser(std::string_view formats);

} // namespace dt
