/*
 * Tests the two fixed environment records and lookup by exact name. It also covers the
 * process-wide current environment, which can be set only once, and how it is detected from a
 * command-line name and a configured name. It then checks the service host and resource URL built
 * from an environment's sub-domain and two environment variables, and the access token type names.
 * The CurrentEnvironment fixture clears the shared current environment before and after each test,
 * and the detection table clears it again for each row.
 */
#include "identity/frontegg_environment.h"
#include "identity/frontegg_environment_testing.h"
#include "identity/frontegg_service_address.h"
#include "identity/frontegg_token_type.h"
#include "identity/tests/identity_test_support.h"
#include "webclient/error_with_code.h"
#include "webclient/tests/collecting_log.h"
#include "webclient/tests/logic_error_of.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using frontegg::EnvironmentPtr;
using idtest::ScopedEnv;

using InvalidInput = ErrorWithCodeImpl<api::ErrorCode::invalid_input>;

// The current environment is process-wide: each test starts and ends without one.
class CurrentEnvironment : public testing::Test {
protected:
    // Clearing before the test keeps an environment left by an earlier test from making
    // setCurrentEnvironment throw "already set". TearDown clears again so later tests also start
    // without one.
    void SetUp() override { frontegg::resetCurrentEnvironmentForTesting(); }
    void TearDown() override { frontegg::resetCurrentEnvironmentForTesting(); }

    webtest::CollectingLog log{true};
};

// The accessors hand out shared pointers to one object each, so equality is checked on the raw
// pointers from repeated calls.
TEST(EnvironmentRecords, HoldTheirConstantsAndKeepTheirIdentity) {
    const EnvironmentPtr development = frontegg::developmentEnvironment();
    const EnvironmentPtr production = frontegg::productionEnvironment();
    EXPECT_EQ(development->name, "development");
    EXPECT_EQ(production->name, "production");
    EXPECT_EQ(development->roleId, "5d9f1a7c-3e2b-4c68-b0a4-9e6c2f8d1a57");
    EXPECT_EQ(production->roleId, "9a4c7e2b-5f1d-4e86-a3b9-7d1e6c0f4a28");
    EXPECT_EQ(development->firstId, "7e3a9c51-2b6d-4f80-9a1e-5c7b3d2f6e08");
    EXPECT_EQ(production->secondId, "3f8b5d1e-7c4a-4b29-9f6e-0a2c8e4d7b13");
    EXPECT_NE(development->subDomain, production->subDomain);
    for (const EnvironmentPtr& env : {development, production}) {
        // Only the shape of each key is checked, with the environment named on failure: 450
        // characters, eight newlines and the PEM header.
        EXPECT_EQ(env->publicKeyPem.size(), 450u) << env->name;
        EXPECT_EQ(std::count(env->publicKeyPem.begin(), env->publicKeyPem.end(), '\n'), 8)
            << env->name;
        EXPECT_TRUE(env->publicKeyPem.starts_with("-----BEGIN PUBLIC KEY-----\n"));
    }
    // Recognised by the identity of the object.
    EXPECT_EQ(frontegg::developmentEnvironment().get(), development.get());
    EXPECT_EQ(frontegg::productionEnvironment().get(), production.get());
}

// Matching is exact. A case change, the empty name, an unknown name and a trailing space all throw
// InvalidInput, and the message quotes the name as given, so "production " keeps its space inside
// the quotes.
TEST(EnvironmentByName, MatchesExactlyOrFailsNamingTheName) {
    EXPECT_EQ(frontegg::getEnvironmentByName("development"), frontegg::developmentEnvironment());
    EXPECT_EQ(frontegg::getEnvironmentByName("production"), frontegg::productionEnvironment());
    for (const std::string name : {"Development", "PRODUCTION", "", "staging", "production "}) {
        try {
            frontegg::getEnvironmentByName(name);
            // Reached only when the lookup did not throw.
            ADD_FAILURE() << "'" << name << "' was accepted";
        } catch (const InvalidInput& e) {
            EXPECT_EQ(std::string(e.what()), "environment with name '" + name + "' not found");
            EXPECT_EQ(e.errorCode(), api::ErrorCode::invalid_input);
        }
    }
}

