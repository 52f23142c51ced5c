#pragma once
// Whether a text typed as the Plandeck server's host is a host, nothing more: the proxy builds
// its address from the host, the port and the TLS flag kept apart. One rule for both programs:
// the editor refuses what the proxy does not connect to, and the tray tells it.

#include <QString>

// True for a host name (dot-separated labels of letters, digits, hyphens and underscores, with
// an optional final dot; international names count by their ASCII form), a dotted IPv4 address,
// or an IPv6 address with or without its brackets, with or without the zone of a link-local
// address ("fe80::1%eth0": letters, digits, '-', '_' and '.' after the '%'). False for an empty
// text and for anything holding a scheme, user information, a port, a path, a query, a fragment or
// blanks, and for an all-number name other than four numbers from 0 to 255 written without leading
// zeros: the URL parser reads "10.1" or "010.0.0.1" as another address than a person means.
bool isServerHost(const QString& text);

// The host as it is saved and used: a host name without its final dot, which names from the hosts
// file do not resolve with ("localhost." fails); anything else as it is.
QString withoutFinalDot(const QString& host);

// The host that the proxy connects to for the host read from the settings: the host itself when
// isServerHost accepts it, otherwise none, as for a settings file without a host, so that the
// stored credentials go nowhere but where the file plainly says.
QString hostToConnectTo(const QString& host);

// Whether the text is numbers and dots only, decimal or "0x" hexadecimal ("127.1",
// "2130706433", "0x7f.0.0.1", "010.0.0.1"): the URL parser reads such a text as an IPv4 address,
// which isServerHost accepts only as four numbers from 0 to 255 without leading zeros.
bool isNumericHost(const QString& text);
