// Readers of date, time, stamp and offset text. The readers are written once over the code unit
// type and scan forward over the caller's characters without copying them.

#include "common/u_DateParser.h"

#include <cstddef>
#include <istream>
#include <span>
#include <string>
#include <type_traits>

namespace dt {

namespace {

using namespace parse_flags;

// Stamp readers fill their format from here before they read.
constexpr DateTimeFormat dtfStart{nullptr, YearFormat::FourDigits, ' ',
                                  TimeFormat{TimePrecision::Day, AmPm::None, true, ':'}};

// Compares against the code unit's own '0' and '9', so it works the same for char and wchar_t.
template <typename C>
bool isDigit(C c) {
    return c >= C('0') && c <= C('9');
}

template <typename C>
int digitValue(C c) {
    // Only meaningful after isDigit has held; it gives the unit's offset from '0'.
    return static_cast<int>(c - C('0'));
}

// Blanks are units up to 0x20, compared unsigned so that no wide unit reads as one.
template <typename C>
bool isBlank(C c) {
    return static_cast<std::make_unsigned_t<C>>(c) <= 0x20;
}

template <typename C>
bool isWhiteSpace(C c) {
    // The six C white-space units only; unlike isBlank, other control units do not count.
    return c == C(' ') || c == C('\t') || c == C('\n') || c == C('\v') || c == C('\f') ||
           c == C('\r');
}

template <typename C>
bool twoDigitsAt(const C* p, const C* end) {
    // The length is checked first, so it never reads past end; a third digit after the two is not
    // looked at.
    return end - p >= 2 && isDigit(p[0]) && isDigit(p[1]);
}

template <typename C>
int twoDigitValue(const C* p) {
    return digitValue(p[0]) * 10 + digitValue(p[1]);
}

// n digits at p, not followed by a further digit.
template <typename C>
bool exactDigitsAt(const C* p, const C* end, std::ptrdiff_t n) {
    // Example with n = 8: "20250706" passes, and so does "20250706T1", but "202507061" fails
    // because a ninth digit follows.
    if (end - p < n) {
        return false;
    }
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        if (!isDigit(p[i])) {
            return false;
        }
    }
    return end - p == n || !isDigit(p[n]);
}

template <typename C>
const C* endOf(const C* text) {
    // A null text gives a null end, so the range is empty and the readers fail on it without
    // dereferencing.
    return text == nullptr ? nullptr : text + std::char_traits<C>::length(text);
}

// A run of digits; the value is kept only while it fits (longer runs are refused anyway).
template <typename C>
NumInfo readNumber(const C*& p, const C* end) {
    NumInfo num;
    while (p != end && isDigit(*p)) {
        // At most nine digits are added, so the value stays below one billion; digits still counts
        // every unit so callers can refuse over-long runs by size.
        if (num.digits < 9) {
            num.value = num.value * 10 + digitValue(*p);
        }
        ++num.digits;
        ++p;
    }
    return num;
}

bool isDateNumberSize(const NumInfo& num) {
    // Three-digit and five-or-more-digit numbers are never date parts, so "123-4-5" fails to
    // split.
    return num.digits == 1 || num.digits == 2 || num.digits == 4;
}

// The delimiter as the layouts hold it; none for a unit that a narrow delimiter cannot stand
// for (NUL means "no delimiter", and a wide unit must not match by its low byte).
template <typename C>
bool narrowDelimiter(C unit, char& delimiter) {
    if constexpr (std::is_same_v<C, char>) {
        delimiter = unit;
    } else {
        // Example: a wide dash above 0x7F returns false instead of matching a narrow delimiter by
        // its truncated low byte.
        if (static_cast<std::make_unsigned_t<C>>(unit) > 0x7F) {
            return false;
        }
        delimiter = static_cast<char>(unit);
    }
    return delimiter != 0;
}

// Leaves p right after the last digit of the date.
template <typename C>
bool splitAt(const C*& p, const C* end, SplitDate& split) {
    // The split is cleared first, so numbers that the text does not supply stay as the default
    // NumInfo.
    split = SplitDate{};
    if (p == end || !isDigit(*p)) {
        return false;
    }
    // The eight-digit form is tried before the delimited one, so "20250706" becomes four numbers
    // 20, 25, 07, 06.
    if (exactDigitsAt(p, end, 8)) {
        for (std::size_t i = 0; i < 4; ++i) {
            split.nums[i] = NumInfo{twoDigitValue(p + 2 * i), 2};
        }
        // Delimiter 0 marks the undelimited form; matchDate then builds the year from two numbers
        // as century and rest.
        split.delimiter = 0;
        split.precision = TimePrecision::Day;
        p += 8;
        return true;
    }
    const NumInfo first = readNumber(p, end);
    // A lone number such as "2025" fails here: a delimiter must follow the first number.
    if (!isDateNumberSize(first) || p == end || !narrowDelimiter(*p, split.delimiter)) {
        return false;
    }
    // The delimiter is kept in the code-unit type, so the second one must equal it exactly;
    // "2025-07/06" fails at the later check.
    const C delimiter = *p++;
    const NumInfo second = readNumber(p, end);
    // Two four-digit numbers such as "2025-2026" are refused, since no layout has two years.
    if (!isDateNumberSize(second) || (first.digits == 4 && second.digits == 4)) {
        return false;
    }
    split.nums[0] = first;
    split.nums[1] = second;
    // Two numbers reaching the end give Month precision, e.g. "2025-07"; any other unit after them
    // must be the same delimiter, so "2025-07 x" fails.
    if (p == end) {
        split.precision = TimePrecision::Month;
        return true;
    }
    if (*p != delimiter) {
        return false;
    }
    ++p;
    const NumInfo third = readNumber(p, end);
    // A four-digit third number is only a year after two short numbers: "7/6/2025" splits,
    // "2025-07-2025" does not.
    if (!isDateNumberSize(third) ||
        (third.digits == 4 && (first.digits > 2 || second.digits > 2))) {
        return false;
    }
    split.nums[2] = third;
    split.precision = TimePrecision::Day;
    // The unit after the third number is not checked here; callers decide whether it may follow.
    return true;
}

template <typename C>
bool splitWithTerminator(const C*& cursor, const C* end, SplitDate& split, C& terminator) {
    if (!splitAt(cursor, end, split)) {
        return false;
    }
    // The cursor moves past the terminator; at the end of the text nothing is skipped and 0 is
    // reported.
    terminator = cursor == end ? C(0) : *cursor++;
    return true;
}

template <typename C>
bool splitWhole(const C* first, const C* last, SplitDate& split) {
    // Succeeds only when splitting consumed the whole range, so "2025-07-06x" fails.
    return splitAt(first, last, split) && first == last;
}

// Tries the layouts in order; the year format is written only for the layout that matches.
const DateFormat* matchFirst(const SplitDate& split, std::span<const DateFormat> formats,
                             Date& date, YearFormat& yearFormat) {
    for (const DateFormat& format : formats) {
        // Each layout gets its own copy because matchDate may set FourDigits even on a layout that
        // then fails validation; only the winner's result reaches the caller.
        YearFormat candidate = yearFormat;
        if (matchDate(split, format, date, candidate)) {
            yearFormat = candidate;
            return &format;
        }
    }
    return nullptr;
}

template <typename C>
const DateFormat* readWholeDate(const C* first, const C* last, std::span<const DateFormat> formats,
                                Date& date, YearFormat& yearFormat, TimePrecision& precision) {
    SplitDate split;
    if (!splitWhole(first, last, split)) {
        return nullptr;
    }
    // The precision is written before matching, so it is set even when no layout matches.
    precision = split.precision;
    return matchFirst(split, formats, date, yearFormat);
}

template <typename C>
bool isMarkerLetter(C c) {
    return c == C('A') || c == C('a') || c == C('P') || c == C('p');
}

// Leaves p where reading stopped.
template <typename C>
bool readTime(const C*& p, const C* end, Time& time, TimeFormat& format, unsigned flags) {
    // Both outputs are reset first; fields the text does not supply keep these starting values.
    time = Time{};
    format = TimeFormat::NUL;
    const bool secondsAllowed = (flags & noSeconds) == 0;
    if (secondsAllowed && exactDigitsAt(p, end, 6)) {
        // hhmmss; what follows is left for the caller.
        time = Time(twoDigitValue(p), twoDigitValue(p + 2), twoDigitValue(p + 4));
        format.precision = TimePrecision::Second;
        p += 6;
        // No blank or am/pm marker is read after the compact form; with allowTrailing the cursor
        // stays right after the six digits.
        return (p == end || (flags & allowTrailing) != 0) && time.isValid_2400();
    }
    if (p == end || !isDigit(*p)) {
        return false;
    }
    int hour = digitValue(*p++);
    if (p != end && isDigit(*p)) {
        // The hour takes one or two digits; "123:45" fails because ':' must follow them.
        hour = hour * 10 + digitValue(*p++);
    }
    if (p == end || *p != C(':')) {
        return false;
    }
    ++p;
    format.delimiter = ':';
    // Minutes need two digits, so "14:5" fails.
    if (!twoDigitsAt(p, end)) {
        return false;
    }
    time = Time(hour, twoDigitValue(p), 0);
    p += 2;
    format.precision = TimePrecision::Minute;
    if (p == end) {
        // A text ending at the minutes, such as "14:05", succeeds unless rejectEndAfterMinutes is
        // set.
        return (flags & rejectEndAfterMinutes) == 0 && time.isValid_2400();
    }
    if (*p == C(':')) {
        if (!secondsAllowed) {
            return false;
        }
        ++p;
        if (!twoDigitsAt(p, end)) {
            return false;
        }
        time.second = static_cast<std::int16_t>(twoDigitValue(p));
        p += 2;
        format.precision = TimePrecision::Second;
        if (p != end && *p == C('.')) {
            ++p;
            const NumInfo fraction = readNumber(p, end);
            // The fraction is consumed but not stored; "14:05:09." fails because it has no digits,
            // and seven digits also fail.
            if (fraction.digits < 1 || fraction.digits > 6) {
                return false;
            }
        }
    }
    // The last unit of the text is never skipped, so trailing blanks leave the cursor on one.
    while (end - p > 1 && isBlank(*p)) {
        ++p;
        format.blank = true;
    }
    if (p != end && isMarkerLetter(*p)) {
        const bool pm = *p == C('P') || *p == C('p');
        const bool upper = *p == C('A') || *p == C('P');
        ++p;
        // A marker may be a single letter ("2p") or take an M in either case; the case of the
        // first letter selects the upper or lower style.
        const bool withM = p != end && (*p == C('M') || *p == C('m'));
        if (withM) {
            ++p;
        }
        format.amPm = upper ? (withM ? AmPm::Upper : AmPm::UpperLetter)
                            : (withM ? AmPm::Lower : AmPm::LowerLetter);
        // A marker after an hour above 12 is refused, e.g. "13:00 PM".
        if (time.hour > 12) {
            return false;
        }
        // Example: 12 AM becomes hour 0, 3 PM becomes 15, while 12 PM stays 12.
        if (time.hour == 12 && !pm) {
            time.hour = 0;
        } else if (pm && time.hour >= 1 && time.hour <= 11) {
            time.hour = static_cast<std::int16_t>(time.hour + 12);
        }
        if (p == end) {
            // Ending on the marker succeeds whatever the flags.
            return time.isValid_2400();
        }
    }
    return (p == end || (flags & allowTrailing) != 0) && time.isValid_2400();
}

template <typename C>
bool timeOverRange(const C* first, const C* last, Time& time, TimeFormat& format, unsigned flags) {
    // The start pointer is a copy, so the caller's pointer is not moved; only the result counts.
    return readTime(first, last, time, format, flags);
}

// Returns where reading stopped, or null.
template <typename C>
const C* readStamp(const C* p, const C* end, Stamp& stamp, DateTimeFormat& format,
                   std::span<const DateFormat> formats, unsigned flags) {
    // The format is reset to the starting layout, so a date-only stamp reports separator ' ' and
    // the starting time format with the split's precision.
    format = dtfStart;
    SplitDate split;
    if (!splitAt(p, end, split)) {
        return nullptr;
    }
    format.timeFormat.precision = split.precision;
    const C* stop = p;
    if (p == end) {
        stamp.time = Time::MIDNIGHT;
    } else if (*p == C(' ') || *p == C('T') || *p == C('t')) {
        // A time may only follow a full date, so "2025-07 14:00" fails.
        if (split.precision != TimePrecision::Day) {
            return nullptr;
        }
        format.separator = static_cast<char>(*p);
        stop = p + 1;
        // The caller's flags reach the time reader, and stop advances to where the time stopped.
        if (!readTime(stop, end, stamp.time, format.timeFormat, flags)) {
            return nullptr;
        }
    } else if ((flags & allowTrailing) != 0) {
        stamp.time = Time::MIDNIGHT;
    } else {
        return nullptr;
    }
    // Layouts are matched only after the time has read, so a bad time fails before any layout is
    // tried.
    const DateFormat* matched = matchFirst(split, formats, stamp.date, format.yearFormat);
    if (matched == nullptr) {
        return nullptr;
    }
    // Run after the date is known; the header states that an hour of 24 moves to the next day.
    stamp.normalizeTime();
    format.dateFormat = matched;
    return stop;
}

template <typename C>
bool wideStamp(const C*& cursor, const C* end, Stamp& stamp, DateTimeFormat& format,
               std::span<const DateFormat> formats, unsigned flags) {
    const C* stop = readStamp(cursor, end, stamp, format, formats, flags);
    if (stop == nullptr) {
        return false;
    }
    // The caller's cursor moves only on success, unlike the time readers, whose cursor stays where
    // reading stopped even on failure.
    cursor = stop;
    return true;
}

bool readTimezone(const char* p, const char* end, int& offset, char delimiter, unsigned flags) {
    if (p == end) {
        return false;
    }
    // Only an uppercase 'Z' means UTC; a lowercase 'z' fails further down.
    if (*p == 'Z') {
        ++p;
        if (p == end || (flags & allowTrailing) != 0) {
            offset = 0;
            return true;
        }
        return false;
    }
    int sign = 1;
    if (*p == '+' || *p == '-') {
        sign = *p == '-' ? -1 : 1;
        ++p;
        // A sign with nothing after it fails.
        if (p == end) {
            return false;
        }
    }
    const char* digitsEnd = p;
    while (digitsEnd != end && isDigit(*digitsEnd)) {
        ++digitsEnd;
    }
    int hours = 0;
    int minutes = 0;
    if (digitsEnd == end) {
        // Digits running to the end must be exactly four: "+0530" reads, "+05" and "+530" fail.
        if (end - p != 4) {
            return false;
        }
        hours = twoDigitValue(p);
        minutes = twoDigitValue(p + 2);
        p = end;
    } else {
        const auto hourDigits = digitsEnd - p;
        // With a delimiter the hours take one or two digits: "5:30" and "-05:30" read.
        if (hourDigits < 1 || hourDigits > 2) {
            return false;
        }
        hours = hourDigits == 1 ? digitValue(*p) : twoDigitValue(p);
        p = digitsEnd;
        // The digit run stopped before end here, so this dereference stays inside the text.
        if (*p != delimiter) {
            return false;
        }
        ++p;
        // Minutes must be exactly two digits not followed by another digit, so "05:300" fails.
        if (!exactDigitsAt(p, end, 2)) {
            return false;
        }
        minutes = twoDigitValue(p);
        p += 2;
    }
    if (hours > 23 || minutes > 59) {
        return false;
    }
    if (p != end && (flags & allowTrailing) == 0) {
        return false;
    }
    // Example: "-05:30" gives -(5 * 3600 + 30 * 60) = -19800 seconds.
    offset = sign * (hours * 3600 + minutes * 60);
    return true;
}

bool readStampTz(const char* first, const char* last, StampTz& stamp, DateTimeFormat& format,
                 const DateFormat& dateFormat, unsigned flags) {
    // The stamp is always read with allowTrailing so the offset may follow; the caller's flags
    // only reach the offset reader.
    const char* p =
        readStamp(first, last, static_cast<Stamp&>(stamp), format, {&dateFormat, 1}, allowTrailing);
    if (p == nullptr) {
        return false;
    }
    // Reset before reading the offset so that a failed offset leaves 0 while the stamp stays
    // filled.
    stamp.offset = 0;
    // One white-space unit is skipped; after a time, readTime's blank loop has usually already
    // passed blanks before the offset and recorded them in the format.
    if (p != last && isWhiteSpace(*p)) {
        ++p;
    }
    int offset = 0;
    if (!readTimezone(p, last, offset, ':', flags)) {
        return false;
    }
    stamp.offset = offset;
    return true;
}

StampTz readIntervalHalf(std::string_view text) {
    const char* const end = text.data() + text.size();
    Stamp stamp;
    DateTimeFormat format;
    // Each half uses the STD layout with trailing text allowed so that an offset can follow.
    const char* p =
        readStamp(text.data(), end, stamp, format, {&DateFormat::STD, 1}, allowTrailing);
    if (p == nullptr) {
        return StampTz{};
    }
    if (p != end && isWhiteSpace(*p)) {
        ++p;
    }
    int offset = 0;
    // Flags 0 make the offset end the half; an unreadable offset leaves 0 and the stamp is still
    // kept.
    if (!readTimezone(p, end, offset, ':', 0)) {
        offset = 0;
    }
    return StampTz(stamp, offset);
}

std::span<const DateFormat> one(const DateFormat& format) {
    // A one-element span over the caller's layout; the matched layout pointer stored in a format
    // points at this object.
    return {&format, 1};
}

} // namespace

