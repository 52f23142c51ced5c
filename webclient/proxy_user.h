#pragma once
// Whether the network proxy a manager takes for an address carries a user name: Qt answers the
// proxy's challenge with that name and its password, so a refusal after it is the proxy
// refusing them.

#include <QNetworkAccessManager>
#include <QUrl>

namespace net {

// Call on the manager's thread. The proxy is chosen as the manager chooses it, of its factory's
// answer, its own proxy, or the application's answer (network_proxy_choice.h).
bool proxyCarriesUser(const QNetworkAccessManager& manager, const QUrl& address);

} // namespace net
