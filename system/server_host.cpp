#include "system/server_host.h"

#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <memory>
#include <net/if.h>
#include <optional>
#include <sys/socket.h>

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

// An interface name, as Linux names its interfaces ("eth0", "enp0s3"), or an interface's index.
bool isZone(const QString& zone) {
    return !zone.isEmpty() && std::all_of(zone.begin(), zone.end(), [](QChar c) {
        return isNameCharacter(c) || c == QLatin1Char('.');
    });
}

struct Ipv6 {
    QString address;
    std::optional<QString> zone;
};

// The address without its brackets and its zone, and the zone; nothing for a text that is no
// IPv6 address.
std::optional<Ipv6> ipv6Of(const QString& text) {
    Ipv6 ipv6{text, std::nullopt};
    QString& address = ipv6.address;
    if (address.startsWith(QLatin1Char('['))) {
        if (!address.endsWith(QLatin1Char(']'))) {
            return std::nullopt;
        }
        address = address.mid(1, address.size() - 2);
    }
    if (const qsizetype percent = address.indexOf(QLatin1Char('%')); percent >= 0) {
        ipv6.zone = address.mid(percent + 1);
        if (!isZone(*ipv6.zone)) {
            return std::nullopt;
        }
        address.truncate(percent);
    }
    const bool addressCharacters =
        address.contains(QLatin1Char(':')) &&
        std::all_of(address.begin(), address.end(), [](QChar c) {
            return isHexDigit(c) || c == QLatin1Char(':') || c == QLatin1Char('.');
        });
    if (!addressCharacters) {
        return std::nullopt;
    }
    QUrl url;
    url.setHost(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    return ipv6;
}

// fe80::/10: the first group's first ten bits.
bool isLinkLocal(const QString& address) {
    bool isNumber = false;
    const uint first = address.section(QLatin1Char(':'), 0, 0).toUInt(&isNumber, 16);
    return isNumber && (first & 0xffc0U) == 0xfe80U;
}

// A zone of digits is the interface's index, as the socket layer reads it; any other its name.
bool namesInterface(const QString& zone, const NetworkInterfaces& interfaces) {
    const bool digits = isAllDigits(zone);
    bool isIndex = false;
    const uint index = digits ? zone.toUInt(&isIndex, 10) : 0;
    return std::any_of(interfaces.begin(), interfaces.end(), [&](const NetworkInterface& i) {
        return digits ? isIndex && i.index == index : i.name == zone;
    });
}

HostFault ipv6Fault(const Ipv6& ipv6, const NetworkInterfaces& interfaces) {
    if (!ipv6.zone) {
        return isLinkLocal(ipv6.address) ? HostFault::linkLocalWithoutZone : HostFault::none;
    }
    const QString& zone = *ipv6.zone;
    if (namesInterface(zone, interfaces)) {
        return HostFault::none;
    }
    // "25eth0" is "eth0" as a URL writes it; "2512" may be the index 12 so written.
    const QString unescaped = zone.mid(2);
    if (zone.startsWith(QLatin1String("25")) &&
        (!isAllDigits(zone) || namesInterface(unescaped, interfaces))) {
        return HostFault::zoneAsUrlWritesIt;
    }
    return HostFault::zoneNamesNoInterface;
}

// A label that the URL parser and the system's resolver read as a number: decimal, octal with
// a leading zero, or hexadecimal after "0x" ("0x" alone being 0).
bool isNumberLabel(const QString& label) {
    if (label.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString digits = label.mid(2);
        return std::all_of(digits.begin(), digits.end(), isHexDigit);
    }
    return isAllDigits(label);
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
    // A name that ends in a number is read as an IPv4 address, or as none.
    return std::all_of(labels.begin(), labels.end(), isLabel) && !isNumberLabel(labels.last());
}

} // namespace

NetworkInterfaces machineInterfaces() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return {};
    }
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owned(list, &::freeifaddrs);
    // Each interface, with an address or none, comes once as a link-layer entry.
    NetworkInterfaces interfaces;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) {
            continue;
        }
        sockaddr_ll link{};
        std::memcpy(&link, entry->ifa_addr, sizeof link);
        interfaces.push_back(
            {QString::fromLocal8Bit(entry->ifa_name), static_cast<unsigned>(link.sll_ifindex),
             (entry->ifa_flags & IFF_LOOPBACK) != 0, (entry->ifa_flags & IFF_UP) != 0});
    }
    std::sort(
        interfaces.begin(), interfaces.end(),
        [](const NetworkInterface& a, const NetworkInterface& b) { return a.index < b.index; });
    return interfaces;
}

QString interfaceNames(const NetworkInterfaces& interfaces) {
    if (interfaces.empty()) {
        return QStringLiteral("none");
    }
    QStringList names;
    for (const NetworkInterface& i : interfaces) {
        names.append(i.name);
    }
    return names.join(QLatin1String(", "));
}

QString zoneExample(const NetworkInterfaces& interfaces) {
    // A link-local server is rarely reached through the loopback or an interface that is down.
    const auto find = [&](auto wanted) {
        return std::find_if(interfaces.begin(), interfaces.end(), wanted);
    };
    auto example = find([](const NetworkInterface& i) { return i.up && !i.loopback; });
    if (example == interfaces.end()) {
        example = find([](const NetworkInterface& i) { return !i.loopback; });
    }
    if (example == interfaces.end()) {
        example = interfaces.begin();
    }
    return QStringLiteral("fe80::1%") +
           (example != interfaces.end() ? example->name : QStringLiteral("<interface>"));
}

HostFault hostFault(const QString& text) {
    return hostFault(text, machineInterfaces());
}

HostFault hostFault(const QString& text, const NetworkInterfaces& interfaces) {
    if (text.isEmpty()) {
        return HostFault::notAHost;
    }
    if (isIpv4(text)) {
        return HostFault::none;
    }
    if (const std::optional<Ipv6> ipv6 = ipv6Of(text)) {
        return ipv6Fault(*ipv6, interfaces);
    }
    if (isHostName(text)) {
        return HostFault::none;
    }
    return isNumericHost(withoutFinalDot(text)) ? HostFault::numeric : HostFault::notAHost;
}

bool isServerHost(const QString& text) {
    return hostFault(text) == HostFault::none;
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
    return std::all_of(labels.begin(), labels.end(), isNumberLabel);
}
