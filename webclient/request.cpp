/*
 * Builds and configures one request. The constructor parses the URL, sets the Accept header and
 * loads the program folder's certificate authorities into sslConfiguration_. Every later change to
 * that configuration is written back into the held QNetworkRequest. The authentication setters
 * only replace the AuthData variant, which the executor reads when it sends. Copies leave the
 * authenticator connection behind and moves take it over, while the destructor and move assignment
 * disconnect the connection they hold.
 */
#include "webclient/request.h"

#include "system/startup_paths.h"
#include "webclient/ca_certificates.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <spdlog/spdlog.h>
#include <type_traits>
#include <utility>

namespace webNew {

// Built once on the first call and returned by reference. The set also holds both local-issuer
// errors and HostNameMismatch, so while the self-signed switch is on, the other two switches add
// nothing to ignorableSslErrors.
const SslErrorSet& selfSignedSslErrors() {
    static const SslErrorSet errors{
        QSslError::SelfSignedCertificate,        QSslError::SelfSignedCertificateInChain,
        QSslError::SubjectIssuerMismatch,        QSslError::HostNameMismatch,
        QSslError::CertificateExpired,           QSslError::UnableToGetLocalIssuerCertificate,
        QSslError::UnableToGetIssuerCertificate, QSslError::UnableToVerifyFirstCertificate};
    return errors;
}

const SslErrorSet& localIssuerSslErrors() {
    static const SslErrorSet errors{QSslError::UnableToGetLocalIssuerCertificate,
                                    QSslError::UnableToGetIssuerCertificate};
    return errors;
}

const SslErrorSet& hostNameMismatchSslErrors() {
    static const SslErrorSet errors{QSslError::HostNameMismatch};
    return errors;
}

// The URL's length is cast to int for QString::fromUtf8. setDefaultCert runs after request_ is
// built because it writes the configuration into request_.
Request::Request(std::string_view url, ReqFormat format, const ErrorHandler& errorHandler)
    : request_(QUrl(QString::fromUtf8(url.data(), int(url.size())), QUrl::TolerantMode)),
      errorHandler_(&errorHandler), format_(format), startTime_(Clock::now()) {
    setAcceptHeader();
    setDefaultCert(std::filesystem::path(path::programPath));
}

// authConnection_ is left default and unconnected, so destroying or reassigning the copy cannot
// disconnect the authenticator that the original still relies on.
Request::Request(const Request& other)
    : request_(other.request_), errorHandler_(other.errorHandler_), auth_(other.auth_),
      sslConfiguration_(other.sslConfiguration_), ignoreSelfSigned_(other.ignoreSelfSigned_),
      ignoreLocalIssuer_(other.ignoreLocalIssuer_),
      ignoreHostNameMismatch_(other.ignoreHostNameMismatch_), format_(other.format_),
      startTime_(other.startTime_), executionTime_(other.executionTime_) {}

// Copy, then move-assign. The move assignment disconnects this request's own connection and takes
// the copy's empty one, so this request ends with none.
Request& Request::operator=(const Request& other) {
    if (this != &other) {
        Request copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Takes over the authenticator connection, so the authenticator keeps answering for the new owner.
// errorHandler_ is only a pointer, so both objects share the same handler.
Request::Request(Request&& other) noexcept
    : request_(std::move(other.request_)), errorHandler_(other.errorHandler_),
      auth_(std::move(other.auth_)), sslConfiguration_(std::move(other.sslConfiguration_)),
      ignoreSelfSigned_(other.ignoreSelfSigned_), ignoreLocalIssuer_(other.ignoreLocalIssuer_),
      ignoreHostNameMismatch_(other.ignoreHostNameMismatch_), format_(other.format_),
      authConnection_(std::move(other.authConnection_)), startTime_(other.startTime_),
      executionTime_(other.executionTime_) {}

Request& Request::operator=(Request&& other) noexcept {
    if (this != &other) {
        // Disconnected before being overwritten; otherwise the old authenticator would keep
        // answering with no handle left to stop it.
        QObject::disconnect(authConnection_);
        request_ = std::move(other.request_);
        errorHandler_ = other.errorHandler_;
        auth_ = std::move(other.auth_);
        sslConfiguration_ = std::move(other.sslConfiguration_);
        ignoreSelfSigned_ = other.ignoreSelfSigned_;
        ignoreLocalIssuer_ = other.ignoreLocalIssuer_;
        ignoreHostNameMismatch_ = other.ignoreHostNameMismatch_;
        format_ = other.format_;
        authConnection_ = std::move(other.authConnection_);
        startTime_ = other.startTime_;
        executionTime_ = other.executionTime_;
    }
    return *this;
}

Request::~Request() {
    QObject::disconnect(authConnection_);
}

void Request::setBasicAuthentication(std::string user, std::string password) {
    auth_ = BasicAuthData{std::move(user), std::move(password)};
}

void Request::setBearerAuthentication(std::string token) {
    auth_ = BearerAuthData{std::move(token)};
}

void Request::setNtlmAuthentication(std::string user, std::string password) {
    auth_ = NtlmAuthData{std::move(user), std::move(password)};
}

void Request::setSessionAuthentication(QList<QNetworkCookie> cookies) {
    auth_ = SessionAuthData{std::move(cookies)};
}

// The default AuthData is NoAuth, its first alternative, and it maps to AuthType::None. AuthType's
// numbers do not follow the variant's index, so index() cannot stand in for this.
AuthType Request::getAuthType() const {
    return std::visit(
        [](const auto& data) {
            using T = std::decay_t<decltype(data)>;
            if constexpr (std::is_same_v<T, BasicAuthData>) {
                return AuthType::Basic;
            } else if constexpr (std::is_same_v<T, NtlmAuthData>) {
                return AuthType::Ntlm;
            } else if constexpr (std::is_same_v<T, BearerAuthData>) {
                return AuthType::Bearer;
            } else if constexpr (std::is_same_v<T, SessionAuthData>) {
                return AuthType::Session;
            } else {
                return AuthType::None;
            }
        },
        auth_);
}

// A fresh set is built on each call and std::set drops duplicates. For example, with self-signed
// and local-issuer both on, the result is just the 8 errors of the self-signed set.
SslErrorSet Request::ignorableSslErrors() const {
    SslErrorSet errors;
    if (ignoreSelfSigned_) {
        errors.insert(selfSignedSslErrors().begin(), selfSignedSslErrors().end());
    }
    if (ignoreLocalIssuer_) {
        errors.insert(localIssuerSslErrors().begin(), localIssuerSslErrors().end());
    }
    if (ignoreHostNameMismatch_) {
        errors.insert(hostNameMismatchSslErrors().begin(), hostNameMismatchSslErrors().end());
    }
    return errors;
}

// The executor calls this for POST and PUT only. For example, ReqFormat::Xml sends
// "text/xml;charset=utf-8".
void Request::setContentTypeHeader() {
    if (!request_.hasRawHeader("Content-Type")) {
        const std::string_view mime = enumName(format_);
        request_.setHeader(QNetworkRequest::ContentTypeHeader,
                           QByteArray(mime.data(), int(mime.size())));
    }
}

void Request::setAcceptHeader() {
    request_.setRawHeader("Accept", "application/json");
}

void Request::setDefaultCert(const std::filesystem::path& folder) {
    setCaCertificates(loadDefaultCaCertificates(folder));
}

// Only the first certificate of the text is used, even when the PEM holds several. Text that
// parses to nothing or to a null certificate leaves the configuration unchanged and logs a
// warning.
void Request::setCert(const std::string& pem) {
    const QList<QSslCertificate> certificates =
        QSslCertificate::fromData(QByteArray::fromStdString(pem), QSsl::Pem);
    if (certificates.isEmpty() || certificates.front().isNull()) {
        spdlog::warn("Can't load certificate from data");
        return;
    }
    setCaCertificates({certificates.front()});
}

void Request::setCert(const std::filesystem::path& file) {
    setCaCertificates(loadCertificatesFromFile(file));
}

void Request::setCaCertificates(const QList<QSslCertificate>& certificates) {
    // Setting the list, even an empty one, also turns off Qt's on-demand loading of the
    // system's root certificates: only our files are trusted.
    sslConfiguration_.setCaCertificates(certificates);
    // The Qt request keeps its own copy of the configuration; without this write-back the change
    // would not reach the request that is sent.
    request_.setSslConfiguration(sslConfiguration_);
}

// The executor calls this at each attempt, so the recorded time covers only the last attempt.
void Request::startExecutionTimer() {
    startTime_ = Clock::now();
}

void Request::recordExecutionTime() {
    // duration_cast truncates, so an attempt of 1.9 ms records 1 ms.
    executionTime_ =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - startTime_);
}

} // namespace webNew
