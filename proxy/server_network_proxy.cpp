#include "proxy/server_network_proxy.h"

#include "webclient/network_proxy_choice.h"

#include <QStringList>
#include <array>
#include <string_view>

namespace {

bool isSecuredServer(const QUrl& server) {
    return server.scheme() == QLatin1String("wss");
}

// Each tag Qt answers, with the variable it answers it from; an empty one for any tag but
// "http" falls back on http_proxy.
struct TaggedVariable {
    const char* tag;
    const char* variable;
};
constexpr std::array<TaggedVariable, 3> taggedVariables = {
    {{"http", "http_proxy"}, {"https", "https_proxy"}, {"", "all_proxy"}}};
constexpr std::string_view fallbackVariable = "http_proxy";

// The variables Qt takes the network proxy for the tag from, as a person reads them.
std::string variablesOf(const QString& tag) {
    for (const TaggedVariable& t : taggedVariables) {
        if (tag == QLatin1String(t.tag)) {
            return t.variable == fallbackVariable
                       ? std::string(t.variable)
                       : std::string(t.variable) + ", else " + std::string(fallbackVariable);
        }
    }
    return std::string(fallbackVariable);
}

bool throughNetworkProxy(const QNetworkProxyQuery& query) {
    return net::proxyTaken(net::networkProxiesFor(query)).has_value();
}

} // namespace

QNetworkProxyQuery webSocketProxyQuery(const QUrl& server) {
    return QNetworkProxyQuery(server.host(), server.port(),
                              isSecuredServer(server) ? QStringLiteral("https")
                                                      : QStringLiteral("http"),
                              QNetworkProxyQuery::TcpSocket);
}

std::optional<QNetworkProxy> serverNetworkProxy(const QUrl& server) {
    return net::proxyTaken(net::networkProxiesFor(webSocketProxyQuery(server)));
}

std::optional<std::string> networkProxyPassedBy(const QUrl& server) {
    // A port out of range leaves the address invalid: nothing is connected to.
    if (!server.isValid() || server.host().isEmpty()) {
        return std::nullopt;
    }
    const QNetworkProxyQuery own = webSocketProxyQuery(server);
    if (throughNetworkProxy(own)) {
        return std::nullopt;
    }
    // The host and port are the same: what tells the answers apart is the variable alone.
    QStringList others;
    for (const TaggedVariable& other : taggedVariables) {
        QNetworkProxyQuery query = own;
        query.setProtocolTag(QString::fromLatin1(other.tag));
        if (query.protocolTag() != own.protocolTag() && throughNetworkProxy(query)) {
            others.append(QString::fromLatin1(other.variable));
        }
    }
    if (others.isEmpty()) {
        return std::nullopt;
    }
    return "connecting to " + server.toString().toStdString() +
           " directly, not through the network proxy of " +
           others.join(QStringLiteral(" and ")).toStdString() + ": a " +
           server.scheme().toStdString() + ":// server takes its network proxy from " +
           variablesOf(own.protocolTag());
}
