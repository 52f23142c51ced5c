/*
 * Builds the ws or wss address from the settings. std::min runs before the int cast so that a port
 * such as 4294967376 stays out of range instead of wrapping to 80.
 */
#include "proxy/server_url.h"

#include "system/server_host.h"

#include <algorithm>
#include <cstdint>

QUrl serverUrl(const ProxyParams& params) {
    constexpr std::uint64_t outOfRange = 65536; // QUrl refuses it and becomes invalid
    QUrl url;
    url.setScheme(params.secured ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setHost(hostToConnectTo(params.host), QUrl::DecodedMode);
    url.setPort(static_cast<int>(std::min(params.port, outOfRange)));
    return url;
}
