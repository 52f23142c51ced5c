/*
 * Builds identity service URLs from the current environment's sub-domain and a domain. Two process
 * environment variables can replace the domain or the whole host, and each replacement is checked
 * to stay within the host part of a URL. The variables are read again on every call.
 */
#include "identity/frontegg_service_address.h"

#include <cstdlib>
#include <stdexcept>

namespace frontegg {

namespace {

// A replacement must stay a host: nothing that would end it or bring in user information.
void checkHostText(std::string_view variable, std::string_view value) {
    for (const char c : value) {
        const auto unit = static_cast<unsigned char>(c);
        // Bytes up to and including space are refused, as is DEL; bytes above 0x7F pass.
        if (unit <= 0x20 || unit == 0x7F || c == '/' || c == '?' || c == '#' || c == '@' ||
            c == '\\') {
            throw std::invalid_argument(std::string(variable) +
                                        " holds a character that cannot be part of a host");
        }
    }
}

std::string fromEnvironment(const char* variable, std::string_view fallback) {
    const char* value = std::getenv(variable);
    // An empty value counts as unset.
    if (value == nullptr || *value == '\0') {
        return std::string(fallback);
    }
    checkHostText(variable, value);
    return value;
}

} // namespace

std::string serviceDomain() {
    return fromEnvironment(SERVICE_DOMAIN_VARIABLE, DEFAULT_SERVICE_DOMAIN);
}

std::string serviceHost(const EnvironmentData& environment) {
    // The fallback is built first, so a malformed domain variable throws even when the host
    // variable is set.
    return fromEnvironment(SERVICE_HOST_VARIABLE, environment.subDomain + '.' + serviceDomain());
}

std::string resourceUrl(std::string_view path) {
    // currentEnvironment throws std::logic_error while no environment is set.
    std::string url = "https://" + serviceHost(*currentEnvironment()) + "/identity/resources/";
    url += path;
    return url;
}

} // namespace frontegg
