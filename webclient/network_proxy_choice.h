#pragma once
// The network proxies both programs take, as Qt answers from the environment on Linux, and the
// one a connection takes of them: what one program says of a variable's value is what the other
// does with it.
//
// Qt gives a socks5:// proxy the capabilities of carrying a connection and of looking up the
// server's name itself, but a socks5h:// proxy (one written to look up names) the latter alone,
// so that its sockets pass it by and connect directly. Given here what Qt gives socks5://, both
// forms carry connections, and in both the server's name is sent to the proxy to look up.

#include <QList>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <optional>

namespace net {

// Qt's answer (a loopback address or a host that no_proxy leaves out gets none), each SOCKS5
// proxy in it able to carry connections.
QList<QNetworkProxy> networkProxiesFor(const QNetworkProxyQuery& query);

// The proxy a connection takes of an answer, as Qt's sockets choose it: the first that carries
// connections; nothing when that is "no proxy", or when none can carry it.
std::optional<QNetworkProxy> proxyTaken(const QList<QNetworkProxy>& proxies);

// Answers each query with networkProxiesFor: a manager's factory. It asks Qt's application-wide
// answer, so it cannot be that answer's factory itself.
class EnvironmentProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override;
};

} // namespace net
