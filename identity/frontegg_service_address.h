#pragma once
// Where the identity service is reached: "https://<sub-domain>.<domain>", the sub-domain taken
// from the environment. The domain, and for loopback peers the whole host, can be replaced
// from the process environment; the scheme stays https.

#include "identity/frontegg_environment.h"

#include <string>
#include <string_view>

namespace frontegg {

inline constexpr std::string_view DEFAULT_SERVICE_DOMAIN = "identity.plandeck.example";
// Replaces the domain.
inline constexpr const char* SERVICE_DOMAIN_VARIABLE = "QBD_IDENTITY_DOMAIN";
// Replaces the whole host, with an optional port ("127.0.0.1:8443"): loopback names carry no
// sub-domain that the resolver would know.
inline constexpr const char* SERVICE_HOST_VARIABLE = "QBD_IDENTITY_HOST";

// An unset or empty variable gives the default. A replacement holding a character that would end
// the host or bring in user information ("/", "?", "#", "@", "\", blanks, control characters)
// throws std::invalid_argument.
std::string serviceDomain();
std::string serviceHost(const EnvironmentData& environment);
// "https://<host>/identity/resources/<path>" for the current environment.
std::string resourceUrl(std::string_view path);

} // namespace frontegg