bool splitDate(const char*& cursor, const char* end, SplitDate& split, char& terminator) noexcept {
    return splitWithTerminator(cursor, end, split, terminator);
}

bool splitDate(const wchar_t*& cursor, const wchar_t* end, SplitDate& split,
               wchar_t& terminator) noexcept {
    return splitWithTerminator(cursor, end, split, terminator);
}

bool splitDate(const char* first, const char* last, SplitDate& split) noexcept {
    return splitWhole(first, last, split);
}

bool splitDate(std::string_view text, SplitDate& split) noexcept {
    return splitWhole(text.data(), text.data() + text.size(), split);
}

bool splitDate(std::wstring_view text, SplitDate& split) noexcept {
    return splitWhole(text.data(), text.data() + text.size(), split);
}

bool splitDate(const char* text, SplitDate& split) noexcept {
    // A null text becomes an empty range, so the split fails.
    return splitWhole(text, endOf(text), split);
}

bool splitDate(const wchar_t* text, SplitDate& split) noexcept {
    return splitWhole(text, endOf(text), split);
}

bool matchDate(const SplitDate& split, const DateFormat& format, Date& date,
               YearFormat& yearFormat) {
    // Delimiters must be equal, so the eight-digit form (delimiter 0) only matches layouts whose
    // delimiter is 0.
    if (split.delimiter != format.delimiter) {
        return false;
    }
    date = Date::ZERO;
    std::size_t next = 0;
    // Numbers are consumed in text order as the layout's fields ask for them; running out gives
    // null and fails the layout.
    const auto take = [&]() -> const NumInfo* {
        return next < split.nums.size() ? &split.nums[next++] : nullptr;
    };
    for (const DateNumberMeaning field : format.fields) {
        switch (kindOf(field)) {
        case kindDay: {
            // At Month precision the day consumes no number and becomes 1: "2025-07" reads as the
            // first of July.
            if (split.precision == TimePrecision::Month) {
                date.day = 1;
                break;
            }
            const NumInfo* num = take();
            if (num == nullptr || num->digits > 2) {
                return false;
            }
            date.day = static_cast<std::int16_t>(num->value);
            break;
        }
        case kindMonth: {
            const NumInfo* num = take();
            if (num == nullptr || num->digits > 2) {
                return false;
            }
            date.month = static_cast<std::int16_t>(num->value);
            break;
        }
        case kindYear: {
            if (format.delimiter == 0) {
                const NumInfo* century = take();
                const NumInfo* rest = take();
                // Example: numbers 20 and 25 give year 2025; a century of 0, as in "00250706", is
                // refused.
                if (century == nullptr || rest == nullptr || century->value < 1) {
                    return false;
                }
                date.year = static_cast<std::int16_t>(century->value * 100 + rest->value);
                break;
            }
            const NumInfo* num = take();
            if (num == nullptr) {
                return false;
            }
            if (num->digits == 2) {
                // Two digits get a century from guessCentury with the current year format; four
                // digits are kept and set FourDigits.
                date.year = static_cast<std::int16_t>(guessCentury(num->value, yearFormat));
            } else if (num->digits == 4) {
                date.year = static_cast<std::int16_t>(num->value);
                yearFormat = YearFormat::FourDigits;
            } else {
                return false;
            }
            break;
        }
        default:
            // Any field kind other than day, month or year fails the layout.
            return false;
        }
    }
    // Ranges are checked only here, so "2025-13-01" splits but fails every layout.
    return date.isValid();
}