// Reading before any set throws logic_error. A second set throws and leaves the first environment
// in place.
TEST_F(CurrentEnvironment, IsSetOnceAndReadAfterwards) {
    EXPECT_EQ(webtest::logicErrorOf([] { frontegg::currentEnvironment(); }),
              "current environment is not set");
    frontegg::setCurrentEnvironment(frontegg::productionEnvironment());
    EXPECT_EQ(frontegg::currentEnvironment(), frontegg::productionEnvironment());
    EXPECT_EQ(webtest::logicErrorOf(
                  [] { frontegg::setCurrentEnvironment(frontegg::developmentEnvironment()); }),
              "current environment is already set");
    EXPECT_EQ(frontegg::currentEnvironment(), frontegg::productionEnvironment());
}

// A command-line name wins over a configured one, and with neither the default is development. The
// chosen name alone is checked: for the row "development" / "bogus" the bad configured name is
// never read, so detection succeeds. A bad chosen name throws InvalidInput and leaves no current
// environment, though its source line is logged first.
TEST_F(CurrentEnvironment, DetectionTable) {
    using Name = std::optional<std::string>;
    struct Row {
        Name commandLine;
        Name configured;
        EnvironmentPtr expected; // null: the detection fails
        std::string sourceLine;
    };
    const std::string fromConfig = "loaded frontegg environment name from config";
    const std::string fromCommandLine =
        "loaded frontegg environment name from command line arguments";
    const std::string byDefault = "frontegg environment not found, using default";
    const Row rows[] = {
        {{}, "development", frontegg::developmentEnvironment(), fromConfig},
        {{}, "production", frontegg::productionEnvironment(), fromConfig},
        {{}, {}, frontegg::developmentEnvironment(), byDefault},
        {{}, "staging", nullptr, fromConfig},
        {"production", "development", frontegg::productionEnvironment(), fromCommandLine},
        {"development", "bogus", frontegg::developmentEnvironment(), fromCommandLine},
        {"bogus", "production", nullptr, fromCommandLine},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.commandLine.value_or("<none>") + " / " +
                     row.configured.value_or("<none>"));
        // One test runs every row, and a passing row sets the environment, so each row must start
        // from none.
        frontegg::resetCurrentEnvironmentForTesting();
        // A fresh log per row makes the info-line counts refer to this row alone.
        webtest::CollectingLog lines(true);
        if (row.expected) {
            frontegg::detectCurrentEnvironment(row.commandLine, row.configured);
            EXPECT_EQ(frontegg::currentEnvironment(), row.expected);
            const auto info = lines.at(spdlog::level::info);
            // Exactly two info lines: where the name came from, then the environment chosen.
            ASSERT_EQ(info.size(), 2u);
            EXPECT_EQ(info[0], row.sourceLine);
            EXPECT_EQ(info[1], "current frontegg environment: " + std::string(row.expected->name));
        } else {
            EXPECT_THROW(frontegg::detectCurrentEnvironment(row.commandLine, row.configured),
                         InvalidInput);
            EXPECT_THROW(frontegg::currentEnvironment(), std::logic_error);
            // A failing row logs only its source line, never a chosen environment.
            EXPECT_EQ(lines.at(spdlog::level::info), std::vector<std::string>{row.sourceLine});
        }
    }
}

TEST_F(CurrentEnvironment, ResourceAddressUsesTheEnvironmentsSubDomain) {
    // Both variables are cleared so values in the machine's environment cannot change the expected
    // host.
    ScopedEnv noDomain(frontegg::SERVICE_DOMAIN_VARIABLE, std::nullopt);
    ScopedEnv noHost(frontegg::SERVICE_HOST_VARIABLE, std::nullopt);
    frontegg::setCurrentEnvironment(frontegg::productionEnvironment());
    const std::string host = frontegg::productionEnvironment()->subDomain + "." +
                             std::string(frontegg::DEFAULT_SERVICE_DOMAIN);
    EXPECT_EQ(frontegg::resourceUrl("auth/v1/api-token"),
              "https://" + host + "/identity/resources/auth/v1/api-token");
    EXPECT_EQ(frontegg::serviceHost(*frontegg::developmentEnvironment()),
              frontegg::developmentEnvironment()->subDomain + "." +
                  std::string(frontegg::DEFAULT_SERVICE_DOMAIN));
}

