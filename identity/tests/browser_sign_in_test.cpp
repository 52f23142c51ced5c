#include "common/wexception.h"
#include "identity/frontegg_client.h"
#include "identity/frontegg_environment.h"
#include "identity/frontegg_environment_testing.h"
#include "identity/frontegg_service_address.h"
#include "identity/oauth_credentials_retriever.h"
#include "identity/oauth_service_address.h"
#include "identity/tests/sign_in_test_support.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <Poco/JWT/Signer.h>
#include <Poco/JWT/Token.h>
#include <Poco/Timestamp.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace {

using signintest::ScopedEnv;
using webtest::Step;

const std::string description =
    "Token for Plandeck QuickBooks Remote Proxy for connecting to Plandeck Server";
const std::string creationPath = "/identity/resources/tenants/api-tokens/v2";

enum class Tenant { present, missing, null };

// A user token as the identity service signs it; the signature is not checked here.
std::string userToken(Tenant tenant = Tenant::present) {
    Poco::JWT::Token token;
    token.setType("JWT");
    token.payload().set("sub", std::string("user-1"));
    token.payload().set("name", std::string("Ann Admin"));
    token.payload().set("type", std::string("userToken"));
    if (tenant == Tenant::present) {
        token.payload().set("tenantId", std::string("tenant-9"));
    } else if (tenant == Tenant::null) {
        token.payload().set("tenantId", Poco::Dynamic::Var());
    }
    token.setExpiration(Poco::Timestamp() + Poco::Timestamp::TimeDiff(3600) * 1000000);
    return Poco::JWT::Signer("test-signing-key-0123456789abcdef")
        .sign(token, Poco::JWT::Signer::ALGO_HS256);
}

std::string tokenReply(const std::string& accessToken) {
    return nlohmann::json{{"accessToken", accessToken}}.dump();
}

class BrowserSignIn : public signintest::SignInServerTest {
protected:
    BrowserSignIn() { frontegg::resetCurrentEnvironmentForTesting(); }
    ~BrowserSignIn() override { frontegg::resetCurrentEnvironmentForTesting(); }

