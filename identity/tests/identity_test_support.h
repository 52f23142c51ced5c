#pragma once
// Helpers of the identity tests: signed access tokens with chosen claims, token replies of the
// identity service, times as the service writes them, and (from scoped_env.h) environment
// variables set for the length of a test.

#include "common/u_DateTime.h"
#include "identity/tests/scoped_env.h"

#include <Poco/JWT/Signer.h>
#include <Poco/JWT/Token.h>
#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace idtest {

inline long long unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct TokenClaims {
    std::string type = "userToken";
    std::optional<std::string> tenantId;
    std::optional<long long> expiresInSecs = 3600; // from now; nothing: no "exp" claim
    std::string subject = "user-1";
};

// A signed JSON Web Token; the client reads its claims without checking the signature.
inline std::string makeToken(const TokenClaims& claims) {
    Poco::JWT::Token token;
    token.setType("JWT");
    token.payload().set("type", claims.type);
    token.payload().set("sub", claims.subject);
    if (claims.tenantId) {
        token.payload().set("tenantId", *claims.tenantId);
    }
    if (claims.expiresInSecs) {
        token.payload().set("exp", static_cast<Poco::Int64>(unixNow() + *claims.expiresInSecs));
    }
    Poco::JWT::Signer signer("0123456789abcdef0123456789abcdef");
    return signer.sign(token, Poco::JWT::Signer::ALGO_HS256);
}

// An unsigned JSON Web Token of that payload text, which need not be one POCO can read.
inline std::string rawToken(const std::string& payload) {
    const auto encode = [](const std::string& text) {
        return QByteArray::fromStdString(text)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
            .toStdString();
    };
    return encode(R"({"alg":"none","typ":"JWT"})") + "." + encode(payload) + ".sig";
}

inline std::string userToken(long long expiresInSecs = 3600) {
    return makeToken({"userToken", std::nullopt, expiresInSecs});
}
inline std::string tenantToken(const std::string& tenantId = "tenant-1",
                               long long expiresInSecs = 3600) {
    return makeToken({"tenantApiToken", tenantId, expiresInSecs});
}

// RFC 2822 text of the moment that many seconds from now, written in a zone of that offset.
inline std::string rfc2822In(long long secsFromNow, int offsetSecs = 0) {
    const QDateTime moment =
        QDateTime::fromSecsSinceEpoch(unixNow() + secsFromNow, Qt::OffsetFromUTC, offsetSecs);
    return moment.toString(Qt::RFC2822Date).toStdString();
}

// The body with which the service hands out tokens.
inline std::string tokenReply(const std::string& accessToken, const std::string& refreshToken,
                              const std::string& expires) {
    return nlohmann::json{{"accessToken", accessToken},
                          {"refreshToken", refreshToken},
                          {"expires", expires},
                          {"expiresIn", 3600}}
        .dump();
}
inline std::string tokenReply(const std::string& accessToken,
                              const std::string& refreshToken = "refresh-1") {
    return tokenReply(accessToken, refreshToken, rfc2822In(3600));
}

} // namespace idtest
