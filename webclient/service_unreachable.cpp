#include "webclient/service_unreachable.h"

#include "common/str_encoding.h"
#include "webclient/request_executor.h"

#include <QNetworkReply>
#include <QString>
#include <QUrl>
#include <exception>
#include <fmt/format.h>
#include <fmt/xchar.h>

namespace webNew {

std::optional<std::string_view> unreachableReason(int networkError) {
    switch (static_cast<QNetworkReply::NetworkError>(networkError)) {
    case QNetworkReply::ConnectionRefusedError:
        return "connection refused";
    case QNetworkReply::RemoteHostClosedError:
        return "the connection was closed before the answer";
    case QNetworkReply::HostNotFoundError:
        return "host not found";
    case QNetworkReply::TimeoutError:
        return "connection timed out";
    case QNetworkReply::SslHandshakeFailedError:
        return "the secure connection (TLS) could not be established";
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return "the network is not available";
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return "the network proxy cannot be used";
    case QNetworkReply::UnknownNetworkError:
        return "network error";
    default:
        return std::nullopt;
    }
}

std::string hostOf(std::string_view address) {
    const QUrl url(QString::fromUtf8(address.data(), static_cast<int>(address.size())));
    const QString host = url.host();
    return (url.port() < 0 ? host : host + QLatin1Char(':') + QString::number(url.port()))
        .toStdString();
}

ServiceUnreachable::ServiceUnreachable(std::string_view service, std::string_view host,
                                       std::string_view reason)
    : ClientError(fmt::format(L"the {} at {} cannot be reached ({})", str::u2w(service),
                              str::u2w(host), str::u2w(reason))) {}

void rethrowUnreachable(std::string_view service, std::string_view host) {
    try {
        throw;
    } catch (const EHttp& e) {
        if (const auto reason = unreachableReason(e.status())) {
            throw ServiceUnreachable(service, host, *reason);
        }
        throw;
    } catch (const TransportFailure& e) {
        if (const auto reason = unreachableReason(e.networkError())) {
            throw ServiceUnreachable(service, host, *reason);
        }
        throw;
    }
}

} // namespace webNew
