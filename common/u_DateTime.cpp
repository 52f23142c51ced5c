// The date model: serial numbers, day and second arithmetic, clocks and the two-digit-year guess.

#include "common/u_DateTime.h"

#include "platform/win/user_locale.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <array>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cwchar>

namespace dt {

namespace {

// Indexed by month number, so slot 0 is unused; February holds the leap length 29, and daysInMonth
// swaps in 28 for common years.
constexpr std::array<std::int16_t, 13> daysPerMonthLeap = {0,  31, 29, 31, 30, 31, 30,
                                                           31, 31, 30, 31, 30, 31};

constexpr int secsPerDay = 86400;
// The Julian Day Number of 1 January 1970, i.e. what toInt gives for Date::UNIX1970.
constexpr int unixEpochDay = 2440588;

// Floor division and a remainder in [0, divisor).
template <typename T>
constexpr T floorDiv(T value, T divisor) {
    // Truncating division rounds toward zero, so a negative remainder means the quotient is one
    // too high; floorDiv(-1, 86400) is 0 - 1 = -1, and callers then get -1 - (-86400) = 86399 as
    // the remainder. Assumes a positive divisor.
    const T q = value / divisor;
    return (value % divisor < 0) ? q - 1 : q;
}

std::int16_t narrow16(int value) {
    return static_cast<std::int16_t>(value);
}

// The two-digit-year window. Atomic so that threads racing on the first fill write the same
// values without a data race; the values are published before the flag.
std::atomic<int> guess_max_future{60};
// Until the locale is read, or when its query fails, years 00 to 60 go to the 2000s and 61 to 99
// to the 1900s.
std::atomic<int> guess_higher_century{2000};
std::atomic<bool> centuryCacheFilled{false};

void fillCenturyCache() {
    const int max = win::userLocale().twoDigitYearMax;
    // Windows accepts 99 to 9999; anything else counts as a failed query.
    if (max >= 99 && max <= 9999) {
        // With a locale maximum of 2049 this stores 49 and 2000.
        guess_max_future.store(max % 100, std::memory_order_relaxed);
        guess_higher_century.store(max - max % 100, std::memory_order_relaxed);
    }
    // Set even after a failed query, so the query is not retried and the defaults stay; the
    // release pairs with the acquire in centuryOf so a reader that sees the flag also sees the
    // stores above.
    centuryCacheFilled.store(true, std::memory_order_release);
}

int centuryOf(int twoDigitYear) {
    if (!centuryCacheFilled.load(std::memory_order_acquire)) {
        fillCenturyCache();
    }
    const int maxFuture = guess_max_future.load(std::memory_order_relaxed);
    const int higher = guess_higher_century.load(std::memory_order_relaxed);
    // With the window 49/2000: 49 gives 2049 and 50 gives 1950.
    return twoDigitYear <= maxFuture ? twoDigitYear + higher : twoDigitYear + higher - 100;
}

// Steps that keep the day inside its month touch only the day field.
bool stepWithinMonth(Date& date, int days) {
    // Widened so that a 16-bit day plus a step near INT_MAX cannot overflow int.
    const long long newDay = static_cast<long long>(date.day) + days;
    // daysInMonth is 0 for a month outside 1 to 12, so such a date never takes this path and goes
    // through the serial number instead.
    if (newDay >= 1 && newDay <= daysInMonth(date.month, date.year)) {
        date.day = narrow16(static_cast<int>(newDay));
        return true;
    }
    return false;
}

} // namespace

bool isLeapYear(int year) noexcept {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInYear(int year) noexcept {
    return isLeapYear(year) ? 366 : 365;
}

int daysInMonth(int month, int year) noexcept {
    if (month < 1 || month > 12) {
        return 0;
    }
    if (month == 2 && !isLeapYear(year)) {
        return 28;
    }
    return daysPerMonthLeap[static_cast<std::size_t>(month)];
}

int maxDaysInMonth(int month) noexcept {
    return month >= 1 && month <= 12 ? daysPerMonthLeap[static_cast<std::size_t>(month)] : 0;
}

bool isDayMonthValid(int day, int month) noexcept {
    // No year is known here, so 29 February passes for any year.
    return day >= 1 && day <= maxDaysInMonth(month);
}

bool isYearValid(int year) noexcept {
    return year >= firstValidYear && year < 2200;
}

bool isMonthYearValid(int month, int year) noexcept {
    return month >= 1 && month <= 12 && isYearValid(year);
}

Date::Date(const SYSTEMTIME& time) noexcept
    : day(static_cast<std::int16_t>(time.wDay)), month(static_cast<std::int16_t>(time.wMonth)),
      year(static_cast<std::int16_t>(time.wYear)) {}

Date& Date::operator=(const SYSTEMTIME& time) noexcept {
    return *this = Date(time);
}

bool Date::isValid() const noexcept {
    return isYearValid(year) && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(month, year);
}

int Date::toInt() const noexcept {
    // On a year that begins in March, so the leap day ends the year.
    const int a = month <= 2 ? 1 : 0;
    const int y = year - a;
    const int m = month + 12 * a - 3;
    // (153 * m + 2) / 5 counts the days of the March-based year before month m (March 0, January
    // 306); the year is split at centuries so that 1461/4 adds the four-year leap days and
    // 146097/4 applies the 400-year rule. For 1 January 1970: a = 1, y = 1969, m = 10, giving 1 +
    // 306 + 25202 + 693960 + 1721119 = 2440588.
    return day + (153 * m + 2) / 5 + (y % 100) * 1461 / 4 + (y / 100) * 146097 / 4 + 1721119;
}

Date& intToDate(int serial, Date& date) noexcept {
    // Days since 1 March of year 0, split into 400-year eras of 146097 days.
    const long long z = static_cast<long long>(serial) - 1721120;
    // Floor division keeps dayOfEra in 0 to 146096 even for serials before 1 March of year 0,
    // which fall into negative eras.
    const long long era = floorDiv<long long>(z, 146097);
    const long long dayOfEra = z - era * 146097;
    // Each correction cancels one kind of leap day (every 4, 100 and 400 years), so the quotient
    // is the year within the era, 0 to 399.
    const long long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthFromMarch = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const long long month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    // January and February close the March-based year, which began in the previous calendar year.
    // For 2440588: z = 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306,
    // monthFromMarch 10, giving 1 January 1970.
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    date.day = static_cast<std::int16_t>(day);
    date.month = static_cast<std::int16_t>(month);
    date.year = static_cast<std::int16_t>(year);
    return date;
}

TimePrecision Date::truePrecision() const noexcept {
    if (day != 1) {
        return TimePrecision::Day;
    }
    return month == 1 ? TimePrecision::Year : TimePrecision::Month;
}

Date& Date::operator++() noexcept {
    if (day < daysInMonth(month, year)) {
        ++day;
    } else if (month == 12) {
        *this = ymd(year + 1, 1, 1);
    } else {
        *this = ymd(year, month + 1, 1);
    }
    return *this;
}

Date Date::operator++(int) noexcept {
    const Date before = *this;
    ++*this;
    return before;
}

// Going back from the 1st asks daysInMonth of the preceding month, so 1 March 2024 becomes 29
// February 2024.
Date& Date::operator--() noexcept {
    if (day > 1) {
        --day;
    } else if (month == 1) {
        *this = ymd(year - 1, 12, 31);
    } else {
        *this = ymd(year, month - 1, daysInMonth(month - 1, year));
    }
    return *this;
}

Date Date::operator--(int) noexcept {
    const Date before = *this;
    --*this;
    return before;
}

Date Date::tomorrow() const noexcept {
    Date next = *this;
    return ++next;
}

Date Date::yesterday() const noexcept {
    Date previous = *this;
    return --previous;
}

int Date::sprintf(char* buffer, std::size_t size) const noexcept {
    return std::snprintf(buffer, size, "%04d-%02d-%02d", year, month, day);
}

int Date::sprintf(wchar_t* buffer, std::size_t size) const noexcept {
    return std::swprintf(buffer, size, L"%04d-%02d-%02d", year, month, day);
}

// Signed difference of serial numbers; 1 March 2024 minus 28 February 2024 is 2.
int operator-(const Date& a, const Date& b) noexcept {
    return a.toInt() - b.toInt();
}

int daysBetweenTwoDates(const Date& a, const Date& b) noexcept {
    const int diff = a - b;
    return diff < 0 ? -diff : diff;
}

Date& operator+=(Date& date, int days) noexcept {
    // Zero returns at once; a step that stays within the month changes the day alone, and anything
    // else, such as 30 January 2025 plus 5, goes through the serial number and comes out as 4
    // February 2025.
    if (days == 0 || stepWithinMonth(date, days)) {
        return date;
    }
    return intToDate(static_cast<int>(static_cast<long long>(date.toInt()) + days), date);
}

Date& operator-=(Date& date, int days) noexcept {
    // Negating INT_MIN would overflow; that many days lie outside any calendar anyway.
    return date += (days == INT_MIN ? INT_MAX : -days);
}

Date operator+(const Date& date, int days) noexcept {
    Date result = date;
    return result += days;
}

Date operator-(const Date& date, int days) noexcept {
    Date result = date;
    return result -= days;
}

std::size_t DateHash::operator()(const Date& date) const noexcept {
    // XOR of the three fields, cut to 16 bits and sign-extended, so a negative mix gives a large
    // size_t. Swapping day and month leaves it unchanged, so 1 February and 2 January of one year
    // hash alike.
    const auto mixed = static_cast<std::int16_t>(date.month ^ date.year ^ date.day);
    return static_cast<std::size_t>(static_cast<long long>(mixed));
}

Time::Time(const SYSTEMTIME& time) noexcept
    : hour(static_cast<std::int16_t>(time.wHour)), minute(static_cast<std::int16_t>(time.wMinute)),
      second(static_cast<std::int16_t>(time.wSecond)) {}

Time& Time::operator=(const SYSTEMTIME& time) noexcept {
    return *this = Time(time);
}

bool Time::isValid_2400() const noexcept {
    // Through uint16 a negative field such as -1 becomes 65535 and fails every upper bound.
    const auto h = static_cast<std::uint16_t>(hour);
    const auto m = static_cast<std::uint16_t>(minute);
    const auto s = static_cast<std::uint16_t>(second);
    return (h < 24 && m < 60 && s < 60) || (h == 24 && m == 0 && s == 0);
}

int Time::toSecs() const noexcept {
    return hour * 3600 + minute * 60 + second;
}

Time Time::fromSecs(int seconds) noexcept {
    // Truncating division: 90061 gives 25:01:01, and a negative count gives negative fields.
    return Time(seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

int Time::addSecs(int seconds) noexcept {
    const long long total = static_cast<long long>(toSecs()) + seconds;
    // Floor division keeps the remainder in 0 to 86399: 23:00:00 plus 7200 is 90000, one day
    // carried and 01:00:00; 00:30:00 minus 3600 is -1800, day -1 and 23:30:00.
    const long long days = floorDiv<long long>(total, secsPerDay);
    *this = fromSecs(static_cast<int>(total - days * secsPerDay));
    return static_cast<int>(days);
}

Stamp::Stamp(const SYSTEMTIME& fields) noexcept : date(fields), time(fields) {}

Stamp::Stamp(const QDateTime& dateTime) {
    *this = dateTime;
}

Stamp& Stamp::operator=(const QDateTime& dateTime) {
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    date = ymd(d.year(), d.month(), d.day());
    time = Time(t.hour(), t.minute(), t.second());
    return *this;
}

Stamp& Stamp::operator=(const FILETIME& fileTime) noexcept {
    const auto fields = win::fileTimeToSystemTime(fileTime);
    *this = fields ? Stamp(*fields) : ZERO;
    return *this;
}

TimePrecision Stamp::truePrecision() const noexcept {
    if (time.second != 0) {
        return TimePrecision::Second;
    }
    if (time.hour != 0 || time.minute != 0) {
        return TimePrecision::Minute;
    }
    return date.truePrecision();
}

void Stamp::normalizeTime() noexcept {
    // Only hours are carried: hour 49 adds 2 days and leaves 1; minutes, seconds and negative
    // hours stay as they are.
    if (time.hour >= 24) {
        date += time.hour / 24;
        time.hour = static_cast<std::int16_t>(time.hour % 24);
    }
}

Stamp& Stamp::addSecs(int seconds) noexcept {
    // Time::addSecs wraps the time and returns whole days, which then move the date, so 23:30:00
    // plus 3600 lands on 00:30:00 of the next day.
    const int days = time.addSecs(seconds);
    date += days;
    return *this;
}

long long Stamp::toSecs(int epochDay) const noexcept {
    // With the Unix epoch, 2 January 1970 00:00:01 gives (2440589 - 2440588) * 86400 + 1 = 86401.
    return (static_cast<long long>(date.toInt()) - epochDay) * secsPerDay + time.toSecs();
}

Stamp Stamp::fromSecs(long long seconds, int epochDay) noexcept {
    // Floor division puts a negative count before the epoch day: -1 becomes the day before at
    // 23:59:59.
    const long long days = floorDiv<long long>(seconds, secsPerDay);
    Stamp stamp;
    intToDate(static_cast<int>(epochDay + days), stamp.date);
    stamp.time = Time::fromSecs(static_cast<int>(seconds - days * secsPerDay));
    return stamp;
}

long long Stamp::toUnixTime() const noexcept {
    return toSecs(unixEpochDay);
}

Stamp Stamp::fromUnixTime(long long seconds) noexcept {
    return fromSecs(seconds, unixEpochDay);
}

int Stamp::sprintf(char* buffer, std::size_t size, char separator) const noexcept {
    return std::snprintf(buffer, size, "%04d-%02d-%02d%c%02d:%02d:%02d", date.year, date.month,
                         date.day, separator, time.hour, time.minute, time.second);
}

int Stamp::sprintf(wchar_t* buffer, std::size_t size, wchar_t separator) const noexcept {
    // A wchar_t passed through varargs is cast to wint_t, the type %lc expects.
    return std::swprintf(buffer, size, L"%04d-%02d-%02d%lc%02d:%02d:%02d", date.year, date.month,
                         date.day, static_cast<wint_t>(separator), time.hour, time.minute,
                         time.second);
}

bool operator<(const Stamp& a, const Stamp& b) noexcept {
    // Compares fields, not seconds: 24:00:00 on one day sorts before 00:00:00 of the next, since
    // dates are compared first.
    if (!(a.date == b.date)) {
        return a.date < b.date;
    }
    if (a.time.hour != b.time.hour) {
        return a.time.hour < b.time.hour;
    }
    if (a.time.minute != b.time.minute) {
        return a.time.minute < b.time.minute;
    }
    return a.time.second < b.time.second;
}

long long stampToSecs(const Stamp& stamp) noexcept {
    // Counted from serial 0 rather than from an epoch, so differences equal those of toSecs for
    // any epochDay.
    return static_cast<long long>(stamp.date.toInt()) * secsPerDay + stamp.time.toSecs();
}

long long diffSecs(const Stamp& a, const Stamp& b) noexcept {
    return stampToSecs(a) - stampToSecs(b);
}

Stamp& utcNow(Stamp& stamp) {
    // Stamp(SYSTEMTIME) reads fields only up to wSecond, which is where the milliseconds are lost.
    stamp = Stamp(win::systemTime());
    return stamp;
}

Stamp& localNow(Stamp& stamp) {
    stamp = Stamp(win::localTime());
    return stamp;
}

Date& utcToday(Date& date) {
    date = Date(win::systemTime());
    return date;
}

Date localToday() {
    return Date(win::localTime());
}

int guessCentury(int year, YearFormat& format) {
    if (year >= 100) {
        format = YearFormat::FourDigits;
        return year;
    }
    format = YearFormat::TwoDigits;
    return centuryOf(year);
}

int guessCentury(const NumInfo& year, YearFormat& format) {
    if (year.digits < 2) {
        return 0;
    }
    // Three or more digits count as four-digit even for a small value, so 099 stays 99.
    if (year.digits > 2) {
        format = YearFormat::FourDigits;
        return year.value;
    }
    // Exactly two digits go through the integer overload, which takes a value below 100 as a
    // two-digit year.
    return guessCentury(year.value, format);
}

void resetCenturyCache() noexcept {
    // The defaults go back first, so a failed query after the reset leaves 60 and 2000 rather than
    // the old locale's window.
    guess_max_future.store(60, std::memory_order_relaxed);
    guess_higher_century.store(2000, std::memory_order_relaxed);
    centuryCacheFilled.store(false, std::memory_order_release);
}

} // namespace dt
