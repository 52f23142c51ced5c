#pragma once
// A TLS handshake refused because the server's certificate is not trusted (unknown issuer,
// self-signed, expired, made out for another name), told apart from other TLS failures so that
// a box can say so instead of sending the user to check the network.

#include "common/wexception.h"

#include <QList>
#include <QSslError>
#include <optional>
#include <string>

class QNetworkReply;

namespace webNew {

// Why the certificate is not trusted, in words ("its certificate has expired"), one reason a
// kind joined by "; "; nothing when no error concerns the trust in it.
std::optional<std::string> untrustedCertificateReason(const QList<QSslError::SslError>& errors);

// Keeps the TLS errors the reply reported, on its own thread, for untrustedCertificateReason.
void recordSslErrors(QNetworkReply& reply, const QList<QSslError>& errors);
// The errors recorded on the reply.
QList<QSslError::SslError> recordedSslErrors(const QNetworkReply& reply);

// The handshake failed on the trust in the server's certificate: EHttp with the reply's
// network error (SslHandshakeFailedError) and Qt's text, plus the reason in words.
class UntrustedCertificate : public EHttp {
public:
    UntrustedCertificate(int networkError, std::string reason, const std::wstring& message)
        : EHttp(networkError, message), reason_(std::move(reason)) {}
    const std::string& reason() const noexcept { return reason_; }

private:
    std::string reason_;
};

} // namespace webNew
