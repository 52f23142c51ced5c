/*
 * Adjusts Qt's environment proxy answer so that every SOCKS5 entry can carry connections, and
 * picks, in list order, the one proxy a connection would take of such an answer.
 */
#include "webclient/network_proxy_choice.h"

namespace net {

QList<QNetworkProxy> networkProxiesFor(const QNetworkProxyQuery& query) {
    QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(query);
    const QNetworkProxy::Capabilities socks5 =
        QNetworkProxy(QNetworkProxy::Socks5Proxy).capabilities();
    for (QNetworkProxy& proxy : proxies) {
        if (proxy.type() == QNetworkProxy::Socks5Proxy) {
            proxy.setCapabilities(proxy.capabilities() | socks5);
        }
    }
    return proxies;
}

std::optional<QNetworkProxy> proxyTaken(const QList<QNetworkProxy>& proxies) {
    for (const QNetworkProxy& proxy : proxies) {
        // Order decides: [NoProxy, Socks5] gives nothing (a direct connection), while [Socks5,
        // NoProxy] gives the SOCKS5 proxy.
        if (proxy.type() == QNetworkProxy::NoProxy) {
            return std::nullopt;
        }
        if (proxy.capabilities().testFlag(QNetworkProxy::TunnelingCapability)) {
            return proxy;
        }
    }
    return std::nullopt;
}

QList<QNetworkProxy> EnvironmentProxyFactory::queryProxy(const QNetworkProxyQuery& query) {
    return networkProxiesFor(query);
}

} // namespace net
