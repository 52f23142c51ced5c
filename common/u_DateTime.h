#pragma once
// The calendar model: dates without a zone, times of day, stamps (a date with a time), stamps
// with a UTC offset, and the precision at which a date or stamp is meant. All arithmetic goes
// through one serial number, the Julian Day Number; the Gregorian calendar is used for every year.

#include "common/enum_names.h"
#include "platform/win/system_time.h"

#include <cstddef>
#include <cstdint>

class QDateTime;

namespace dt {

using win::FILETIME;
using win::SYSTEMTIME;

// The unit in which a date or stamp is meant, coarsest first.
enum class TimePrecision : std::int32_t { Year, Quarter, Month, Week, Day, Minute, Second };

// How a year is or was written.
enum class YearFormat : std::int32_t {
    AsLayout = 0, // as the year field of the date layout says
    TwoDigits = 1,
    FourDigits = 2,
};

// One number read from date text and the count of digits it was written with.
struct NumInfo {
    std::int32_t value = 0;
    std::uint32_t digits = 0;
};

// The lowest valid year.
inline constexpr std::int32_t firstValidYear = 1582;

bool isLeapYear(int year) noexcept;
int daysInYear(int year) noexcept;
// 0 for a month outside 1 to 12.
int daysInMonth(int month, int year) noexcept;
// The month's longest length (February 29); 0 outside 1 to 12.
int maxDaysInMonth(int month) noexcept;
bool isDayMonthValid(int day, int month) noexcept;
bool isYearValid(int year) noexcept;
bool isMonthYearValid(int month, int year) noexcept;

struct Date {
    std::int16_t day = 0;
    std::int16_t month = 0;
    std::int16_t year = 0;

    static const Date ZERO;     // no date
    static const Date SMALL;    // 1 January 1581: before every valid date, not valid itself
    static const Date BIG;      // 31 December 2200: after every valid date, not valid itself
    static const Date UNIX1970; // 1 January 1970

    constexpr Date() noexcept = default;
    explicit Date(const SYSTEMTIME& time) noexcept;
    Date& operator=(const SYSTEMTIME& time) noexcept;

    // firstValidYear <= year < 2200 and a real day of a real month.
    bool isValid() const noexcept;
    // The Julian Day Number, computed by the Gregorian rule for any field values. Modulo 7 it
    // is the weekday, 0 = Monday.
    int toInt() const noexcept;
    // Day unless the day is 1; then Year for 1 January, else Month.
    TimePrecision truePrecision() const noexcept;

    Date& operator++() noexcept;
    Date operator++(int) noexcept;
    Date& operator--() noexcept;
    Date operator--(int) noexcept;
    Date tomorrow() const noexcept;
    Date yesterday() const noexcept;

    // "yyyy-mm-dd", bounded by size and always terminated; returns what snprintf returns.
    int sprintf(char* buffer, std::size_t size) const noexcept;
    int sprintf(wchar_t* buffer, std::size_t size) const noexcept;

    // Calendar extras.
    // 1 for 1 January; 0 for an invalid date.
    int dayOfYear1() const noexcept;
    // The day is d, or the day is 1 and the preceding month is shorter than d days (a monthly
    // schedule on day d falls on the 1st after a short month).
    bool isDayOr1(int d) const noexcept;
    // Move the month by n with carry into the year; they differ in what happens to a day past
    // the new month's end: kept as it is, cut to the last day, or moved to the 1st of the next
    // month. A day below 1 becomes 1 in all but the mechanical step.
    void addMonthsMechanical(int n) noexcept;
    void addMonthsMax(int n) noexcept;
    void addMonths1(int n) noexcept;
    void subtractMonths1(int n) noexcept;
    // Repairs of a day outside the month; a month outside 1 to 12 is left alone.
    void fixupToMax() noexcept;
    void fixupTo1() noexcept;
    // A day below 1 becomes the last day of the preceding month.
    void shrinkOrFixup() noexcept;
};

inline constexpr Date ymd(int year, int month, int day) noexcept {
    Date date;
    date.day = static_cast<std::int16_t>(day);
    date.month = static_cast<std::int16_t>(month);
    date.year = static_cast<std::int16_t>(year);
    return date;
}

inline constexpr Date dmy(int day, int month, int year) noexcept {
    return ymd(year, month, day);
}

inline constexpr Date Date::ZERO{};
inline constexpr Date Date::SMALL = ymd(1581, 1, 1);
inline constexpr Date Date::BIG = ymd(2200, 12, 31);
inline constexpr Date Date::UNIX1970 = ymd(1970, 1, 1);

// Writes the date of a Julian Day Number (proleptic Gregorian for every number; years that do
// not fit 16 bits wrap) and returns the reference.
Date& intToDate(int serial, Date& date) noexcept;

constexpr bool operator==(const Date& a, const Date& b) noexcept {
    return a.day == b.day && a.month == b.month && a.year == b.year;
}
constexpr bool operator<(const Date& a, const Date& b) noexcept {
    if (a.year != b.year) {
        return a.year < b.year;
    }
    if (a.month != b.month) {
        return a.month < b.month;
    }
    return a.day < b.day;
}
constexpr bool operator<=(const Date& a, const Date& b) noexcept {
    return !(b < a);
}

// toInt of a minus toInt of b.
int operator-(const Date& a, const Date& b) noexcept;
// Never negative.
int daysBetweenTwoDates(const Date& a, const Date& b) noexcept;

// Steps that keep the day within its month change only the day; others go through the serial
// number (so an invalid date comes out as the date of its fields' serial number).
Date operator+(const Date& date, int days) noexcept;
Date operator-(const Date& date, int days) noexcept;
Date& operator+=(Date& date, int days) noexcept;
Date& operator-=(Date& date, int days) noexcept;

struct DateHash {
    std::size_t operator()(const Date& date) const noexcept;
};

struct Time {
    std::int16_t hour = 0;
    std::int16_t minute = 0;
    std::int16_t second = 0;