    void scriptSignIn(const std::string& accessToken) {
        server.script("/auth/frontegg",
                      {Step::answer(200, R"({"url":"https://login.example/u","guid":"t-1"})")});
        server.script("/token/t-1",
                      {Step::answer(504), Step::answer(200, tokenReply(accessToken))});
    }

    FronteggTokenCredentials retrieve() {
        return OauthCredentialsRetriever().retrieve({"role-1", "role-2"}, description);
    }

    // The text of the exception retrieve raised, or "" when it returned.
    template <typename Exception>
    std::string failureOf() {
        try {
            (void)retrieve();
        } catch (const Exception& e) {
            return e.what();
        }
        return {};
    }

    ScopedEnv oauthHost{oauth::SERVICE_HOST_VARIABLE, serverHost()};
    ScopedEnv identityHost{frontegg::SERVICE_HOST_VARIABLE, serverHost()};
};

TEST_F(BrowserSignIn, DevelopmentSignInCreatesATenantToken) {
    frontegg::setCurrentEnvironment(frontegg::developmentEnvironment());
    const std::string jwt = userToken();
    scriptSignIn(jwt);
    server.script(creationPath,
                  {Step::answer(201, R"({"clientId":"client-77","secret":"secret-value-88"})")});

    const FronteggTokenCredentials credentials = retrieve();

    EXPECT_EQ(credentials.clientId, "client-77");
    EXPECT_EQ(credentials.secret, "secret-value-88");
    EXPECT_EQ(targets(), (std::vector<std::string>{"/auth/frontegg?demo=true", "/token/t-1",
                                                   "/token/t-1", creationPath}));
    EXPECT_EQ(browser.opened, (std::vector<std::string>{"https://login.example/u"}));

    const auto creation = server.requests().back();
    EXPECT_EQ(creation.method, "POST");
    EXPECT_EQ(creation.headers.at("frontegg-tenant-id"), "tenant-9");
    EXPECT_EQ(creation.headers.at("authorization"), "Bearer " + jwt);
    EXPECT_EQ(nlohmann::json::parse(creation.body),
              (nlohmann::json{{"description", description}, {"roleIds", {"role-1", "role-2"}}}));

    EXPECT_TRUE(logged(spdlog::level::info, "successfully authenticated to Frontegg"));
    EXPECT_TRUE(logged(spdlog::level::info,
                       "info from user token: id=user-1, username=Ann Admin, tenantId=tenant-9"));
    // The HTTP layer traces reply bodies on the caller's logger; the controller's logger never
    // goes below debug, so nothing it writes holds the secret or the user token.
    EXPECT_FALSE(loggedAtOrAbove(spdlog::level::debug, "secret-value-88"));
    EXPECT_FALSE(loggedAnywhere(jwt));
    EXPECT_TRUE(log.at(spdlog::level::err).empty());
}

TEST_F(BrowserSignIn, ProductionAsksForTheRealSignInPage) {
    frontegg::setCurrentEnvironment(frontegg::productionEnvironment());
    scriptSignIn(userToken());
    server.script(creationPath, {Step::answer(201, R"({"clientId":"c","secret":"s"})")});
    (void)retrieve();
    EXPECT_EQ(targets().front(), "/auth/frontegg?demo=false");
}

TEST_F(BrowserSignIn, UserWithoutTenantGetsNoToken) {
    frontegg::setCurrentEnvironment(frontegg::developmentEnvironment());
    for (const Tenant tenant : {Tenant::missing, Tenant::null}) {
        const std::string jwt = userToken(tenant);
        scriptSignIn(jwt);
        EXPECT_EQ(failureOf<std::logic_error>(), "User doesn't have active tenant.");
        // The identity client holds the user token all the same.
        EXPECT_EQ(frontegg::FronteggClient::getInstance().lastObtainedAccessToken(), jwt);
    }
    EXPECT_EQ(server.requestCount(creationPath), 0u);
    EXPECT_TRUE(
        logged(spdlog::level::err, "Exception caught. what(): User doesn't have active tenant."));
}

TEST_F(BrowserSignIn, ForbiddenCreationMeansMissingPermission) {
    frontegg::setCurrentEnvironment(frontegg::developmentEnvironment());
    scriptSignIn(userToken());
    server.script(creationPath, {Step::answer(403, R"({"errors":["forbidden"]})")});
    EXPECT_EQ(failureOf<BadFronteggPermissionsException>(),
              "Failed to create tenant API token, bad user permissions");
    EXPECT_TRUE(logged(spdlog::level::err, "Exception caught. what(): Failed to create tenant API "
                                           "token, bad user permissions"));
}

TEST_F(BrowserSignIn, OtherCreationFailuresCarryTheirStatus) {
    frontegg::setCurrentEnvironment(frontegg::developmentEnvironment());
    scriptSignIn(userToken());
    server.script(creationPath, {Step::answer(409, R"({"errors":["conflict"]})")});
    try {
        (void)retrieve();
        FAIL() << "no exception";
    } catch (const EHttp& e) {
        EXPECT_EQ(e.status(), 409);
        EXPECT_EQ(std::wstring(e.wwhat()), L"");
        EXPECT_TRUE(e.body().empty());
    }
    EXPECT_TRUE(logged(spdlog::level::err, "Request failed. what(): "));
}

TEST_F(BrowserSignIn, SignInFailuresAreLoggedAndPassedOn) {
    frontegg::setCurrentEnvironment(frontegg::developmentEnvironment());
    server.script("/auth/frontegg",
                  {Step::answer(200, R"({"url":"https://login.example/u","guid":"t-1"})")});
    server.script("/token/t-1", {Step::answer(200, R"({"error":"access_denied"})")});
    EXPECT_EQ(failureOf<ClientError>(), "access_denied");
    EXPECT_TRUE(logged(spdlog::level::err, "Exception caught. what(): access_denied"));

    server.script("/token/t-1", {Step::answer(404, R"({"error":"unknown ticket"})")});
    try {
        (void)retrieve();
        FAIL() << "no exception";
    } catch (const EHttp& e) {
        EXPECT_EQ(e.status(), 404);
    }
    bool loggedRequestFailure = false;
    for (const std::string& line : log.at(spdlog::level::err)) {
        loggedRequestFailure |= line.starts_with("Request failed. what(): ") &&
                                line.find("unknown ticket") != std::string::npos;
    }
    EXPECT_TRUE(loggedRequestFailure);
    EXPECT_EQ(server.requestCount(creationPath), 0u);
}

TEST_F(BrowserSignIn, UnreadableUserTokenIsAPocoError) {
    frontegg::setCurrentEnvironment(frontegg::developmentEnvironment());
    // Not a JSON Web Token: neither the identity client nor the claims reader can use it.
    scriptSignIn("opaque-secret-token");
    EXPECT_THROW((void)retrieve(), Poco::Exception);
    bool loggedPoco = false;
    for (const std::string& line : log.at(spdlog::level::err)) {
        loggedPoco |= line.starts_with("Exception caught. what(): ") &&
                      line.find(", msg: ") != std::string::npos;
    }
    EXPECT_TRUE(loggedPoco);
    EXPECT_FALSE(loggedAnywhere("opaque-secret-token"));
    EXPECT_TRUE(
        logged(spdlog::level::err,
               "Exception caught. what(): JWT parsing failed, msg: Not a valid JWT: <token>"));

    // A token that occurs inside the mark itself is blanked out once, not forever.
    scriptSignIn("o");
    EXPECT_THROW((void)retrieve(), Poco::Exception);
    EXPECT_EQ(server.requestCount(creationPath), 0u);
}

} // namespace