void matchAndDelete(const SplitDate& split, std::vector<DateFormat>& formats) {
    std::erase_if(formats, [&split](const DateFormat& format) {
        Date date;
        // Each layout is tried with a fresh AsLayout year format; the date read is thrown away.
        YearFormat yearFormat = YearFormat::AsLayout;
        return !matchDate(split, format, date, yearFormat);
    });
}

const DateFormat* parseDate(std::string_view text, Date& date, YearFormat& yearFormat,
                            TimePrecision& precision, const std::vector<DateFormat>& formats) {
    return readWholeDate(text.data(), text.data() + text.size(), formats, date, yearFormat,
                         precision);
}

const DateFormat* parseDate(std::wstring_view text, Date& date, YearFormat& yearFormat,
                            TimePrecision& precision, const std::vector<DateFormat>& formats) {
    return readWholeDate(text.data(), text.data() + text.size(), formats, date, yearFormat,
                         precision);
}

// Over the process-wide list dateFormats; the year format and precision found are discarded.
const DateFormat* parseDate(std::string_view text, Date& date) {
    YearFormat yearFormat = YearFormat::AsLayout;
    TimePrecision precision = TimePrecision::Day;
    return parseDate(text, date, yearFormat, precision, dateFormats);
}

const DateFormat* parseDate(std::wstring_view text, Date& date) {
    YearFormat yearFormat = YearFormat::AsLayout;
    TimePrecision precision = TimePrecision::Day;
    return parseDate(text, date, yearFormat, precision, dateFormats);
}

