/*
 * Tests checkSignInAddress, which accepts only https addresses whose host exactly matches a
 * trusted host, and trustedSignInHosts, which builds that list from the current environment and
 * the service-host variables. Rejected addresses raise a ClientError that mentions "sign-in
 * address".
 */
#include "common/wexception.h"
#include "identity/frontegg_environment.h"
#include "identity/frontegg_environment_testing.h"
#include "identity/frontegg_service_address.h"
#include "identity/oauth_service_address.h"
#include "identity/sign_in_address.h"
#include "identity/tests/scoped_env.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using idtest::ScopedEnv;

// Accepted addresses differ only in the host's case, the port, the path or the query, and may
// contain a space in the query. Rejected ones are: other schemes, relative or empty addresses,
// user-info before the host, hosts that merely contain or end with a trusted one, a backslash or
// an encoded slash before '@', an empty host, and a leading space.
TEST(SignInAddress, OnlyHttpsPagesOnTheTrustedHostsPass) {
    const std::vector<std::string> trusted = {"dev.identity.example", "127.0.0.1"};
    for (const char* url :
         {"https://dev.identity.example/oauth/account/login?x=1", "https://DEV.identity.example/",
          "https://dev.identity.example:8443/a", "https://127.0.0.1:4443/sign-in?ticket=ticket-1",
          "https://dev.identity.example/login?next=a b"}) {
        EXPECT_NO_THROW(frontegg::checkSignInAddress(url, trusted)) << url;
    }
    for (const char* url :
         {"http://dev.identity.example/login", "http://evil.example/phish", "file:///etc/passwd",
          "https://evil.example/phish", "https://dev.identity.example.evil.example/",
          "https://evil.example/?https://dev.identity.example/",
          "https://dev.identity.example@evil.example/", "https://user@dev.identity.example/",
          "javascript:alert(1)", "//dev.identity.example/login", "/login", "", "https://127.0.0.2/",
          "https:///login", "https://evil.example\\@dev.identity.example/",
          "https://evil.example%2F@127.0.0.1/", " https://evil.example/",
          // Hosts that end with a trusted one are other hosts.
          "https://evil-dev.identity.example/", "https://login.dev.identity.example/",
          "https://evil127.0.0.1/"}) {
        // A missing throw is reported with the address. An exception other than ClientError
        // escapes the catch and fails the test.
        try {
            frontegg::checkSignInAddress(url, trusted);
            ADD_FAILURE() << "passed: " << url;
        } catch (const ClientError& e) {
            EXPECT_NE(std::string(e.what()).find("sign-in address"), std::string::npos) << url;
        }
    }
}

TEST(SignInAddress, TrustedHostsAreTheIdentityServiceAndTheOAuthService) {
    // The current environment is reset before and after, so the development environment chosen
    // here does not reach other tests.
    frontegg::resetCurrentEnvironmentForTesting();
    frontegg::setCurrentEnvironment(frontegg::developmentEnvironment());
    {
        // With no host override, the trusted identity host is the environment's subDomain plus the
        // domain variable, lowercased. The OAuth host is its default.
        const ScopedEnv identityHost{frontegg::SERVICE_HOST_VARIABLE, std::nullopt};
        const ScopedEnv identityDomain{frontegg::SERVICE_DOMAIN_VARIABLE, "Identity.Test"};
        const ScopedEnv oauthHost{oauth::SERVICE_HOST_VARIABLE, std::nullopt};
        EXPECT_EQ(frontegg::trustedSignInHosts(),
                  (std::vector<std::string>{frontegg::developmentEnvironment()->subDomain +
                                                ".identity.test",
                                            std::string(oauth::DEFAULT_SERVICE_HOST)}));
    }
    {
        // Explicit host variables replace both entries, with their ports removed.
        const ScopedEnv identityHost{frontegg::SERVICE_HOST_VARIABLE, "localhost:8443"};
        const ScopedEnv oauthHost{oauth::SERVICE_HOST_VARIABLE, "127.0.0.1:9443"};
        EXPECT_EQ(frontegg::trustedSignInHosts(),
                  (std::vector<std::string>{"localhost", "127.0.0.1"}));
    }
    frontegg::resetCurrentEnvironmentForTesting();
}

} // namespace
