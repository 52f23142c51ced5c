// Calendar helpers that work through Qt.

#include "common/calendar_qt.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <string>

namespace dt {

int dayOfWeek(Qt::DayOfWeek day) noexcept {
    return static_cast<int>(day) - 1;
}

StampTz toLocalZone(const StampTz& stamp) {
    if (stamp == StampTz{}) {
        return stamp;
    }
    const long long utc = stamp.toUnixTime() - stamp.offset;
    // The offset in force at the stamp's own instant, so a summer stamp read in winter (or the
    // other way round) lands on the right local hour.
    const QDateTime instant = QDateTime::fromSecsSinceEpoch(utc, Qt::UTC);
    const int localOffset = QTimeZone::systemTimeZone().offsetFromUtc(instant);
    return StampTz(Stamp::fromUnixTime(utc + localOffset), localOffset);
}

QDateTime setTimeSafe(const QDateTime& dateTime, const QTime& time) {
    QDateTime result = dateTime;
    result.setTime(time);
    if (result.isValid()) {
        return result;
    }
    QDateTime dayBefore = dateTime.addDays(-1);
    dayBefore.setTime(time);
    return dayBefore.addDays(1);
}

std::string_view getFormatByPrecision(TimePrecision precision) noexcept {
    switch (precision) {
    case TimePrecision::Year:
        return "yyyy";
    case TimePrecision::Month:
        return "MMM yyyy";
    case TimePrecision::Day:
        return "MMM d, yyyy";
    default:
        return "d MMM yyyy";
    }
}

std::string_view getStampFormatByPrecision(TimePrecision precision) noexcept {
    switch (precision) {
    case TimePrecision::Year:
        return "yyyy";
    case TimePrecision::Quarter:
        return "'Q'q yyyy";
    case TimePrecision::Month:
        return "MMM yyyy";
    case TimePrecision::Week:
        return "'Week' w yyyy";
    case TimePrecision::Day:
        return "yyyy-MM-dd";
    case TimePrecision::Second:
        return "yyyy-MM-dd HH:mm:ss";
    default:
        return "yyyy-MM-dd HH:mm";
    }
}

std::string_view getTimeFormatByPrecision(TimePrecision precision) noexcept {
    return precision == TimePrecision::Second ? "HH:mm:ss" : "HH:mm";
}

} // namespace dt

QDate buildDate() {
    // "Jul  6 2025": a single-digit day comes with a blank before it.
    std::string text = __DATE__;
    if (text.size() > 4 && text[4] == ' ') {
        text[4] = '0';
    }
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toDate(QString::fromLatin1(text.data(), static_cast<int>(text.size())),
                QStringLiteral("MMM dd yyyy"));
}
