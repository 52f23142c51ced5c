/*
 * Finds the proxy list in the manager's order of preference (its factory, then its own proxy, then
 * the application-wide answer) and asks whether the proxy taken from that list has a user name.
 */
#include "webclient/proxy_user.h"

#include "webclient/network_proxy_choice.h"

#include <QList>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <optional>

namespace net {

bool proxyCarriesUser(const QNetworkAccessManager& manager, const QUrl& address) {
    const QNetworkProxyQuery query(address);
    QList<QNetworkProxy> proxies;
    if (QNetworkProxyFactory* factory = manager.proxyFactory()) {
        proxies = factory->queryProxy(query);
    } else if (manager.proxy().type() != QNetworkProxy::DefaultProxy) {
        proxies = {manager.proxy()};
    } else {
        proxies = QNetworkProxyFactory::proxyForQuery(query);
    }
    const std::optional<QNetworkProxy> taken = proxyTaken(proxies);
    // A direct connection, where no proxy is taken, counts as carrying no user.
    return taken && !taken->user().isEmpty();
}

} // namespace net