bool parseDate(std::string_view text, const DateFormat& format, Date& date, YearFormat& yearFormat,
               TimePrecision& precision) {
    return readWholeDate(text.data(), text.data() + text.size(), one(format), date, yearFormat,
                         precision) != nullptr;
}

bool parseDate(std::wstring_view text, const DateFormat& format, Date& date, YearFormat& yearFormat,
               TimePrecision& precision) {
    return readWholeDate(text.data(), text.data() + text.size(), one(format), date, yearFormat,
                         precision) != nullptr;
}

bool parseDate(const char* first, const char* last, const DateFormat& format, Date& date,
               YearFormat& yearFormat, TimePrecision& precision) {
    SplitDate split;
    // Unlike the view forms, the range need not end at the date; the precision is written before
    // matching.
    if (!splitAt(first, last, split)) {
        return false;
    }
    precision = split.precision;
    return matchFirst(split, one(format), date, yearFormat) != nullptr;
}

std::istream& operator>>(std::istream& in, Date& date) {
    std::string word;
    if (!(in >> word)) {
        return in;
    }
    Date read;
    YearFormat yearFormat = YearFormat::AsLayout;
    TimePrecision precision = TimePrecision::Day;
    // Failure leaves the date as it was and does not set the stream's fail bit.
    if (parseDate(word, DateFormat::STD, read, yearFormat, precision)) {
        date = read;
    }
    return in;
}

