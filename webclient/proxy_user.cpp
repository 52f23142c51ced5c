#include "webclient/proxy_user.h"

#include <QList>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>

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
    return !proxies.isEmpty() && proxies.front().type() != QNetworkProxy::NoProxy &&
           !proxies.front().user().isEmpty();
}

} // namespace net
