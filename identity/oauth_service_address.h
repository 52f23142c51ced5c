#pragma once
// Where the OAuth service that brokers browser sign-in is reached: one https host serves both
// identity environments. The host (with an optional port) can be replaced from the process
// environment, which is how tests and the demo point it at loopback; the scheme stays https.

#include <string>
#include <string_view>

namespace oauth {

inline constexpr std::string_view DEFAULT_SERVICE_HOST = "oauth.plandeck.example";
inline constexpr const char* SERVICE_HOST_VARIABLE = "QBD_OAUTH_HOST";

// "https://<host>"; an unset or empty variable gives the default host. Throws
// std::invalid_argument for a replacement that holds a character that would end the host or
// smuggle in user information ("/", "?", "#", "@", "\", blanks, control characters).
std::string serviceAddress();

} // namespace oauth