bool parseTime(std::string_view text, Time& time, TimeFormat& format, unsigned flags) noexcept {
    return timeOverRange(text.data(), text.data() + text.size(), time, format, flags);
}

bool parseTime(std::wstring_view text, Time& time, TimeFormat& format, unsigned flags) noexcept {
    return timeOverRange(text.data(), text.data() + text.size(), time, format, flags);
}

// The caller's cursor is moved by reference and stays where reading stopped, even on failure.
bool parseTime(const char*& cursor, const char* end, Time& time, TimeFormat& format,
               unsigned flags) noexcept {
    return readTime(cursor, end, time, format, flags);
}

bool parseTime(const wchar_t*& cursor, const wchar_t* end, Time& time, TimeFormat& format,
               unsigned flags) noexcept {
    return readTime(cursor, end, time, format, flags);
}

bool parseTime(const char* text, Time& time, TimeFormat& format, unsigned flags) noexcept {
    return timeOverRange(text, endOf(text), time, format, flags);
}

bool parseTime(const wchar_t* text, Time& time, TimeFormat& format, unsigned flags) noexcept {
    return timeOverRange(text, endOf(text), time, format, flags);
}

const char* parseStamp(std::string_view text, Stamp& stamp, DateTimeFormat& format,
                       const std::vector<DateFormat>& formats, unsigned flags) {
    // The narrow forms return the stop position, so callers can continue reading after the stamp.
    return readStamp(text.data(), text.data() + text.size(), stamp, format, formats, flags);
}

