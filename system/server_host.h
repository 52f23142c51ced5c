#pragma once
// Whether a text typed as the Plandeck server's host is a host, nothing more: the proxy builds
// its address from the host, the port and the TLS flag kept apart. One rule for both programs:
// the editor refuses what the proxy does not connect to, and the tray tells it.

#include <QString>
#include <vector>

// Why a text is not a host the proxy connects to.
enum class HostFault {
    none,
    // Not a host at all: empty, blanks, a scheme, user information, a port, a path and the like.
    notAHost,
    // Numbers and dots other than four decimal numbers from 0 to 255 without leading zeros (see
    // isNumericHost): the URL parser reads "10.1", "010.0.0.1" or "127.0x1" as another address
    // than a person means.
    numeric,
    // A link-local IPv6 address (fe80::/10) without the zone of the interface it is reached
    // through: no connection can be made to it.
    linkLocalWithoutZone,
    // A zone written as a URL writes it, "fe80::1%25eth0": the address takes its zone after a
    // single '%', and "25eth0" names no interface.
    zoneAsUrlWritesIt,
    // A zone that names no interface of this machine, by its name or its index: the connection
    // fails however often it is tried.
    zoneNamesNoInterface,
};

struct NetworkInterface {
    QString name;
    unsigned index = 0;
    bool loopback = false;
    bool up = false;
};
using NetworkInterfaces = std::vector<NetworkInterface>;

// This machine's interfaces, up or down, by their index.
NetworkInterfaces machineInterfaces();

// The interfaces' names as a person reads them, "lo, eth0"; "none" for no interface.
QString interfaceNames(const NetworkInterfaces& interfaces);

// A link-local address with the zone of an interface of those given, one that is up and not the
// loopback where there is one: "fe80::1%eth0"; "fe80::1%<interface>" for no interface.
QString zoneExample(const NetworkInterfaces& interfaces);

// A host name (dot-separated labels of letters, digits, hyphens and underscores, with an optional
// final dot; international names count by their ASCII form) whose last label is not a number, a
// dotted IPv4 address, or an IPv6 address with or without its brackets, with or without a zone
// ("fe80::1%eth0": letters, digits, '-', '_' and '.' after the '%' naming one of the interfaces;
// a zone "%12" is the interface's index) has none.
HostFault hostFault(const QString& text, const NetworkInterfaces& interfaces);
// With this machine's interfaces.
HostFault hostFault(const QString& text);

// Whether hostFault finds none, with this machine's interfaces.
bool isServerHost(const QString& text);

// The host as it is saved and used: a host name without its final dot, which names from the hosts
// file do not resolve with ("localhost." fails); anything else as it is.
QString withoutFinalDot(const QString& host);

// The host that the proxy connects to for the host read from the settings: the host itself when
// isServerHost accepts it, otherwise none, as for a settings file without a host, so that the
// stored credentials go nowhere but where the file plainly says.
QString hostToConnectTo(const QString& host);

// Whether the text is numbers and dots only, decimal, octal or "0x" hexadecimal ("127.1",
// "2130706433", "0x7f.0.0.1", "010.0.0.1", "192.168.1.0x8", "0xc0a80108"): the URL parser and
// the system's resolver read such a text as an IPv4 address, which isServerHost accepts only as
// four numbers from 0 to 255 without leading zeros.
bool isNumericHost(const QString& text);
