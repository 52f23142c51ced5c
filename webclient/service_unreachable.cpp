/*
 * Turns reply codes into reasons a person can read, and builds the errors that name the service,
 * its host and that reason. unreachableReason answers first for a proxy's challenge and then for
 * failures that kept the request from its service. networkErrorText falls back on it before adding
 * failures above the connection. rethrowUnreachable, run inside a catch block, sorts the exception
 * being handled by type and replaces it with ServiceUnreachable or ServiceNotTrusted when a reason
 * applies.
 */
#include "webclient/service_unreachable.h"

#include "common/str_encoding.h"
#include "system/startup_paths.h"
#include "webclient/certificate_trust.h"
#include "webclient/proxy_challenge_gate.h"
#include "webclient/request_executor.h"

#include <QNetworkReply>
#include <QString>
#include <QUrl>
#include <exception>
#include <fmt/format.h>
#include <fmt/xchar.h>

namespace webNew {

namespace {

constexpr int proxyAuthenticationRequired = 407;
constexpr std::string_view proxyAsksForLogin = net::proxyAsksText;

} // namespace

// The code may be an HTTP status or a Qt network error, so both forms of a proxy challenge are
// accepted.
bool isProxyChallenge(int code) {
    return code == proxyAuthenticationRequired ||
           code == QNetworkReply::ProxyAuthenticationRequiredError;
}

std::optional<std::string_view> unreachableReason(int code) {
    // Checked before the switch because 407 is an HTTP status, which the cast below would not
    // match.
    if (isProxyChallenge(code)) {
        return proxyAsksForLogin;
    }
    // The code is read as a QNetworkReply::NetworkError; any value not listed, such as the status
    // 404, gives nothing.
    switch (static_cast<QNetworkReply::NetworkError>(code)) {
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
    case QNetworkReply::UnknownProxyError:
        return "the network proxy cannot be used";
    case QNetworkReply::UnknownNetworkError:
        return "network error";
    default:
        return std::nullopt;
    }
}

std::optional<std::string_view> networkErrorText(int code) {
    // Every reason of unreachableReason is reused, so both functions name such a failure with the
    // same words.
    if (const auto reason = unreachableReason(code)) {
        return reason;
    }
    switch (static_cast<QNetworkReply::NetworkError>(code)) {
    case QNetworkReply::OperationCanceledError:
        return "the request was canceled before the answer";
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return "the request is not allowed in the background";
    case QNetworkReply::TooManyRedirectsError:
        return "too many redirections";
    case QNetworkReply::InsecureRedirectError:
        return "redirected from a secure connection (TLS) to one that is not";
    case QNetworkReply::UnknownContentError:
        return "the answer could not be used";
    case QNetworkReply::ProtocolFailure:
        return "the answer could not be read";
    case QNetworkReply::UnknownServerError:
        return "the server failed";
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

namespace {

// The program folder as requests read their certificate files from it, without its trailing
// delimiter.
std::wstring certificateFolder() {
    std::wstring folder = path::programPath;
    // Strips every trailing slash or backslash but keeps a lone one: "/opt/app//" becomes
    // "/opt/app", while "/" stays as it is.
    while (folder.size() > 1 && (folder.back() == L'/' || folder.back() == L'\\')) {
        folder.pop_back();
    }
    return folder;
}

} // namespace

// Goes through the protected constructor that takes the finished text, since this message has its
// own wording.
ServiceNotTrusted::ServiceNotTrusted(std::string_view service, std::string_view host,
                                     std::string_view reason)
    : ServiceUnreachable(fmt::format(L"the {} at {} is not trusted: {}. Trusted certificate "
                                     L"authorities are read from cacert.pem in the program "
                                     L"folder ({})",
                                     str::u2w(service), str::u2w(host), str::u2w(reason),
                                     certificateFolder())) {}

void rethrowUnreachable(std::string_view service, std::string_view host) {
    // Rethrowing the exception being handled lets the clauses below sort it by type; with no
    // exception being handled, std::terminate is called.
    try {
        throw;
    } catch (const UntrustedCertificate& e) {
        throw ServiceNotTrusted(service, host, e.reason());
    } catch (const ProxyRefusesCredentials&) {
        throw ServiceUnreachable(service, host, net::proxyRefusesText);
    } catch (const EHttp& e) {
        if (const auto reason = unreachableReason(e.status())) {
            throw ServiceUnreachable(service, host, *reason);
        }
        // A status with no reason is rethrown as the same exception, keeping its type.
        throw;
    } catch (const TransportFailure& e) {
        if (const auto reason = unreachableReason(e.networkError())) {
            throw ServiceUnreachable(service, host, *reason);
        }
        throw;
    }
}

} // namespace webNew