const char* parseStamp(std::string_view text, Stamp& stamp, DateTimeFormat& format,
                       const DateFormat& dateFormat, unsigned flags) {
    return readStamp(text.data(), text.data() + text.size(), stamp, format, one(dateFormat), flags);
}

const char* parseStamp(const char* first, const char* last, Stamp& stamp, DateTimeFormat& format,
                       const std::vector<DateFormat>& formats, unsigned flags) {
    return readStamp(first, last, stamp, format, formats, flags);
}

const char* parseStamp(const char* first, const char* last, Stamp& stamp, DateTimeFormat& format,
                       const DateFormat& dateFormat, unsigned flags) {
    return readStamp(first, last, stamp, format, one(dateFormat), flags);
}

const char* parseStamp(const char* text, Stamp& stamp, DateTimeFormat& format,
                       const std::vector<DateFormat>& formats, unsigned flags) {
    return readStamp(text, endOf(text), stamp, format, formats, flags);
}

const char* parseStamp(const char* text, Stamp& stamp, DateTimeFormat& format,
                       const DateFormat& dateFormat, unsigned flags) {
    return readStamp(text, endOf(text), stamp, format, one(dateFormat), flags);
}

bool parseStamp(std::wstring_view text, Stamp& stamp, DateTimeFormat& format,
                const std::vector<DateFormat>& formats, unsigned flags) {
    // The wide view forms report only success; the stop position is not returned.
    return readStamp(text.data(), text.data() + text.size(), stamp, format, formats, flags) !=
           nullptr;
}