// The domain variable replaces only the default domain and keeps the sub-domain. The host variable
// replaces the whole host, port included.
TEST_F(CurrentEnvironment, ServiceAddressOverrides) {
    frontegg::setCurrentEnvironment(frontegg::developmentEnvironment());
    const std::string sub = frontegg::developmentEnvironment()->subDomain;
    {
        ScopedEnv domain(frontegg::SERVICE_DOMAIN_VARIABLE, "auth.test");
        ScopedEnv noHost(frontegg::SERVICE_HOST_VARIABLE, std::nullopt);
        EXPECT_EQ(frontegg::resourceUrl("users/v2"),
                  "https://" + sub + ".auth.test/identity/resources/users/v2");
    }
    {
        // The host override wins over the domain; an empty one counts as unset.
        ScopedEnv domain(frontegg::SERVICE_DOMAIN_VARIABLE, "auth.test");
        ScopedEnv host(frontegg::SERVICE_HOST_VARIABLE, "127.0.0.1:8443");
        EXPECT_EQ(frontegg::resourceUrl("users/v2"),
                  "https://127.0.0.1:8443/identity/resources/users/v2");
        // An empty host falls back to the domain rule, giving sub + ".auth.test".
        ScopedEnv emptyHost(frontegg::SERVICE_HOST_VARIABLE, "");
        EXPECT_EQ(frontegg::serviceHost(*frontegg::developmentEnvironment()), sub + ".auth.test");
    }
    // Each value carries a character that would take the URL beyond a host: a slash, @, space, ?,
    // #, backslash or tab. Each is rejected with invalid_argument, whether given as host or as
    // domain.
    for (const std::string bad : {"evil.test/x", "a@b", "a b", "x?y", "x#y", "a\\b", "a\tb"}) {
        ScopedEnv host(frontegg::SERVICE_HOST_VARIABLE, bad);
        EXPECT_THROW(frontegg::resourceUrl("users/v2"), std::invalid_argument) << bad;
        // The host is cleared before the domain is tried, so the second throw comes from the
        // domain check.
        ScopedEnv noHost(frontegg::SERVICE_HOST_VARIABLE, std::nullopt);
        ScopedEnv domain(frontegg::SERVICE_DOMAIN_VARIABLE, bad);
        EXPECT_THROW(frontegg::resourceUrl("users/v2"), std::invalid_argument) << bad;
    }
}

// enumName works from a value or from its raw number, and 3 gives vendor. Parsing is
// case-sensitive: parseEnum gives nullopt or the given default for an unknown name.
TEST(TokenTypes, NamesAndParsing) {
    EXPECT_EQ(enumName(FronteggAccessTokenType::tenantApiToken), "tenantApiToken");
    EXPECT_EQ(enumName<FronteggAccessTokenType>(3ull), "vendor");
    EXPECT_EQ(tokenTypeNames.size(), 4u);
    FronteggAccessTokenType type = FronteggAccessTokenType::vendor;
    EXPECT_TRUE(parseEnumOk("tenantApiToken", type));
    EXPECT_EQ(type, FronteggAccessTokenType::tenantApiToken);
    EXPECT_FALSE(parseEnumOk("TenantApiToken", type));
    // A failed parseEnumOk does not keep the earlier value: type was tenantApiToken and becomes
    // userToken.
    EXPECT_EQ(type, FronteggAccessTokenType::userToken);
    EXPECT_EQ(parseEnum<FronteggAccessTokenType>("userApiToken"),
              FronteggAccessTokenType::userApiToken);
    EXPECT_EQ(parseEnum<FronteggAccessTokenType>("user"), std::nullopt);
    EXPECT_EQ(parseEnum("nope", FronteggAccessTokenType::vendor), FronteggAccessTokenType::vendor);
}

} // namespace
