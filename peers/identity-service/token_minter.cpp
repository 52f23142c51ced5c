/*
 * Mints and checks HS256-signed JSON Web Tokens with a key made from two random UUID strings when
 * the minter is built, so tokens from another TokenMinter fail verification. newToken fills the
 * claims that every token shares: type, subject, issue time, and an expiry tokenLifetime ahead.
 * userToken and tenantToken then add their own claims and sign. verify checks the signature with
 * the same key and then the expiry.
 */
#include "peers/identity-service/token_minter.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JWT/Signer.h>
#include <Poco/JWT/Token.h>
#include <Poco/UUIDGenerator.h>

namespace idsvc {

namespace {

Poco::JWT::Token newToken(const std::string& type, const std::string& subject) {
    Poco::JWT::Token token;
    token.setType("JWT");
    token.payload().set("type", type);
    token.payload().set("sub", subject);
    const Poco::Timestamp now;
    token.setIssuedAt(now);
    // Timestamp arithmetic is in microseconds, so the one-hour tokenLifetime adds 3,600,000,000 to
    // now.
    token.setExpiration(now + std::chrono::microseconds(tokenLifetime).count());
    return token;
}

} // namespace

TokenMinter::TokenMinter() : key_(randomValue() + randomValue()) {}

std::string TokenMinter::userToken(const UserProfile& user) const {
    Poco::JWT::Token token = newToken("userToken", user.id);
    token.payload().set("name", user.name);
    if (!user.tenantId.empty()) {
        token.payload().set("tenantId", user.tenantId);
    }
    // The claim text is wrapped as {"exp": ...} and parsed as JSON, so "\"soon\"" gives a string,
    // "{}" an object and "1e300" a number in place of the real expiry.
    if (user.expClaim) {
        // POCO reads a JSON scalar only as a member.
        const Poco::Dynamic::Var claims =
            Poco::JSON::Parser().parse(R"({"exp":)" + *user.expClaim + "}");
        token.payload().set(Poco::JWT::Token::CLAIM_EXPIRATION,
                            claims.extract<Poco::JSON::Object::Ptr>()->get("exp"));
    }
    // Removal runs after every claim is set, so an omitted "exp" or "sub" is dropped even though
    // newToken set it.
    for (const std::string& claim : user.omittedClaims) {
        token.payload().remove(claim);
    }
    return Poco::JWT::Signer(key_).sign(token, Poco::JWT::Signer::ALGO_HS256);
}

std::string TokenMinter::tenantToken(const std::string& tenantId, const std::string& clientId,
                                     const std::string& type) const {
    Poco::JWT::Token token = newToken(type, clientId);
    token.payload().set("tenantId", tenantId);
    return Poco::JWT::Signer(key_).sign(token, Poco::JWT::Signer::ALGO_HS256);
}

std::optional<Poco::JSON::Object> TokenMinter::verify(const std::string& token) const {
    Poco::JWT::Token parsed;
    try {
        // A bad signature makes tryVerify return false, and text it cannot read may throw; both
        // paths give nothing.
        if (!Poco::JWT::Signer(key_).tryVerify(token, parsed)) {
            return std::nullopt;
        }
    } catch (const Poco::Exception&) {
        return std::nullopt;
    }
    const Poco::Dynamic::Var expiry = parsed.payload().get(Poco::JWT::Token::CLAIM_EXPIRATION);
    // Only a numeric, non-boolean exp is compared, in seconds since the epoch. A string exp, an
    // object exp or a missing one passes as unexpired, and 1e300 is never reached.
    if (expiry.isNumeric() && !expiry.isBoolean() &&
        expiry.convert<double>() < static_cast<double>(Poco::Timestamp().epochTime())) {
        return std::nullopt;
    }
    return parsed.payload();
}

std::string randomValue() {
    return Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
}

std::string rfc2822(const Poco::Timestamp& moment) {
    // The offset is written as a fixed +0000, because the Timestamp is formatted in UTC.
    return Poco::DateTimeFormatter::format(moment, "%w, %d %b %Y %H:%M:%S +0000");
}

} // namespace idsvc
