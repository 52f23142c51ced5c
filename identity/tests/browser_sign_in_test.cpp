#include "common/str_encoding.h"
#include "common/wexception.h"
#include "identity/frontegg_client.h"
#include "identity/frontegg_environment.h"
#include "identity/frontegg_environment_testing.h"
#include "identity/frontegg_service_address.h"
#include "identity/oauth_client.h"
#include "identity/oauth_credentials_retriever.h"
#include "identity/oauth_service_address.h"
#include "identity/tests/identity_test_support.h"
#include "identity/tests/sign_in_test_support.h"
#include "webclient/call_deadline.h"
#include "webclient/json_reply.h"
#include "webclient/request_executor.h"
#include "webclient/service_unreachable.h"
#include "webclient/stop_request.h"
#include "webclient/tests/scoped_call_time_limit.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <Poco/JWT/Signer.h>
#include <Poco/JWT/Token.h>
#include <Poco/Timestamp.h>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spdlog/common.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using signintest::ScopedEnv;
using webtest::Step;

const std::string description =
    "Token for Plandeck QuickBooks Remote Proxy for connecting to Plandeck Server";
const std::string creationPath = "/identity/resources/tenants/api-tokens/v2";

enum class Tenant { present, missing, null };

// A user token as the identity service signs it, without the claims named; the signature is
// not checked here.
std::string userToken(Tenant tenant = Tenant::present,
                      const std::vector<std::string>& omitted = {}) {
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
    for (const std::string& claim : omitted) {
        token.payload().remove(claim);
    }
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

    // The sign-in page lies on the OAuth service's host.
    std::string signInPage() const { return "https://" + serverHost() + "/u"; }
    std::string signInReply(const std::string& url) const {
        return nlohmann::json{{"url", url}, {"guid", "t-1"}}.dump();
    }

    void scriptSignIn(const std::string& accessToken) {
        server.script("/auth/frontegg", {Step::answer(200, signInReply(signInPage()))});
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
    EXPECT_EQ(browser.opened, (std::vector<std::string>{signInPage()}));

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

TEST_F(BrowserSignIn, SignInAddressOutsideTheServicesIsRefusedBeforeItIsOpened) {
    frontegg::setCurrentEnvironment(frontegg::developmentEnvironment());
    const std::string port = serverHost().substr(serverHost().find(':'));
    const std::vector<std::string> foreign = {"http://evil.example/phish",
                                              "file:///etc/passwd",
                                              "https://evil.example/phish",
                                              "http://" + serverHost() + "/u",
                                              "https://127.0.0.1.evil.example" + port + "/u",
                                              "https://user@evil.example/u",
                                              "/relative/page",
                                              ""};
    for (const std::string& url : foreign) {
        SCOPED_TRACE(url);
        server.script("/auth/frontegg", {Step::answer(200, signInReply(url))});
        server.script("/token/t-1", {Step::answer(200, tokenReply(userToken()))});
        EXPECT_NE(failureOf<ClientError>().find("sign-in address"), std::string::npos);
    }
    EXPECT_TRUE(browser.opened.empty());
    EXPECT_EQ(server.requestCount("/token/t-1"), 0u);
    EXPECT_EQ(server.requestCount(creationPath), 0u);
    EXPECT_FALSE(log.at(spdlog::level::err).empty());
}

TEST_F(BrowserSignIn, SignInPageMayLieOnTheIdentityServiceOrTheOAuthService) {
    frontegg::setCurrentEnvironment(frontegg::developmentEnvironment());
    // The identity service answers on "localhost", the OAuth service on 127.0.0.1.
    const std::string port = serverHost().substr(serverHost().find(':'));
    const ScopedEnv identityOnLocalhost{frontegg::SERVICE_HOST_VARIABLE, "localhost" + port};
    const std::vector<std::string> pages = {"https://localhost" + port + "/login",
                                            "https://LOCALHOST/login", signInPage()};
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        server.script("/auth/frontegg", {Step::answer(200, signInReply(page))});
        server.script("/token/t-1", {Step::answer(200, R"({"error":"access_denied"})")});
        browser.opened.clear();
        EXPECT_EQ(failureOf<ClientError>(), "access_denied");
        EXPECT_EQ(browser.opened.size(), 1u);
    }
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

TEST_F(BrowserSignIn, OtherCreationFailuresCarryTheirStatusAndReason) {
    frontegg::setCurrentEnvironment(frontegg::developmentEnvironment());
    struct Case {
        Step reply;
        std::wstring message;
    };
    const Case cases[] = {
        {Step::answer(409, R"({"errors":["conflict","try later"]})"),
         L"Failed to create tenant API token (HTTP 409): conflict; try later"},
        {Step::answer(500, "<html>Internal error</html>"),
         L"Failed to create tenant API token (HTTP 500): Something went wrong on the server. Try "
         L"again later"},
        {Step::answer(418, ""),
         L"Failed to create tenant API token (HTTP 418): Unknown error code"},
    };
    for (const Case& c : cases) {
        scriptSignIn(userToken());
        server.script(creationPath, {c.reply});
        try {
            (void)retrieve();
            ADD_FAILURE() << "no exception";
        } catch (const EHttp& e) {
            EXPECT_EQ(e.status(), c.reply.status);
            EXPECT_EQ(std::wstring(e.wwhat()), c.message);
            EXPECT_TRUE(e.body().empty());
            EXPECT_TRUE(
                logged(spdlog::level::err, "Request failed. what(): " + std::string(e.what())));
        }
    }
}

// A creation whose reply never comes may still have made a token: it is sent once, and the
// sign-in ends with the time-out error within the call time limit.
TEST_F(BrowserSignIn, CreationThatTimesOutIsSentOnceAndReported) {
    using namespace std::chrono_literals;
    // Far longer than a loaded machine takes to connect and send the creation.
    constexpr auto timeOut = 5000ms;
    const webtest::ScopedCallTimeLimit limit(timeOut);
    frontegg::setCurrentEnvironment(frontegg::developmentEnvironment());
    scriptSignIn(userToken());
    server.script(creationPath, {Step::hang()});
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf<ClientError>(), str::w2u(webNew::timedOutText));
    // Ended by the limit set here, not before it, and not by the default limit of minutes.
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(took, timeOut);
    EXPECT_LT(took, webNew::defaultCallTimeLimit);
    // The server counts a request on its own thread, maybe only after the client gave up on it;
    // a creation sent again would have been sent before the failure.
    for (const auto until = std::chrono::steady_clock::now() + 60s;
         server.requestCount(creationPath) == 0 && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(server.requestCount(creationPath), 1u);
}

TEST_F(BrowserSignIn, MissingUserIdOrNameOnlyShowsInTheLog) {
    frontegg::setCurrentEnvironment(frontegg::developmentEnvironment());
    for (const std::vector<std::string>& omitted :
         {std::vector<std::string>{"sub"}, {"name"}, {"sub", "name"}}) {
        scriptSignIn(userToken(Tenant::present, omitted));
        server.script(creationPath, {Step::answer(201, R"({"clientId":"c","secret":"s"})")});
        EXPECT_EQ(retrieve().clientId, "c");
    }
    EXPECT_TRUE(
        logged(spdlog::level::info,
               "info from user token: id=<missing>, username=Ann Admin, tenantId=tenant-9"));
    EXPECT_TRUE(logged(spdlog::level::info,
                       "info from user token: id=user-1, username=<missing>, tenantId=tenant-9"));
    EXPECT_TRUE(
        logged(spdlog::level::info,
               "info from user token: id=<missing>, username=<missing>, tenantId=tenant-9"));
    EXPECT_EQ(server.requestCount(creationPath), 3u);
}

TEST_F(BrowserSignIn, SignInFailuresAreLoggedAndPassedOn) {
    frontegg::setCurrentEnvironment(frontegg::developmentEnvironment());
    server.script("/auth/frontegg", {Step::answer(200, signInReply(signInPage()))});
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

// Without a browser the address is told at once, with its ticket, and the poll goes on: the user
// who opens it by hand is signed in. The log never holds the ticket.
TEST_F(BrowserSignIn, WithoutABrowserTheAddressIsToldAndThePollGoesOn) {
    frontegg::setCurrentEnvironment(frontegg::developmentEnvironment());
    const std::string page = signInPage() + "?ticket=secret-ticket-5";
    server.script("/auth/frontegg", {Step::answer(200, signInReply(page))});
    server.script("/token/t-1", {Step::answer(504), Step::answer(504),
                                 Step::answer(200, tokenReply(userToken()))});
    server.script(creationPath, {Step::answer(201, R"({"clientId":"c-1","secret":"s-1"})")});
    browser.unplug();
    std::vector<std::string> told;
    const FronteggTokenCredentials credentials =
        OauthCredentialsRetriever([&](const std::string& url) {
            told.push_back(url);
            EXPECT_EQ(server.requestCount("/token/t-1"), 0u);
        }).retrieve({"role-1"}, description);
    EXPECT_EQ(credentials.clientId, "c-1");
    EXPECT_EQ(told, std::vector<std::string>{page});
    EXPECT_EQ(server.requestCount("/token/t-1"), 3u);
    EXPECT_EQ(server.requestCount(creationPath), 1u);
    EXPECT_TRUE(loggedAtOrAbove(spdlog::level::warn, signInPage() + " (query not logged)"));
    EXPECT_FALSE(loggedAnywhere("secret-ticket-5"));
}

// A stop ends the sign-in at once, in the pause between polls as in a poll that waits for its
// answer, and no token is made.
TEST_F(BrowserSignIn, StopEndsThePollAtOnce) {
    using namespace std::chrono_literals;
    frontegg::setCurrentEnvironment(frontegg::developmentEnvironment());
    // The poll pauses once it has told of its first answer that is not ready.
    const auto pauses = [this] {
        return std::ranges::count_if(log.at(spdlog::level::info), [](const std::string& line) {
            return line.starts_with("Long poll: not ready yet (code 504)");
        });
    };
    struct Case {
        const char* name;
        std::vector<Step> polls;
        bool pausing; // else the server holds the poll, unanswered
    };
    const Case cases[] = {
        {"pausing between polls", {Step::answer(504)}, true},
        {"waiting for an answer", {Step::hang()}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.script("/auth/frontegg", {Step::answer(200, signInReply(signInPage()))});
        server.script("/token/t-1", c.polls);
        webNew::StopRequest stop;
        const webNew::StopScope stoppable(stop);
        // Once the poll is where the case says, seen on this thread's event loop, which the
        // sign-in runs while it waits.
        const auto pausesBefore = pauses();
        const std::size_t pollsBefore = server.requestCount("/token/t-1");
        QTimer whilePolling;
        whilePolling.setInterval(5);
        QObject::connect(&whilePolling, &QTimer::timeout, [&] {
            if (c.pausing ? pauses() > pausesBefore
                          : server.requestCount("/token/t-1") > pollsBefore) {
                whilePolling.stop();
                stop.request();
            }
        });
        whilePolling.start();
        using Clock = std::chrono::steady_clock;
        const auto begin = Clock::now();
        // A stop that is missed shows as the poll's time-out in seconds, not after 5 minutes.
        const webNew::DeadlineScope bounded({begin + 20s, &Clock::now});
        EXPECT_THROW((void)retrieve(), webNew::RequestStopped);
        EXPECT_LT(Clock::now() - begin, 20s);
        EXPECT_GT(server.requestCount("/token/t-1"), pollsBefore);
    }
    EXPECT_EQ(server.requestCount(creationPath), 0u);
    EXPECT_TRUE(logged(spdlog::level::info, "Sign-in stopped."));
    EXPECT_TRUE(log.at(spdlog::level::err).empty());
}

// A service that cannot be reached is told in words with its host, never by a number.
TEST_F(BrowserSignIn, UnreachableServiceIsToldByHostAndReason) {
    frontegg::setCurrentEnvironment(frontegg::developmentEnvironment());
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const std::string host = "127.0.0.1:" + std::to_string(closed.serverPort());
    closed.close();
    struct Case {
        std::string oauthHost;
        std::string identityHost;
        std::string text;
    };
    const Case cases[] = {
        {host, serverHost(),
         "the sign-in service at " + host + " cannot be reached (connection refused)"},
        {"no-such-host.invalid", serverHost(),
         "the sign-in service at no-such-host.invalid cannot be reached (host not found)"},
        {serverHost(), host,
         "the identity service at " + host + " cannot be reached (connection refused)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ScopedEnv oauth{oauth::SERVICE_HOST_VARIABLE, c.oauthHost};
        const ScopedEnv identity{frontegg::SERVICE_HOST_VARIABLE, c.identityHost};
        // The sign-in page lies on the identity service's host.
        server.script("/auth/frontegg",
                      {Step::answer(200, signInReply("https://" + c.identityHost + "/u"))});
        server.script("/token/t-1", {Step::answer(200, tokenReply(userToken()))});
        EXPECT_EQ(failureOf<webNew::ServiceUnreachable>(), c.text);
    }
}

// The token address's path is the ticket: a failure of the poll names the call without it.
TEST_F(BrowserSignIn, TokenReplyBeyondTheSizeLimitIsToldWithoutTheTicket) {
    frontegg::setCurrentEnvironment(frontegg::developmentEnvironment());
    server.script("/auth/frontegg", {Step::answer(200, signInReply(signInPage()))});
    // Announced beyond the limit: the call ends at once.
    server.script("/token/t-1", {Step::stream(200, "{", webNew::maxReplyBytes + 1)});
    EXPECT_EQ(failureOf<webNew::ReplyTooLarge>(),
              "The reply to /token is larger than the limit of 4 MiB; it was not read.");
    EXPECT_EQ(server.requestCount(creationPath), 0u);
}

TEST_F(BrowserSignIn, UnreadableUserTokenIsAnUnreadableReply) {
    frontegg::setCurrentEnvironment(frontegg::developmentEnvironment());
    // Not a JSON Web Token: neither the identity client nor the claims reader can use it.
    scriptSignIn("opaque-secret-token");
    const std::string message =
        "The reply to the access token cannot be read at byte 0: Not a JSON Web Token.";
    EXPECT_EQ(failureOf<json::UnreadableReply>(), message);
    EXPECT_FALSE(loggedAnywhere("opaque-secret-token"));
    EXPECT_TRUE(logged(spdlog::level::err, "Exception caught. what(): " + message));

    // A token that occurs inside the mark itself is blanked out once, not forever.
    scriptSignIn("o");
    EXPECT_EQ(failureOf<json::UnreadableReply>(), message);
    EXPECT_EQ(server.requestCount(creationPath), 0u);
}

// An "exp" that no reader can hold is an unknown expiry: the sign-in goes on.
TEST_F(BrowserSignIn, ExpiryNoReaderCanHoldDoesNotEndTheSignIn) {
    frontegg::setCurrentEnvironment(frontegg::developmentEnvironment());
    for (const char* exp : {"18446744073709551616", "1e400"}) {
        SCOPED_TRACE(exp);
        scriptSignIn(
            idtest::rawToken(R"({"type":"userToken","sub":"user-1","tenantId":"t-4","exp":)" +
                             std::string(exp) + "}"));
        server.script(creationPath, {Step::answer(201, R"({"clientId":"c","secret":"s"})")});
        EXPECT_EQ(retrieve().clientId, "c");
    }
}

// Every reply of the sign-in that carries a credential: neither a log line nor the text the
// sign-in fails with (the box) holds it; a long error text is cut.
TEST_F(BrowserSignIn, CredentialBearingRepliesReachNeitherLogNorBox) {
    frontegg::setCurrentEnvironment(frontegg::developmentEnvironment());
    const std::string bearer = "eyJhbGciOiJIUzI1NiJ9.SECRET-BEARER.sig";
    struct Row {
        const char* what;
        std::string path;
        Step reply;
    };
    const Row rows[] = {
        {"a token poll refused with the tokens", "/token/t-1",
         Step::answer(403, R"({"accessToken":"SECRET-A","refreshToken":"SECRET-R"})")},
        {"a token poll refused with a token in its error", "/token/t-1",
         Step::answer(403, R"({"error":"token )" + bearer + R"("})")},
        {"a token as the error of the token reply", "/token/t-1",
         Step::answer(200, R"({"error":"Bearer SECRET-E"})")},
        {"an HTML page echoing a token", "/token/t-1",
         Step::answer(404, "<html>Bearer SECRET-H</html>")},
        {"a sign-in address refused with a token", "/auth/frontegg",
         Step::answer(404, R"({"message":")" + bearer + R"("})")},
        {"a creation refused as text", creationPath, Step::answer(403, "token " + bearer)},
        {"a creation refused with a token in its errors", creationPath,
         Step::answer(400, R"({"errors":["Bearer SECRET-C2"]})")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        scriptSignIn(userToken());
        server.script(row.path, {row.reply});
        std::string box;
        try {
            (void)retrieve();
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            box = e.what();
        }
        EXPECT_EQ(box.find("SECRET-"), std::string::npos) << box;
        EXPECT_FALSE(loggedAnywhere("SECRET-"));
    }

    // A megabyte of error text: the box gets a bounded excerpt.
    scriptSignIn(userToken());
    server.script("/token/t-1",
                  {Step::answer(200, R"({"error":")" + std::string(1 << 20, 'x') + R"("})")});
    const std::string box = failureOf<ClientError>();
    EXPECT_TRUE(box.starts_with(std::string(1024, 'x'))) << box.size();
    EXPECT_TRUE(box.ends_with(" (1048576 bytes in all)")) << box.substr(1000);
    EXPECT_LT(box.size(), 1100u);
}

// The token reply read by RapidJSON: a number out of range makes it unreadable.
TEST_F(BrowserSignIn, TokenReplyWithANumberOutOfRangeIsUnreadable) {
    frontegg::setCurrentEnvironment(frontegg::developmentEnvironment());
    scriptSignIn(userToken());
    server.script("/token/t-1",
                  {Step::answer(200, R"({"accessToken":"a","expiresIn":1.7976931348623159e308})")});
    EXPECT_EQ(failureOf<ClientError>(),
              "The reply to /token cannot be read at byte 31: Number out of range.");
}

} // namespace
