// Writers of date and time text. Everything is built narrow once; the wide forms widen the result
// unit by unit, which gives the same characters because all but the delimiters are ASCII.

#include "common/date_format.h"

#include "common/calendar.h"
#include "common/str_text.h"
#include "platform/win/system_time.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <chrono>
#include <cstddef>
#include <ostream>

namespace dt {

namespace {

constexpr std::string_view badFormat = "#FORMAT?#";

// Each byte goes through unsigned char, so a byte above 0x7F becomes the code point of the same
// value (its Latin-1 reading) instead of a negative wchar_t.
std::wstring widen(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (const char c : text) {
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    }
    return wide;
}

// As printf's "%0*d": the sign first, then zeros up to the width.
std::string zeroPadded(long long value, int width) {
    // The sign takes one place of the width: zeroPadded(-5, 3) pads "5" to two digits and gives
    // "-05", while zeroPadded(5, 3) gives "005". A number already as wide as the width is left as
    // it is.
    const bool negative = value < 0;
    std::string digits = std::to_string(negative ? -value : value);
    const std::size_t wanted = static_cast<std::size_t>(negative ? width - 1 : width);
    if (digits.size() < wanted) {
        digits.insert(0, wanted - digits.size(), '0');
    }
    return negative ? "-" + digits : digits;
}

void appendDelimiter(std::string& text, char delimiter) {
    if (delimiter != 0) {
        text += delimiter;
    }
}

std::string fieldText(const Date& date, DateNumberMeaning field, YearFormat yearFormat) {
    // A field value outside the width table writes nothing.
    const auto index = static_cast<std::size_t>(field);
    if (index >= convert_length.size()) {
        return {};
    }
    int value = 0;
    switch (kindOf(field)) {
    case kindDay:
        value = date.day;
        break;
    case kindMonth:
        value = date.month;
        break;
    default: {
        // The year is cut to two digits when the caller asks for it, or when it defers to the
        // layout and the field is yy: 2025 gives 25 and 2007 gives 7, written 07 at the yy width
        // of two.
        const bool twoDigits =
            yearFormat == YearFormat::TwoDigits ||
            (yearFormat == YearFormat::AsLayout && field == DateNumberMeaning::yy);
        value = twoDigits ? date.year % 100 : date.year;
        break;
    }
    }
    return str::i2aPad(value, static_cast<std::size_t>(convert_length[index]), '0');
}

// The layout's fields in order, the day left out when withDay is false.
std::string fieldsText(const Date& date, const DateFormat& format, YearFormat yearFormat,
                       bool withDay) {
    std::string text;
    // first stays true until a field is written, so a day dropped from the front of the layout
    // leaves no leading delimiter: d.mm.yyyy at Month gives 07.2025.
    bool first = true;
    for (const DateNumberMeaning field : format.fields) {
        if (!withDay && kindOf(field) == kindDay) {
            continue;
        }
        if (!first) {
            appendDelimiter(text, format.delimiter);
        }
        text += fieldText(date, field, yearFormat);
        first = false;
    }
    return text;
}

std::string weekText(const Date& date) {
    WeekDate week;
    dateToWeekDate(date, week);
    std::string text = zeroPadded(week.year, 4) + "-w" + zeroPadded(week.week, 2);
    // Monday (weekday 0) is left out; other days are written 1-based, so Sunday, 6, becomes -7.
    if (week.weekday != 0) {
        text += '-';
        text += std::to_string(week.weekday + 1);
    }
    return text;
}

std::string_view amPmMarker(AmPm style, bool pm) {
    switch (style) {
    case AmPm::UpperLetter:
        return pm ? "P" : "A";
    case AmPm::Upper:
        return pm ? "PM" : "AM";
    case AmPm::LowerLetter:
        return pm ? "p" : "a";
    case AmPm::Lower:
        return pm ? "pm" : "am";
    default:
        return {};
    }
}

bool finerThanDay(TimePrecision precision) {
    return static_cast<int>(precision) > static_cast<int>(TimePrecision::Day);
}

} // namespace

std::string dateToString(const Date& date, const DateFormat& format, YearFormat yearFormat,
                         TimePrecision precision) {
    // Year ignores the layout and the year format. Quarter is (month - 1) / 3 + 1, so July gives 6
    // / 3 + 1 = 3. Every other precision writes the full layout.
    switch (precision) {
    case TimePrecision::Year:
        return std::to_string(date.year);
    case TimePrecision::Quarter:
        return zeroPadded(date.year, 4) + "-q" + std::to_string((date.month - 1) / 3 + 1);
    case TimePrecision::Month:
        return fieldsText(date, format, yearFormat, false);
    case TimePrecision::Week:
        return weekText(date);
    default:
        return fieldsText(date, format, yearFormat, true);
    }
}

std::wstring dateToWstring(const Date& date, const DateFormat& format, YearFormat yearFormat,
                           TimePrecision precision) {
    return widen(dateToString(date, format, yearFormat, precision));
}

std::string dateToString(const Date& date, std::string_view formatText, YearFormat yearFormat,
                         TimePrecision precision) {
    DateFormat format;
    // The layout text is read again on every call.
    if (!parseDateFormat(formatText, format)) {
        return std::string(badFormat);
    }
    return dateToString(date, format, yearFormat, precision);
}

std::wstring dateToWstring(const Date& date, std::string_view formatText, YearFormat yearFormat,
                           TimePrecision precision) {
    return widen(dateToString(date, formatText, yearFormat, precision));
}

std::string timeToString(const Time& time, const TimeFormat& format) {
    const bool twelveHour = format.amPm != AmPm::None;
    int hour = time.hour;
    // Hours 0 and 12 both become 12, so 0:30 reads 12:30 with an AM marker and 14:05 reads 2:05
    // with a PM marker; the marker is chosen from the unreduced hour.
    if (twelveHour) {
        hour %= 12;
        if (hour == 0) {
            hour = 12;
        }
    }
    // The 12-hour clock writes the hour without a leading zero.
    std::string text = zeroPadded(hour, twelveHour ? 1 : 2);
    appendDelimiter(text, format.delimiter);
    text += zeroPadded(time.minute, 2);
    // Seconds are written for every precision other than Minute.
    if (format.precision != TimePrecision::Minute) {
        appendDelimiter(text, format.delimiter);
        text += zeroPadded(time.second, 2);
    }
    if (twelveHour) {
        if (format.blank) {
            text += ' ';
        }
        text += amPmMarker(format.amPm, time.hour >= 12);
    }
    return text;
}

std::wstring timeToWstring(const Time& time, const TimeFormat& format) {
    return widen(timeToString(time, format));
}

std::string stampToString(const Stamp& stamp, const DateTimeFormat& format) {
    // A null layout falls back to STD.
    const DateFormat& layout = format.dateFormat != nullptr ? *format.dateFormat : DateFormat::STD;
    std::string text =
        dateToString(stamp.date, layout, format.yearFormat, format.timeFormat.precision);
    // Day and coarser precisions end after the date, with no separator.
    if (!finerThanDay(format.timeFormat.precision)) {
        return text;
    }
    appendDelimiter(text, format.separator);
    text += timeToString(stamp.time, format.timeFormat);
    return text;
}

std::wstring stampToWstring(const Stamp& stamp, const DateTimeFormat& format) {
    return widen(stampToString(stamp, format));
}

std::string timezoneToString(int offset, char delimiter) {
    // Widened before negating, so the most negative int turns positive. Example: -12600 gives 3
    // hours and 30 minutes, written -03:30.
    const long long absolute = offset < 0 ? -static_cast<long long>(offset) : offset;
    std::string text(1, offset < 0 ? '-' : '+');
    text += zeroPadded(absolute / 3600 % 24, 2);
    appendDelimiter(text, delimiter);
    text += zeroPadded(absolute % 3600 / 60, 2);
    return text;
}

std::string stampTzToString(const StampTz& stamp, const DateTimeFormat& format) {
    // The offset follows the time directly, always with a colon, whatever the format's delimiters.
    return stampToString(stamp, format) + timezoneToString(stamp.offset, ':');
}

std::wstring timezoneName(int offset) {
    std::wstring name = L"UTC";
    if (offset == 0) {
        return name;
    }
    const long long absolute = offset < 0 ? -static_cast<long long>(offset) : offset;
    // A negative offset uses U+2212 rather than a hyphen.
    name += offset > 0 ? L'+' : L'\u2212';
    // Hours are unpadded; minutes appear only when the offset is not whole hours, and seconds only
    // when it is not whole minutes: 19800 gives UTC+5:30 and 30 gives UTC+0:00:30.
    name += std::to_wstring(absolute / 3600);
    const long long rest = absolute % 3600;
    if (rest != 0) {
        name += L':';
        name += widen(zeroPadded(rest / 60, 2));
        if (rest % 60 != 0) {
            name += L':';
            name += widen(zeroPadded(rest % 60, 2));
        }
    }
    return name;
}

std::wstring currentLocalTime() {
    const bool twelveHour =
        isDisplayAmPmTimeFormat(QLocale::system().timeFormat(QLocale::LongFormat));
    // The clock reading is cut to milliseconds and laid out in the computer's zone by Qt.
    const auto msecs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           win::systemClockNow().time_since_epoch())
                           .count();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
    // Dots separate the time fields, and Qt's ap writes the am or pm marker.
    return now
        .toString(twelveHour ? QStringLiteral(" yyyy-MM-dd h.mm.ssap")
                             : QStringLiteral(" yyyy-MM-dd hh.mm.ss"))
        .toStdWString();
}

bool isDisplayAmPmTimeFormat(const QString& format) {
    // Either letter anywhere in the text counts.
    return format.contains(QLatin1Char('a')) || format.contains(QLatin1Char('A'));
}

std::ostream& operator<<(std::ostream& out, const Date& date) {
    return out << dateToString(date, DateFormat::STD, YearFormat::AsLayout, TimePrecision::Day);
}

std::ostream& operator<<(std::ostream& out, const DateFormat& format) {
    std::string text;
    for (std::size_t i = 0; i < format.fields.size(); ++i) {
        if (i != 0) {
            appendDelimiter(text, format.delimiter);
        }
        const auto index = static_cast<std::size_t>(format.fields[i]);
        // A field value outside meaning_names writes nothing, though its delimiter is still
        // written.
        if (index < meaning_names.size()) {
            text += meaning_names[index];
        }
    }
    return out << text;
}

std::ostream& operator<<(std::ostream& out, const SplitDate& split) {
    // The fourth number is not written; a delimiter of 0 leaves the brackets empty.
    out << split.nums[0].value << ',' << split.nums[1].value << ',' << split.nums[2].value << " [";
    if (split.delimiter != 0) {
        out << split.delimiter;
    }
    return out << ']';
}

} // namespace dt
