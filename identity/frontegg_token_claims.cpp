#include "identity/frontegg_token_claims.h"

#include "common/enum_names.h"
#include "identity/frontegg_json_keys.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/JSON/Object.h>
#include <Poco/JWT/Token.h>
#include <cmath>

namespace frontegg::claims {

std::optional<dt::Stamp> expiration(std::string_view token) {
    const Poco::JWT::Token parsed{std::string(token)};
    const Poco::Dynamic::Var claim = parsed.payload().get(Poco::JWT::Token::CLAIM_EXPIRATION);
    // Only a JSON number counts; POCO would read a text, an object or an overflow as 1970.
    if (claim.isEmpty() || claim.isBoolean() || !claim.isNumeric()) {
        return std::nullopt;
    }
    const double seconds = std::floor(claim.convert<double>());
    // SMALL and BIG lie just outside the valid dates: between them the conversion is exact.
    static const double before = static_cast<double>(dt::Stamp(dt::Date::SMALL, {}).toUnixTime());
    static const double after = static_cast<double>(dt::Stamp(dt::Date::BIG, {}).toUnixTime());
    if (!std::isfinite(seconds) || seconds < before || seconds > after) {
        return std::nullopt;
    }
    const dt::Stamp stamp = dt::Stamp::fromUnixTime(static_cast<long long>(seconds));
    return stamp.date.isValid() ? std::optional(stamp) : std::nullopt;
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
