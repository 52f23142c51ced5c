#pragma once
// One HTTP request of the controller: the Qt request with URL and headers, the error policy
// that judges its replies, the authentication the executor applies when it sends, the TLS
// configuration with the certificate authorities of the program folder, the TLS errors it may
// accept, the body format and the timing of its last attempt.

#include "common/enum_names.h"

#include <QList>
#include <QMetaObject>
#include <QNetworkCookie>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslError>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace webNew {

class ErrorHandler;

// Used by no request of the controller.
inline constexpr std::int64_t DEFAULT_SMALL_TRANSFER_TIMEOUT = 30000;

// The body format; its name is the MIME type sent as the content type.
enum class ReqFormat { Json = 0, Xml = 1, FormUrlEncoded = 2, GraphQl = 3, Text = 4 };

} // namespace webNew

template <>
inline constexpr std::size_t enumCount<webNew::ReqFormat> = 5;
template <>
inline constexpr EcArray<std::string_view, webNew::ReqFormat> enumNameTable<webNew::ReqFormat> = {
    "application/json", "text/xml;charset=utf-8", "application/x-www-form-urlencoded",
    "application/graphql", "application/text"};

namespace webNew {

inline constexpr const auto& requestFormats = enumNameTable<ReqFormat>;

struct NoAuth {};
// UTF-8 texts.
struct BasicAuthData {
    std::string user;
    std::string password;
};
struct BearerAuthData {
    std::string token;
};
struct NtlmAuthData {
    std::string user;
    std::string password;
};
struct SessionAuthData {
    QList<QNetworkCookie> cookies;
};

using AuthData = std::variant<NoAuth, BasicAuthData, BearerAuthData, NtlmAuthData, SessionAuthData>;

// Numbered apart from the order of AuthData's alternatives.
enum class AuthType { Basic = 0, Ntlm = 1, Bearer = 2, Session = 3, None = 4 };

using SslErrorSet = std::set<QSslError::SslError>;

// The TLS errors each ignore switch stands for.
const SslErrorSet& selfSignedSslErrors();
const SslErrorSet& localIssuerSslErrors();
const SslErrorSet& hostNameMismatchSslErrors();

class Request {
public:
    using Clock = std::chrono::steady_clock;

    // The URL is UTF-8 text, parsed in Qt's tolerant mode. Sets "Accept: application/json"
    // and the certificate authorities of the program folder. The handler must outlive the
    // request.
    Request(std::string_view url, ReqFormat format, const ErrorHandler& errorHandler);
    // A copy has no authenticator connection of its own.
    Request(const Request& other);
    Request& operator=(const Request& other);
    Request(Request&& other) noexcept;
    Request& operator=(Request&& other) noexcept;
    // Disconnects the NTLM authenticator, so that it stops answering for this request.
    ~Request();

    QNetworkRequest& request() { return request_; }
    const QNetworkRequest& request() const { return request_; }
    ReqFormat format() const { return format_; }
    const ErrorHandler& getErrorHandler() const { return *errorHandler_; }

    // Each replaces the authentication; the executor writes it into the Qt request.
    void setBasicAuthentication(std::string user, std::string password);
    void setBearerAuthentication(std::string token);
    void setNtlmAuthentication(std::string user, std::string password);
    void setSessionAuthentication(QList<QNetworkCookie> cookies);
    const AuthData& getAuthData() const { return auth_; }
    // Throws std::bad_variant_access for a valueless variant.
    AuthType getAuthType() const;

    void setIgnoreSelfSignedSslErrors(bool value) { ignoreSelfSigned_ = value; }
    void setIgnoreUnableToGetLocalIssuerCertificate(bool value) { ignoreLocalIssuer_ = value; }
    void setIgnoreHostnameMismatchSslError(bool value) { ignoreHostNameMismatch_ = value; }
    bool wantIgnoreSelfSignedSslErrors() const { return ignoreSelfSigned_; }
    bool wantIgnoreUnableToGetLocalIssuerCertificate() const { return ignoreLocalIssuer_; }
    bool wantIgnoreHostnameMismatchSslError() const { return ignoreHostNameMismatch_; }
    // The union of the sets of the switches that are on.
    SslErrorSet ignorableSslErrors() const;

    // The format's MIME type as content type, unless a "Content-Type" header is already set.
    void setContentTypeHeader();
    // "Accept: application/json", whatever the format.
    void setAcceptHeader();

    // The CA certificates become those of "cacert.pem", "custom-cacert.pem" and
    // "deprecated-cacert.pem" in the folder; a file that cannot be used adds nothing.
    void setDefaultCert(const std::filesystem::path& folder);
    // The CA certificates become exactly the one certificate in the PEM text; text that holds
    // none leaves them as they are.
    void setCert(const std::string& pem);
    // The CA certificates become exactly those of the PEM file (none when it cannot be used).
    void setCert(const std::filesystem::path& file);
    const QSslConfiguration& sslConfiguration() const { return sslConfiguration_; }

    void startExecutionTimer();
    void recordExecutionTime();
    Clock::time_point startTime() const { return startTime_; }
    // Of the last attempt, in whole milliseconds.
    std::chrono::milliseconds executionTime() const { return executionTime_; }

    // The NTLM authenticator's connection for this request, replaced by the executor.
    QMetaObject::Connection& authConnection() { return authConnection_; }

private:
    void setCaCertificates(const QList<QSslCertificate>& certificates);

    QNetworkRequest request_;
    const ErrorHandler* errorHandler_;
    AuthData auth_;
    QSslConfiguration sslConfiguration_;
    bool ignoreSelfSigned_ = false;
    bool ignoreLocalIssuer_ = false;
    bool ignoreHostNameMismatch_ = false;
    ReqFormat format_;
    QMetaObject::Connection authConnection_;
    Clock::time_point startTime_;
    std::chrono::milliseconds executionTime_{0};
};

} // namespace webNew
