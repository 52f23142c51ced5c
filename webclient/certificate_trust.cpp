/*
 * Turns Qt TLS error codes into a reason, in words, why the server certificate is not trusted. It
 * also stores the errors a reply reported as integer codes in a dynamic property of the reply. In
 * this way recordSslErrors, called when the errors arrive, and recordedSslErrors, read later,
 * share state only through the reply object.
 */
#include "webclient/certificate_trust.h"

#include <QNetworkReply>
#include <QVariant>
#include <QVariantList>
#include <string_view>

namespace webNew {

namespace {

constexpr const char* sslErrorsProperty = "qbdSslErrors";

// Several codes share one phrase, and any other code gives nothing, so it counts as a TLS failure
// of another kind.
std::optional<std::string_view> reasonOf(QSslError::SslError error) {
    switch (error) {
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
    case QSslError::InvalidCaCertificate:
        return "its certificate was issued by an authority the program does not trust";
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
        return "its certificate is self-signed and not trusted";
    case QSslError::CertificateExpired:
        return "its certificate has expired";
    case QSslError::CertificateNotYetValid:
        return "its certificate is not valid yet";
    case QSslError::HostNameMismatch:
        return "its certificate is made out for another name";
    case QSslError::CertificateRejected:
        return "its certificate was rejected";
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<std::string> untrustedCertificateReason(const QList<QSslError::SslError>& errors) {
    std::string reasons;
    for (const QSslError::SslError error : errors) {
        const std::optional<std::string_view> reason = reasonOf(error);
        // Skips unmapped codes and phrases already present, so UnableToGetIssuerCertificate
        // followed by CertificateUntrusted gives the issuer phrase once.
        if (!reason || reasons.find(*reason) != std::string::npos) {
            continue;
        }
        if (!reasons.empty()) {
            reasons += "; ";
        }
        reasons += *reason;
    }
    if (reasons.empty()) {
        return std::nullopt;
    }
    return reasons;
}

void recordSslErrors(QNetworkReply& reply, const QList<QSslError>& errors) {
    // Appends to what earlier calls stored; a reply without the property starts from an empty
    // list.
    QVariantList codes = reply.property(sslErrorsProperty).toList();
    for (const QSslError& error : errors) {
        codes.append(static_cast<int>(error.error()));
    }
    reply.setProperty(sslErrorsProperty, codes);
}

QList<QSslError::SslError> recordedSslErrors(const QNetworkReply& reply) {
    QList<QSslError::SslError> errors;
    for (const QVariant& code : reply.property(sslErrorsProperty).toList()) {
        errors.append(static_cast<QSslError::SslError>(code.toInt()));
    }
    return errors;
}

} // namespace webNew
