#pragma once
// The claims the client reads from an access token's payload. The signature is not checked:
// the token comes from the service over TLS and is only handed back to it. A text that is not a
// JSON Web Token, or whose payload is not a readable JSON object, raises json::UnreadableReply
// naming the access token. A claim that is a number no reader holds is unknown, and the other
// claims are read all the same.

#include "common/u_DateTime.h"
#include "identity/frontegg_token_type.h"

#include <optional>
#include <string>
#include <string_view>

namespace frontegg::claims {

// "exp" as a UTC stamp; nothing for a token without it, whose expiry is unknown, and for one
// whose "exp" is not a number of seconds in the years of dt::Date or not one a reader holds.
std::optional<dt::Stamp> expiration(std::string_view token);
// "type" looked up among the token type names; nothing for a missing or unknown type.
std::optional<FronteggAccessTokenType> tokenType(std::string_view token);
// The text of the claim (a number or a boolean as JSON writes it); nothing when the claim is
// missing, null, an object or an array.
std::optional<std::string> text(std::string_view token, const std::string& claim);

} // namespace frontegg::claims
