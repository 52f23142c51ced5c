#pragma once
// The network proxy that the proxy program's connection to its server takes, asked as QWebSocket
// asks, and the words for a server that Qt reaches directly while a network proxy is set for
// other addresses only.

#include <QNetworkProxy>
#include <QUrl>
#include <optional>
#include <string>

// QWebSocket's question for its connection: a TCP connection to the server's host and port,
// tagged "http" for ws:// and "https" for wss://. Qt on Linux answers it from the environment, in
// lower case only: "http" from http_proxy; "https" from https_proxy, else http_proxy; an
// untagged connection from all_proxy, else http_proxy. Whichever the variable, a value of
// socks5:// or socks5h:// is a SOCKS5 proxy, of http:// an HTTP proxy, of any other scheme none.
QNetworkProxyQuery webSocketProxyQuery(const QUrl& server);

// The network proxy that the program's connection to the server is given, chosen from Qt's answer
// to that question as the tray's calls choose theirs (network_proxy_choice.h); nothing when it
// connects directly.
std::optional<QNetworkProxy> serverNetworkProxy(const QUrl& server);

// When the program connects to the server directly while a network proxy is taken for the same
// host and port tagged otherwise (a ws:// server with https_proxy or all_proxy set but no
// http_proxy, a wss:// server with all_proxy alone): "connecting to ws://… directly, not through
// the network proxy of https_proxy: a ws:// server takes its network proxy from http_proxy".
// Nothing when it takes a network proxy, or none is taken for its host whatever the tag (none
// set, a loopback address, a host that no_proxy leaves out), and for an address that is invalid
// or has no host, which nothing is connected to.
std::optional<std::string> networkProxyPassedBy(const QUrl& server);
