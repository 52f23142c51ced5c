#include "system/server_host.h"

#include <QStringList>
#include <QUrl>
#include <algorithm>

namespace {

constexpr qsizetype maxNameLength = 253;
constexpr qsizetype maxLabelLength = 63;

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isHexDigit(QChar c) {
    return isDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// A letter, a digit, a hyphen or an underscore.
bool isNameCharacter(QChar c) {
    return isDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('-') ||
           c == QLatin1Char('_');
}

bool isAllDigits(const QString& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isDigit);
}

bool isIpv4(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](const QString& part) {
               return isAllDigits(part) && part.size() <= 3 &&
                      (part.size() == 1 || part[0] != QLatin1Char('0')) && part.toInt() <= 255;
           });
}

// An interface name, as Linux names its interfaces ("eth0", "enp0s3") or Windows numbers them.
bool isZone(const QString& zone) {
    return !zone.isEmpty() && std::all_of(zone.begin(), zone.end(), [](QChar c) {
        return isNameCharacter(c) || c == QLatin1Char('.');
    });
}

bool isIpv6(const QString& text) {
    QString address = text;
    if (address.startsWith(QLatin1Char('['))) {
        if (!address.endsWith(QLatin1Char(']'))) {
            return false;
        }
        address = address.mid(1, address.size() - 2);
    }
    // A link-local address names the interface it is reached through: "fe80::1%eth0". The URL
    // parser takes the zone as written and the connection goes through that interface.
    if (const qsizetype percent = address.indexOf(QLatin1Char('%')); percent >= 0) {
        if (!isZone(address.mid(percent + 1))) {
            return false;
        }
        address.truncate(percent);
    }
    const bool addressCharacters =
        address.contains(QLatin1Char(':')) &&
        std::all_of(address.begin(), address.end(), [](QChar c) {
            return isHexDigit(c) || c == QLatin1Char(':') || c == QLatin1Char('.');
        });
    if (!addressCharacters) {
        return false;
    }
    QUrl url;
    url.setHost(address, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

bool isLabel(const QString& label) {
    return !label.isEmpty() && label.size() <= maxLabelLength &&
           std::all_of(label.begin(), label.end(), isNameCharacter) &&
           !label.startsWith(QLatin1Char('-')) && !label.endsWith(QLatin1Char('-'));
}

bool isHostName(const QString& text) {
    // International names are judged by the form that goes on the wire; a text that has none
    // (a blank, "/", ":" and the like) gives nothing.
    QString name = QString::fromLatin1(QUrl::toAce(text));
    if (name.endsWith(QLatin1Char('.'))) {
        name.chop(1);
    }
    if (name.isEmpty() || name.size() > maxNameLength) {
        return false;
    }
    const QStringList labels = name.split(QLatin1Char('.'));
    return std::all_of(labels.begin(), labels.end(), isLabel) && !isAllDigits(labels.last());
}

} // namespace

bool isServerHost(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    if (isIpv4(text) || isIpv6(text)) {
        return true;
    }
    return isHostName(text);
}

QString withoutFinalDot(const QString& host) {
    if (host.size() > 1 && host.endsWith(QLatin1Char('.')) && !host.endsWith(QLatin1String(".."))) {
        return host.chopped(1);
    }
    return host;
}

QString hostToConnectTo(const QString& host) {
    return isServerHost(host) ? host : QString();
}

bool isNumericHost(const QString& text) {
    const QStringList labels = text.split(QLatin1Char('.'));
    return std::all_of(labels.begin(), labels.end(), [](const QString& label) {
        if (label.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
            const QString digits = label.mid(2);
            return std::all_of(digits.begin(), digits.end(), isHexDigit);
        }
        return isAllDigits(label);
    });
}
