/*
 * Builds the https address of the OAuth service, either from the default host or from a
 * replacement in the environment variable, which is checked character by character first.
 */
#include "identity/oauth_service_address.h"

#include <cstdlib>
#include <stdexcept>

namespace oauth {

namespace {

bool isHostCharacter(unsigned char c) {
    // Accepts printable ASCII except characters that would end the host or start user information;
    // ':' is allowed, so a port can follow.
    return c > ' ' && c < 0x7f && c != '/' && c != '?' && c != '#' && c != '@' && c != '\\';
}

} // namespace

std::string serviceAddress() {
    const char* replacement = std::getenv(SERVICE_HOST_VARIABLE);
    if (replacement == nullptr || *replacement == '\0') {
        return "https://" + std::string(DEFAULT_SERVICE_HOST);
    }
    const std::string host(replacement);
    for (const char c : host) {
        if (!isHostCharacter(static_cast<unsigned char>(c))) {
            throw std::invalid_argument(std::string(SERVICE_HOST_VARIABLE) +
                                        " does not hold a host name: " + host);
        }
    }
    return "https://" + host;
}

} // namespace oauth