    static const Time MIDNIGHT;
    static const Time INVALID; // 100:100:100

    constexpr Time() noexcept = default;
    constexpr Time(int h, int m, int s) noexcept
        : hour(static_cast<std::int16_t>(h)), minute(static_cast<std::int16_t>(m)),
          second(static_cast<std::int16_t>(s)) {}
    explicit Time(const SYSTEMTIME& time) noexcept;
    Time& operator=(const SYSTEMTIME& time) noexcept;

    // 00:00:00 to 23:59:59, and exactly 24:00:00.
    bool isValid_2400() const noexcept;
    int toSecs() const noexcept;
    // No wrap at 24 hours.
    static Time fromSecs(int seconds) noexcept;
    // Keeps the time within one day; returns the whole days carried (negative going back).
    int addSecs(int seconds) noexcept;

    friend constexpr bool operator==(const Time&, const Time&) noexcept = default;
};

inline constexpr Time Time::MIDNIGHT{};
inline constexpr Time Time::INVALID{100, 100, 100};

struct Stamp {
    Date date;
    Time time;

    static const Stamp ZERO;

    constexpr Stamp() noexcept = default;
    constexpr Stamp(const Date& d, const Time& t) noexcept : date(d), time(t) {}
    explicit Stamp(const SYSTEMTIME& time) noexcept;
    // The fields as they are, whatever the date-time's time spec.
    explicit Stamp(const QDateTime& dateTime);
    Stamp& operator=(const QDateTime& dateTime);
    // Calendar fields without zone conversion; a FILETIME that cannot be converted gives ZERO.
    Stamp& operator=(const FILETIME& fileTime) noexcept;

    // Second when the second is set, Minute when hour or minute is, else the date's.
    TimePrecision truePrecision() const noexcept;
    // Carries an hour of 24 or more into the date.
    void normalizeTime() noexcept;
    // Negative goes back; whole days are carried into the date.
    Stamp& addSecs(int seconds) noexcept;

    // Seconds since the start of the day whose serial number is epochDay.
    long long toSecs(int epochDay) const noexcept;
    static Stamp fromSecs(long long seconds, int epochDay) noexcept;
    // The stamp read as UTC.
    long long toUnixTime() const noexcept;
    static Stamp fromUnixTime(long long seconds) noexcept;

    // "yyyy-mm-dd<separator>hh:mm:ss", bounded and terminated; returns what snprintf returns.
    int sprintf(char* buffer, std::size_t size, char separator) const noexcept;
    int sprintf(wchar_t* buffer, std::size_t size, wchar_t separator) const noexcept;

    friend constexpr bool operator==(const Stamp&, const Stamp&) noexcept = default;
};

inline constexpr Stamp Stamp::ZERO{};

// Chronological.
bool operator<(const Stamp& a, const Stamp& b) noexcept;

// The serial number times 86400 plus the time's seconds.
long long stampToSecs(const Stamp& stamp) noexcept;
// a minus b in seconds.
long long diffSecs(const Stamp& a, const Stamp& b) noexcept;

// A stamp with its offset from UTC in seconds, positive east of Greenwich (local = UTC + offset).
struct StampTz : Stamp {
    std::int32_t offset = 0;

    constexpr StampTz() noexcept = default;
    constexpr StampTz(const Stamp& stamp, std::int32_t offsetSecs) noexcept
        : Stamp(stamp), offset(offsetSecs) {}

    friend constexpr bool operator==(const StampTz&, const StampTz&) noexcept = default;
};

// The system clock, milliseconds dropped.
Stamp& utcNow(Stamp& stamp);
Stamp& localNow(Stamp& stamp);
Date& utcToday(Date& date);
Date localToday();

// A year of 100 or more is kept (four digits); a smaller one is a two-digit year and gets the
// century from the user's two-digit-year window, read once per process.
int guessCentury(int year, YearFormat& format);
// Fewer than 2 digits: 0 (no year), format untouched; more than 2: kept, four digits.
int guessCentury(const NumInfo& year, YearFormat& format);
// Forgets the window read from the user locale, so the next two-digit year reads it again.
// For tests that change the locale.
void resetCenturyCache() noexcept;

} // namespace dt

template <>
inline constexpr std::size_t enumCount<dt::TimePrecision> = 7;
template <>
inline constexpr EcArray<std::string_view, dt::TimePrecision> enumNameTable<dt::TimePrecision> = {
    "Year", "Quarter", "Month", "Week", "Day", "Minute", "Second"};

namespace dt {
inline constexpr const auto& timePrecisionLongNames = enumNameTable<TimePrecision>;
} // namespace dt
