#include "identity/frontegg_token_claims.h"

#include "common/enum_names.h"
#include "identity/frontegg_json_keys.h"

#include <Poco/JSON/Object.h>
#include <Poco/JWT/Token.h>

namespace frontegg::claims {

std::optional<dt::Stamp> expiration(std::string_view token) {
    const Poco::JWT::Token parsed{std::string(token)};
    const Poco::JSON::Object& payload = parsed.payload();
    if (!payload.has(Poco::JWT::Token::CLAIM_EXPIRATION) ||
        payload.isNull(Poco::JWT::Token::CLAIM_EXPIRATION)) {
        return std::nullopt;
    }
    return dt::Stamp::fromUnixTime(parsed.getExpiration().epochTime());
}

std::optional<FronteggAccessTokenType> tokenType(std::string_view token) {
    const std::optional<std::string> type = text(token, jsonkeys::tokenType);
    return type ? parseEnum<FronteggAccessTokenType>(*type) : std::nullopt;
}

std::optional<std::string> text(std::string_view token, const std::string& claim) {
    const Poco::JWT::Token parsed{std::string(token)};
    const Poco::JSON::Object& payload = parsed.payload();
    if (!payload.has(claim) || payload.isNull(claim)) {
        return std::nullopt;
    }
    return payload.getValue<std::string>(claim);
}

} // namespace frontegg::claims