bool parseStamp(std::wstring_view text, Stamp& stamp, DateTimeFormat& format,
                const DateFormat& dateFormat, unsigned flags) {
    return readStamp(text.data(), text.data() + text.size(), stamp, format, one(dateFormat),
                     flags) != nullptr;
}

bool parseStamp(const wchar_t*& cursor, const wchar_t* end, Stamp& stamp, DateTimeFormat& format,
                const std::vector<DateFormat>& formats, unsigned flags) {
    // The cursor advances only on success.
    return wideStamp(cursor, end, stamp, format, formats, flags);
}

bool parseStamp(const wchar_t*& cursor, const wchar_t* end, Stamp& stamp, DateTimeFormat& format,
                const DateFormat& dateFormat, unsigned flags) {
    return wideStamp(cursor, end, stamp, format, one(dateFormat), flags);
}

bool parseStamp(const wchar_t* text, Stamp& stamp, DateTimeFormat& format,
                const std::vector<DateFormat>& formats, unsigned flags) {
    return readStamp(text, endOf(text), stamp, format, formats, flags) != nullptr;
}

bool parseStamp(const wchar_t* text, Stamp& stamp, DateTimeFormat& format,
                const DateFormat& dateFormat, unsigned flags) {
    return readStamp(text, endOf(text), stamp, format, one(dateFormat), flags) != nullptr;
}

bool parseTimezone(const char* first, const char* last, int& offset, char delimiter,
                   unsigned flags) noexcept {
    // Only narrow text is accepted for offsets.
    return readTimezone(first, last, offset, delimiter, flags);
}

bool parseTimezone(std::string_view text, int& offset, char delimiter, unsigned flags) noexcept {
    return readTimezone(text.data(), text.data() + text.size(), offset, delimiter, flags);
}

bool parseStampTz(std::string_view text, StampTz& stamp, DateTimeFormat& format,
                  const DateFormat& dateFormat, unsigned flags) {
    // The flags apply only to the offset, never to the stamp part.
    return readStampTz(text.data(), text.data() + text.size(), stamp, format, dateFormat, flags);
}

bool parseStampTz(const char* first, const char* last, StampTz& stamp, DateTimeFormat& format,
                  const DateFormat& dateFormat, unsigned flags) {
    return readStampTz(first, last, stamp, format, dateFormat, flags);
}

std::pair<StampTz, StampTz> parseStampInterval(std::string_view text, std::string_view separator) {
    // An empty separator is found at position 0, so the first half is empty and reads as zero.
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) {
        return {};
    }
    return {readIntervalHalf(text.substr(0, at)),
            readIntervalHalf(text.substr(at + separator.size()))};
}

} // namespace dt
