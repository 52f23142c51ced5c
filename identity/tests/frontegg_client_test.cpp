/*
 * Exercises the identity service client against a scripted local server: logins with client id and
 * secret or with a user's e-mail, the storing and refreshing of tokens, logging in again when a
 * tenant refresh token has expired, tenant API token creation, and how every failure is reported
 * without its secrets. Each test scripts the replies a path gives in order as Steps, makes client
 * calls, then checks the requests the server recorded through requestsTo and count and the lines
 * in the fixture's log. Later tests cover threading: calls run on the thread of the executor's
 * network manager, wait for its invocation lock, and within a stop scope end when the stop is
 * requested. The last one drives the bearer retrier directly.
 */
#include "common/wexception.h"
#include "identity/frontegg_bearer_retrier.h"
#include "identity/frontegg_request.h"
#include "identity/frontegg_token_claims.h"
#include "identity/tenant_token_error_handler.h"
#include "identity/tests/identity_service_fixture.h"
#include "webclient/json_reply.h"
#include "webclient/limited_reply_body.h"
#include "webclient/request_executor.h"
#include "webclient/stop_request.h"
#include "webclient/tests/expect_time_out.h"
#include "webclient/tests/logic_error_of.h"
#include "webclient/tests/scoped_call_time_limit.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JWT/Signer.h>
#include <Poco/JWT/Token.h>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <spdlog/details/os.h>
#include <spdlog/sinks/base_sink.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using idtest::IdentityService;
using idtest::ScopedEnv;
using idtest::tenantToken;
using idtest::tokenReply;
using idtest::userToken;
using namespace std::chrono_literals;
using webtest::logicErrorOf;
using webtest::Step;

// Paths relative to the identity service's resource root; script, requestsTo and count match
// requests by these texts.
const std::string LOGIN = "auth/v1/api-token";
const std::string USER_LOGIN = "auth/v1/user";
const std::string USER_REFRESH = "auth/v1/user/token/refresh";
const std::string TENANT_REFRESH = "auth/v1/api-token/token/refresh";
const std::string CREATE_TOKEN = "tenants/api-tokens/v2";

using IdentityClient = IdentityService;

// 0 for a success, else the HTTP code the client reported, so an outcome compares in one
// expectation; a signed-out call gives 401.
template <typename T>
int errorCode(const frontegg::Expected<T>& outcome) {
    return outcome ? 0 : outcome.error().httpCode;
}

// Signed out, the token calls answer 401 with an empty body and send nothing, while refresh and
// tenant lookup throw std::logic_error.
TEST_F(IdentityClient, SignedOutCallsFailWithoutRequests) {
    const auto token = client().lastObtainedAccessToken();
    EXPECT_EQ(errorCode(token), 401);
    EXPECT_EQ(token.error().body, "");
    const std::vector<std::string> roles{"r"};
    const auto created = client().createTenantApiToken(frontegg::TenantId("t"), roles, "d");
    EXPECT_EQ(errorCode(created), 401);
    EXPECT_EQ(created.error().body, "");
    EXPECT_EQ(logicErrorOf([] { (void)client().refreshAccessToken(); }),
              "Trying to refresh non-existing token.");
    EXPECT_EQ(logicErrorOf([] { client().currentTenantId(); }),
              "currentTenantId() called without tenant token.");
    EXPECT_TRUE(requests().empty());
    const auto errors = log.at(spdlog::level::err);
    // One line each from lastObtainedAccessToken and createTenantApiToken, the two calls that
    // needed a token.
    EXPECT_EQ(
        std::count(errors.begin(), errors.end(), "Trying to use access token but it's empty."), 2);
}

TEST_F(IdentityClient, ClientIdLoginStoresTheTenantToken) {
    const std::string access = tenantToken("tenant-42");
    script(LOGIN, {Step::answer(200, tokenReply(access))});
    client().setCredentials({"client-1", "s3cret"});
    const auto type = client().authenticateUsingAPIToken();
    ASSERT_TRUE(type);
    EXPECT_EQ(*type, FronteggAccessTokenType::tenantApiToken);
    EXPECT_EQ(client().lastObtainedAccessToken(), access);
    EXPECT_EQ(client().currentTenantId(), frontegg::TenantId("tenant-42"));

    const auto logins = requestsTo(LOGIN);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].method, "POST");
    // The body holds exactly these members in this order, and no bearer is sent because the login
    // is itself what obtains one.
    EXPECT_EQ(logins[0].body, R"({"clientId":"client-1","secret":"s3cret"})");
    EXPECT_FALSE(logins[0].headers.contains("authorization"));
    EXPECT_EQ(logins[0].headers.at("content-type"), "application/json");
    // The secret must not appear at any log level.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.text.find("s3cret"), std::string::npos) << line.text;
    }
}

// signInAsTenant stores tokens first, so a failed login can be seen to leave them as they were.
TEST_F(IdentityClient, FailedLoginKeepsTheTokensItHad) {
    signInAsTenant("tenant-1");
    const std::string before = *client().lastObtainedAccessToken();
    script(LOGIN, {Step::answer(401, R"({"errors":["Unauthorized"]})")});
    client().setCredentials({"wrong", "wrong"});
    const auto type = client().authenticateUsingAPIToken();
    EXPECT_EQ(errorCode(type), 401);
    EXPECT_EQ(type.error().body, R"({"errors":["Unauthorized"]})");
    // The rejection's body reaches the caller unchanged, and the stored token stays.
    EXPECT_EQ(client().lastObtainedAccessToken(), before);
}

TEST_F(IdentityClient, RetrieveAccessTokenStoresNothing) {
    const std::string access = tenantToken();
    script(LOGIN, {Step::answer(200, tokenReply(access, "r-9"))});
    const auto result = client().retrieveAccessToken({"c", "s"});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->accessToken, access);
    EXPECT_EQ(result->refreshToken, "r-9");
    // Still signed out: retrieveAccessToken only returns the pair it obtained.
    EXPECT_EQ(errorCode(client().lastObtainedAccessToken()), 401);
}

TEST_F(IdentityClient, LocalUserLoginForgetsTheOldTokensFirst) {
    const std::string access = userToken();
    script(USER_LOGIN,
           {Step::answer(200, tokenReply(access)), Step::answer(400, R"({"errors":[]})")});
    ASSERT_TRUE(client().authenticateLocalUser("zoë@example.com", "pa\"ss"));
    EXPECT_EQ(client().lastObtainedAccessToken(), access);
    // The e-mail's non-ASCII letter goes out as UTF-8 and the quote in the password is escaped in
    // the JSON body.
    EXPECT_EQ(requestsTo(USER_LOGIN)[0].body, R"({"email":"zoë@example.com","password":"pa\"ss"})");

    // The failed login leaves the client signed out, so the old tokens were dropped before the
    // call and not only when it succeeded.
    EXPECT_EQ(errorCode(client().authenticateLocalUser("zoe@example.com", "wrong")), 400);
    EXPECT_EQ(errorCode(client().lastObtainedAccessToken()), 401);
}

// userToken(n) expires n seconds from now: 40 s lies beyond the 30-second margin and is used as it
// is, while 20 s lies within it and is refreshed before it is handed out.
TEST_F(IdentityClient, TokenDueWithinThirtySecondsIsRefreshedFirst) {
    const std::string fresh = userToken(3600);
    script(USER_REFRESH, {Step::answer(200, tokenReply(fresh))});

    const std::string lasting = userToken(40);
    client().setTokens(lasting, std::nullopt);
    EXPECT_EQ(client().lastObtainedAccessToken(), lasting);
    EXPECT_EQ(count(USER_REFRESH), 0u);

    const std::string expiring = userToken(20);
    client().setTokens(expiring, std::nullopt);
    EXPECT_EQ(client().lastObtainedAccessToken(), fresh);
    const auto refreshes = requestsTo(USER_REFRESH);
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0].method, "POST");
    EXPECT_EQ(refreshes[0].body, "");
    // A user refresh is an empty POST that carries the expiring token as its bearer.
    EXPECT_EQ(refreshes[0].headers.at("authorization"), "Bearer " + expiring);
}

TEST_F(IdentityClient, ExpiryClaimIsReadAsUtcInAnyZone) {
    // Zones far east and far west of UTC: if "exp" were read in local time, an hour-long token
    // would look overdue in one of them and be refreshed.
    for (const char* zone : {"Pacific/Kiritimati", "America/Adak", "UTC"}) {
        ScopedEnv tz("TZ", zone);
        // The C library reads TZ again only on tzset; a second tzset after the loop takes up the
        // restored zone for later tests.
        tzset();
        client().setTokens(userToken(3600), "r");
        EXPECT_TRUE(client().lastObtainedAccessToken()) << zone;
    }
    tzset();
    EXPECT_EQ(count(USER_REFRESH), 0u);
}

TEST_F(IdentityClient, ExpiryClaimThatIsNoNumberOfSecondsInTheDateModelIsUnknown) {
    // A user token whose "exp" is the JSON value given.
    const auto withExp = [](const std::string& exp) {
        Poco::JWT::Token token;
        token.setType("JWT");
        token.payload().set("type", std::string("userToken"));
        // POCO reads a JSON scalar only as a member.
        const Poco::Dynamic::Var payload = Poco::JSON::Parser().parse(R"({"exp":)" + exp + "}");
        token.payload().set("exp", payload.extract<Poco::JSON::Object::Ptr>()->get("exp"));
        return Poco::JWT::Signer("0123456789abcdef0123456789abcdef")
            .sign(token, Poco::JWT::Signer::ALGO_HS256);
    };
    // Texts, even digit-only ones, objects, arrays, booleans and numbers past the date model all
    // give no expiry.
    for (const char* exp : {R"("soon")", "{}", "[1]", "true", R"("4102444800")", "1e300", "-1e300",
                            "1e18", "-1e18", "99999999999", "-12300000000"}) {
        const std::string token = withExp(exp);
        EXPECT_EQ(frontegg::claims::expiration(token), std::nullopt) << exp;
        // Used as it is, never refreshed before the call: there is nothing to refresh it from.
        client().setTokens(token, std::nullopt);
        // Called twice, so neither call tries a refresh for a token whose expiry is unknown.
        for (int call = 0; call < 2; ++call) {
            EXPECT_EQ(client().lastObtainedAccessToken(), token) << exp;
        }
    }
    EXPECT_EQ(count(USER_REFRESH), 0u);

    // Numbers within the date model keep their meaning, fractions of a second dropped.
    const auto stampOf = [&](const char* exp) {
        const auto stamp = frontegg::claims::expiration(withExp(exp));
        return stamp ? std::optional(stamp->toUnixTime()) : std::nullopt;
    };
    EXPECT_EQ(stampOf("4102444800"), 4102444800LL); // 2100-01-01
    // 4102444800.9 is cut down to 4102444800, not rounded up.
    EXPECT_EQ(stampOf("4102444800.9"), 4102444800LL);
    EXPECT_EQ(stampOf("0"), 0LL);
    EXPECT_EQ(stampOf("7258118399"), 7258118399LL); // the last second of 2199
    EXPECT_EQ(stampOf("7258118400"), std::nullopt); // 2200-01-01
}

TEST_F(IdentityClient, TenantTokenRefreshSendsItsRefreshToken) {
    const std::string fresh = tenantToken("tenant-1");
    script(TENANT_REFRESH, {Step::answer(200, tokenReply(fresh, "r-2"))});
    // A 10-second tenant token lies within the 30-second margin; tenant refresh sends the stored
    // refresh token in the JSON body.
    client().setTokens(tenantToken("tenant-1", 10), "r-1");
    EXPECT_EQ(client().lastObtainedAccessToken(), fresh);
    const auto refreshes = requestsTo(TENANT_REFRESH);
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0].body, R"({"refreshToken":"r-1"})");
}

// The stored token is already due; the refresh answers 410, so the client logs in with its
// credentials, gets a token due in 5 s with refresh token r-new, is due again and refreshes with
// r-new under the new bearer.
TEST_F(IdentityClient, ExpiredTenantRefreshTokenIsRenewedByLoggingInAgain) {
    const std::string relogged = tenantToken("tenant-1", 5);
    const std::string refreshed = tenantToken("tenant-1", 3600);
    script(TENANT_REFRESH, {Step::answer(410, R"({"errors":["Refresh token expired"]})"),
                            Step::answer(200, tokenReply(refreshed))});
    script(LOGIN, {Step::answer(200, tokenReply(relogged, "r-new"))});
    client().setCredentials({"client-1", "secret-1"});
    client().setTokens(tenantToken("tenant-1", 0), "r-old");

    EXPECT_EQ(client().lastObtainedAccessToken(), refreshed);
    const auto refreshes = requestsTo(TENANT_REFRESH);
    ASSERT_EQ(refreshes.size(), 2u);
    EXPECT_EQ(refreshes[1].body, R"({"refreshToken":"r-new"})");
    EXPECT_EQ(refreshes[1].headers.at("authorization"), "Bearer " + relogged);
    EXPECT_EQ(count(LOGIN), 1u);
    const auto errors = log.at(spdlog::level::err);
    // The expired-refresh reason is logged once, though two refreshes were made.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "Refresh token expired"), 1);
}

TEST_F(IdentityClient, UserTokenRefreshFailureIsReturned) {
    script(USER_REFRESH, {Step::answer(401, R"({"errors":["expired"]})")});
    // A user token has no credentials to log in again with, so the refresh's 401 is returned and
    // no login is sent.
    client().setTokens(userToken(0), std::nullopt);
    const auto token = client().lastObtainedAccessToken();
    EXPECT_EQ(errorCode(token), 401);
    EXPECT_EQ(count(LOGIN), 0u);
    const auto errors = log.at(spdlog::level::err);
    EXPECT_EQ(
        std::count(
            errors.begin(), errors.end(),
            R"(Failed to refresh access token. Http code: 401, body: {"errors":["expired"]})"),
        1);
}

TEST_F(IdentityClient, OtherTokenTypesCannotBeRefreshed) {
    // makeToken takes a type, a tenant and a lifetime in seconds; only user and tenant tokens can
    // be refreshed.
    client().setTokens(idtest::makeToken({"vendor", std::nullopt, 3600}), std::nullopt);
    EXPECT_EQ(logicErrorOf([] { (void)client().refreshAccessToken(); }), "Unsupported token type.");
    client().setTokens(idtest::makeToken({"somethingElse", std::nullopt, 3600}), std::nullopt);
    EXPECT_EQ(logicErrorOf([] { (void)client().refreshAccessToken(); }), "Unsupported token type.");
}

// A login reply that lacks what the client needs is an unreadable reply naming the call, never
// a JSON library's own text.
TEST_F(IdentityClient, MalformedTokenRepliesAreUnreadable) {
    struct Row {
        std::string reply;
        std::string problem;
    };
    const std::string token = tenantToken();
    // "expires" is accepted only in the RFC 2822 form that rfc2822In writes; an ISO 8601 stamp is
    // refused like free text. Where several members are wrong, accessToken is named before
    // expires, so members are checked in the order accessToken, refreshToken, expires.
    const Row rows[] = {
        {tokenReply(token, "r", "Tuesday next week"), "\"expires\" is not a date and time."},
        {tokenReply(token, "r", "2025-07-06T10:00:00Z"), "\"expires\" is not a date and time."},
        {"[1,2]", "it is not a JSON object."},
        {nlohmann::json{{"accessToken", token}, {"expires", idtest::rfc2822In(60)}}.dump(),
         "\"refreshToken\" is missing."},
        {nlohmann::json{{"accessToken", 5}, {"refreshToken", "r"}, {"expires", "x"}}.dump(),
         "\"accessToken\" is not a text."},
        {nlohmann::json{{"accessToken", token}, {"refreshToken", nullptr}, {"expires", "x"}}.dump(),
         "\"refreshToken\" is not a text."},
        {nlohmann::json{{"accessToken", token}, {"refreshToken", "r"}, {"expires", 60}}.dump(),
         "\"expires\" is not a text."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reply);
        script(LOGIN, {Step::answer(200, row.reply)});
        try {
            (void)client().retrieveAccessToken({"c", "s"});
            ADD_FAILURE() << "no exception";
        } catch (const ::json::UnreadableReply& e) {
            // The message names the call's path, never the parser's own text.
            EXPECT_EQ(std::string(e.what()),
                      "The reply to auth/v1/api-token cannot be read: " + row.problem);
        }
    }
}

TEST_F(IdentityClient, ExpiryOfATokenReplyHonoursItsZone) {
    // Ten minutes ahead, written five hours west of UTC: read without its zone it would look
    // hours overdue and be refreshed at once.
    script(LOGIN,
           {Step::answer(200, tokenReply(tenantToken(), "r", idtest::rfc2822In(600, -18000)))});
    client().setCredentials({"c", "s"});
    // The login is read through tokenReply's "expires", whose zone offset must be applied.
    ASSERT_TRUE(client().authenticateUsingAPIToken());
    EXPECT_TRUE(client().lastObtainedAccessToken());
    EXPECT_EQ(count(TENANT_REFRESH), 0u);
}

TEST_F(IdentityClient, CreatesTenantApiToken) {
    signInAsTenant("tenant-1");
    script(CREATE_TOKEN,
           {Step::answer(201, R"({"clientId":"new-id","secret":"new-secret","x":1})")});
    // roleIds keep the caller's order, and the reply's unknown member "x" is ignored.
    const std::vector<std::string> roles{"role-b", "role-a"};
    const auto created =
        client().createTenantApiToken(frontegg::TenantId("tenant-7"), roles, "Token for the proxy");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->clientId, "new-id");
    EXPECT_EQ(created->secret, "new-secret");
    const auto sent = requestsTo(CREATE_TOKEN);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].headers.at("frontegg-tenant-id"), "tenant-7");
    EXPECT_EQ(sent[0].headers.at("authorization"), "Bearer " + *client().lastObtainedAccessToken());
    EXPECT_EQ(sent[0].body,
              R"({"description":"Token for the proxy","roleIds":["role-b","role-a"]})");

    // An empty role list is sent as an empty array, not left out.
    EXPECT_TRUE(client().createTenantApiToken(frontegg::TenantId("t"), {}, "d"));
    EXPECT_EQ(requestsTo(CREATE_TOKEN)[1].body, R"({"description":"d","roleIds":[]})");
    // The created secret never reaches any log line.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.text.find("new-secret"), std::string::npos) << line.text;
    }
}

TEST_F(IdentityClient, TenantApiTokenFailures) {
    signInAsTenant();
    script(CREATE_TOKEN, {Step::answer(403, R"({"errors":["Forbidden"]})")});
    // A 403 comes back as an error value carrying its body, not as an exception.
    const auto denied = client().createTenantApiToken(frontegg::TenantId("t"), {}, "d");
    EXPECT_EQ(errorCode(denied), 403);
    EXPECT_EQ(denied.error().body, R"({"errors":["Forbidden"]})");
}

TEST_F(IdentityClient, CreationReplyNeedsNonEmptyTextsForClientIdAndSecret) {
    signInAsTenant();
    // clientId is checked before secret: a reply wrong in both, or not an object at all, names
    // clientId.
    const auto refusal = [](const std::string& member) {
        return "The identity service answered tenants/api-tokens/v2 without a usable \"" + member +
               "\": it must be a non-empty text.";
    };
    const std::pair<std::string, std::string> rows[] = {
        {R"({"clientId":{"a":1},"secret":12345})", refusal("clientId")},
        {R"({"clientId":"","secret":""})", refusal("clientId")},
        {R"({"clientId":"c-1","secret":12345})", refusal("secret")},
        {R"({"clientId":"c-1","secret":""})", refusal("secret")},
        {R"({"clientId":"c-1","secret":null})", refusal("secret")},
        {R"({"clientId":["c-1"],"secret":"s-1"})", refusal("clientId")},
        {R"({"clientId":"only-id"})", refusal("secret")},
        {R"(["clientId","secret"])", refusal("clientId")},
    };
    for (const auto& [reply, message] : rows) {
        script(CREATE_TOKEN, {Step::answer(201, reply)});
        try {
            (void)client().createTenantApiToken(frontegg::TenantId("t"), {}, "d");
            ADD_FAILURE() << "taken as credentials: " << reply;
        } catch (const ClientError& e) {
            // A reply without usable credentials is thrown as ClientError, never returned as a
            // success.
            EXPECT_EQ(std::string(e.what()), message) << reply;
        }
    }
}

TEST_F(IdentityClient, UnreadableRepliesNameTheCallAndNeverQuoteTheirText) {
    // 400 KB of nesting: recursion over it runs out of stack.
    const std::string nested = std::string(200000, '[') + std::string(200000, ']');
    // The reader refuses nesting past 256 levels at byte 256 instead of recursing 200000 levels
    // deep.
    const std::string tooDeep = "at byte 256: Nesting deeper than 256 levels.";
    struct Row {
        std::string call;
        std::string body;
        std::string message; // the exception's, or for a rejection the body it returns
        int status = 200;
        // Qt's HTTP layer hands on only the first read buffer of a 401's body: the message
        // begins so and counts what was handed on, and the log tells the length announced.
        bool handedOnInPart = false;
    };
    // Each byte position is the reply's whole length, since the quoted text runs to its end: the
    // login row is 50 bytes and the creation row 36. A rejection body is replaced by a note of its
    // status and length; the locked row is 44 bytes.
    const Row rows[] = {
        {LOGIN, nested, "The reply to auth/v1/api-token cannot be read " + tooDeep},
        {LOGIN, R"({"accessToken":"SECRET-A","refreshToken":"SECRET-B)",
         "The reply to auth/v1/api-token cannot be read at byte 50: Missing a closing quotation "
         "mark in string."},
        {CREATE_TOKEN, nested, "The reply to tenants/api-tokens/v2 cannot be read " + tooDeep, 201},
        {CREATE_TOKEN, R"({"clientId":"c-1","secret":"SECRET-1)",
         "The reply to tenants/api-tokens/v2 cannot be read at byte 36: Missing a closing "
         "quotation mark in string.",
         201},
        // Rejections come back with a body fit for the log.
        {LOGIN, nested, "<body not shown: status 401, JSON that cannot be read, ", 401, true},
        {LOGIN, R"({"errors":["locked"],"accessToken":"SECRET-A)",
         "<body not shown: status 401, JSON that cannot be read, 44 bytes>", 401},
        {LOGIN, R"({"errors":[)" + nested + "]}",
         "<body not shown: status 401, JSON that cannot be read, ", 401, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body.substr(0, 60));
        script(row.call, {Step::answer(row.status, row.body)});
        // Creation needs a stored tenant token; the login rows start signed out and send
        // credentials.
        if (row.call == CREATE_TOKEN) {
            signInAsTenant();
        }
        client().setCredentials({"client-1", "secret-1"});
        try {
            if (row.call == CREATE_TOKEN) {
                (void)client().createTenantApiToken(frontegg::TenantId("t"), {}, "d");
                ADD_FAILURE() << "no exception";
            } else {
                const auto login = client().authenticateUsingAPIToken();
                ASSERT_FALSE(login);
                EXPECT_EQ(login.error().httpCode, row.status);
                if (row.handedOnInPart) {
                    const std::string& body = login.error().body;
                    ASSERT_TRUE(body.starts_with(row.message)) << body;
                    // The digits after the note's prefix count the bytes handed on, at most one
                    // read buffer.
                    const std::size_t shown = std::stoul(body.substr(row.message.size()));
                    EXPECT_LE(shown, std::size_t(net::LimitedReplyBody::readBufferBytes));
                    const std::string told = "announced " + std::to_string(row.body.size()) +
                                             " bytes; the network layer handed on only the "
                                             "first " +
                                             std::to_string(shown) + ".";
                    EXPECT_TRUE(std::ranges::any_of(log.lines(), [&](const auto& line) {
                        return line.text.find(told) != std::string::npos;
                    })) << told;
                } else {
                    EXPECT_EQ(login.error().body, row.message);
                }
            }
        } catch (const ::json::UnreadableReply& e) {
            EXPECT_EQ(std::string(e.what()), row.message);
        }
        // Neither a secret nor any of the nesting may reach a log line.
        for (const auto& line : log.lines()) {
            EXPECT_EQ(line.text.find("SECRET-"), std::string::npos) << line.text;
            EXPECT_EQ(line.text.find("[[[["), std::string::npos) << line.text.substr(0, 80);
        }
    }
}

TEST_F(IdentityClient, TokenCreationIsNotRetriedOnServerFailures) {
    signInAsTenant();
    for (const Step& failure :
         {Step::answer(500, R"({"errors":["boom"]})"),
          Step::answer(502, "<html>bad gateway</html>"),
          Step::answer(503, R"({"errors":["busy"]})"), Step::answer(504, "")}) {
        // After a failure without Retry-After only one request is sent, so the scripted 201 is
        // never used.
        script(CREATE_TOKEN, {failure, Step::answer(201, R"({"clientId":"c","secret":"s"})")});
        const std::size_t before = count(CREATE_TOKEN);
        const auto created = client().createTenantApiToken(frontegg::TenantId("t"), {}, "d");
        EXPECT_EQ(errorCode(created), failure.status);
        EXPECT_EQ(count(CREATE_TOKEN), before + 1) << failure.status;
    }
}

TEST_F(IdentityClient, TokenCreationIsRetriedWhenUnavailableWithRetryAfter) {
    signInAsTenant();
    // A 503 with Retry-After is the one server failure whose creation is sent again: two requests
    // in all.
    script(CREATE_TOKEN, {Step::answer(503, R"({"errors":["busy"]})", {{"Retry-After", "1"}}),
                          Step::answer(201, R"({"clientId":"c","secret":"s"})")});
    const auto created = client().createTenantApiToken(frontegg::TenantId("t"), {}, "d");
    ASSERT_TRUE(created) << errorCode(created);
    EXPECT_EQ(created->clientId, "c");
    EXPECT_EQ(count(CREATE_TOKEN), 2u);
}

// A creation whose reply is lost in transport may have made a live token: it is not sent again,
// and its failure is reported as it is. Each attempt is cut at a limit of at least 200 ms here.
TEST_F(IdentityClient, TokenCreationIsNeverResentAfterATransportFailure) {
    // An executor of its own whose millisecond callback does nothing, driven directly with the
    // creation error handler.
    webNew::RequestExecutor executor{[](std::chrono::milliseconds) {}};
    const auto tokenRequest = [&](std::chrono::milliseconds limit) {
        webNew::Request request =
            frontegg::prepareRequest(server->url(idtest::resource(CREATE_TOKEN)), "token",
                                     frontegg::TenantTokenCreationErrorHandler::INST);
        // The transfer timeout cuts each attempt at the given limit.
        request.request().setTransferTimeout(static_cast<int>(limit.count()));
        return request;
    };
    // Each attempt opens a connection, as the server closes each after its answer: the attempt
    // limit must cover a TLS handshake on this machine at its present load. It is set from a
    // whole answered request, timed after a first one has paid the new manager's one-time costs.
    script(CREATE_TOKEN, {Step::answer(201, R"({"clientId":"c"})")});
    std::chrono::milliseconds answered{0};
    // Two runs, so answered keeps only the second, which no longer carries the new manager's
    // first-use costs.
    for (int i = 0; i < 2; ++i) {
        webNew::Request warm = tokenRequest(60s);
        const auto begin = std::chrono::steady_clock::now();
        ASSERT_NO_THROW((void)executor.performRequest(warm, net::RequestMethod::Post, "{}"));
        answered =
            std::chrono::ceil<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    }
    // Ten whole answered requests, never below 200 ms: an answer in 35 ms gives 350 ms.
    const std::chrono::milliseconds limit = std::max(200ms, 10 * answered);
    // A trickle that would outlast the limit several times over, had it not been cut.
    const auto trickled = static_cast<std::size_t>(std::max<long long>(100, 3 * limit / 50ms));
    struct Case {
        const char* what;
        Step reply;
        // Only the answer cut short is expected as EHttp.
        std::wstring message; // of the ClientError, or empty for the EHttp of a lost connection
    };
    const Case cases[] = {
        {"no answer", Step::hang(), webNew::timedOutText},
        {"answer trickling in", Step::trickle(201, std::string(trickled, ' '), 50ms),
         webNew::timedOutText},
        {"connection closed", Step::close(), webNew::connectionLostText},
        {"answer cut short", Step::truncated(201, R"({"clientId":)"), L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script(CREATE_TOKEN, {c.reply});
        const std::size_t before = count(CREATE_TOKEN);
        webNew::Request request = tokenRequest(limit);
        try {
            (void)executor.performRequest(request, net::RequestMethod::Post, "{}");
            ADD_FAILURE() << "no exception";
        } catch (const EHttp& e) {
            EXPECT_TRUE(c.message.empty()) << "EHttp " << e.status();
        } catch (const ClientError& e) {
            EXPECT_EQ(std::wstring(e.wwhat()), c.message);
        }
        // The server counts a request it has read on its own thread, maybe only after the client
        // gave up on it; a request sent again would have been read before the failure.
        for (const auto until = std::chrono::steady_clock::now() + 10s;
             count(CREATE_TOKEN) == before && std::chrono::steady_clock::now() < until;) {
            std::this_thread::sleep_for(10ms);
        }
        // Exactly one request per case: the creation was never resent.
        EXPECT_EQ(count(CREATE_TOKEN), before + 1);
    }
}

// A call from the GUI thread holds it, whatever the service does: all its attempts and waits end
// within the call time limit, and the caller gets the time-out error.
TEST_F(IdentityClient, CallsFromTheGuiThreadEndWithinTheCallTimeLimit) {
    // Each case must end in the time-out error within 2500 ms of a 1000 ms limit.
    const webtest::ScopedCallTimeLimit limit(1000ms);
    client().setCredentials({"client-1", "secret-1"});
    struct Case {
        const char* what;
        Step reply;
    };
    // 503s after 400 ms each, so retries and their waits would pass the limit unless cut.
    const Case cases[] = {
        {"failures retried with waits", Step::answer(503, R"({"errors":["busy"]})").after(400ms)},
        {"answer trickling in", Step::trickle(200, std::string(100, ' '), 50ms)},
        {"no answer", Step::hang()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script(LOGIN, {c.reply});
        const std::size_t before = count(LOGIN);
        webtest::expectTimeOutWithin([&] { return client().authenticateUsingAPIToken(); }, 2500ms);
        // At most two requests fit in the limit, whatever retries the client allows itself.
        EXPECT_LE(count(LOGIN) - before, 2u);
    }
    // Once the service answers again, so does the client.
    script(LOGIN, {Step::answer(200, tokenReply(tenantToken()))});
    EXPECT_TRUE(client().authenticateUsingAPIToken());
}

TEST_F(IdentityClient, OtherCallsKeepTheirRetriesOnServerFailures) {
    // Unlike creation, a login answered with 500 is sent again: two requests.
    script(LOGIN, {Step::answer(500, R"({"errors":["boom"]})"),
                   Step::answer(200, tokenReply(tenantToken()))});
    client().setCredentials({"client-1", "secret-1"});
    EXPECT_TRUE(client().authenticateUsingAPIToken());
    EXPECT_EQ(count(LOGIN), 2u);
}

TEST_F(IdentityClient, RejectedTenantRefreshWithoutJsonBodyStillLogsInAgain) {
    // A refresh rejected with an HTML page, an empty body or a JSON array still leads to a login
    // and a second refresh, as in the 410 case.
    for (const Step& rejection : {Step::answer(401, "<html><body>Unauthorized</body></html>"),
                                  Step::answer(410, ""), Step::answer(401, "[1,2]")}) {
        const std::string refreshed = tenantToken("tenant-1", 3600);
        script(TENANT_REFRESH, {rejection, Step::answer(200, tokenReply(refreshed))});
        script(LOGIN, {Step::answer(200, tokenReply(tenantToken("tenant-1", 5), "r-new"))});
        client().setCredentials({"client-1", "secret-1"});
        client().setTokens(tenantToken("tenant-1", 0), "r-old");
        const std::size_t logins = count(LOGIN);

        EXPECT_EQ(client().lastObtainedAccessToken(), refreshed) << rejection.body;
        EXPECT_EQ(count(LOGIN), logins + 1) << rejection.body;
    }
}

TEST_F(IdentityClient, TokenWithoutExpiryIsUsedUntilTheServiceRejectsIt) {
    // No "exp": the token is used on each call and never refreshed in advance.
    const std::string unknownExpiry = idtest::makeToken({"userToken", "tenant-1", std::nullopt});
    const std::string renewed = userToken();
    client().setTokens(unknownExpiry, std::nullopt);
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(client().lastObtainedAccessToken(), unknownExpiry);
    }
    EXPECT_EQ(count(USER_REFRESH), 0u);

    // Once rejected, it is renewed and the call sent once more.
    script(USER_REFRESH, {Step::answer(200, tokenReply(renewed))});
    // The 401 is what leads to a refresh; the call is sent once more with the renewed token.
    script(CREATE_TOKEN, {Step::answer(401, R"({"errors":["expired"]})"),
                          Step::answer(201, R"({"clientId":"c","secret":"s"})")});
    EXPECT_TRUE(client().createTenantApiToken(frontegg::TenantId("tenant-1"), {}, "d"));
    EXPECT_EQ(count(USER_REFRESH), 1u);
    const auto sent = requestsTo(CREATE_TOKEN);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].headers.at("authorization"), "Bearer " + unknownExpiry);
    EXPECT_EQ(sent[1].headers.at("authorization"), "Bearer " + renewed);
}

TEST_F(IdentityClient, CallsThatReadTheBodyNameThemselvesWhenItIsMissing) {
    // An empty 200 to a login, and below an empty 201 or a 204 to a creation, each raise
    // std::runtime_error naming the call's path.
    script(LOGIN, {Step::answer(200, "")});
    client().setCredentials({"client-1", "secret-1"});
    try {
        (void)client().authenticateUsingAPIToken();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("auth/v1/api-token"), std::string::npos) << e.what();
    }

    signInAsTenant();
    for (const Step& empty : {Step::answer(201, ""), Step::answer(204)}) {
        script(CREATE_TOKEN, {empty});
        try {
            (void)client().createTenantApiToken(frontegg::TenantId("t"), {}, "d");
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("tenants/api-tokens/v2"), std::string::npos)
                << e.what();
        }
    }
}

TEST_F(IdentityClient, LoginReplyJudgedFailedIsLoggedWithoutItsTokens) {
    const std::string access = tenantToken();
    // A 200 whose body holds "errors" counts as a failed login, even though it carries tokens.
    script(LOGIN, {Step::answer(200, nlohmann::json{{"errors", {"Account locked"}},
                                                    {"accessToken", access},
                                                    {"refreshToken", "refresh-secret-1"},
                                                    {"nested", {{"secret", "nested-secret-2"}}}}
                                         .dump())});
    client().setCredentials({"client-1", "secret-1"});
    const auto login = client().authenticateUsingAPIToken();
    ASSERT_FALSE(login);
    EXPECT_EQ(login.error().httpCode, 200);
    // The caller gets the errors, not the tokens.
    EXPECT_EQ(nlohmann::json::parse(login.error().body).at("errors"),
              nlohmann::json{"Account locked"});
    for (const std::string& secret :
         {access, std::string("refresh-secret-1"), std::string("nested-secret-2")}) {
        EXPECT_EQ(login.error().body.find(secret), std::string::npos);
        for (const auto& line : log.lines()) {
            EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
        }
    }
    bool loggedRedacted = false;
    for (const std::string& line : log.at(spdlog::level::err)) {
        loggedRedacted |= line.find("Account locked") != std::string::npos &&
                          line.find("<redacted>") != std::string::npos;
    }
    // The error line keeps the reason and marks what was removed.
    EXPECT_TRUE(loggedRedacted);
}

// Both tokens are valid user tokens; only the 401 leads to the one refresh and the resend with the
// fresh token.
TEST_F(IdentityClient, RejectedBearerRequestIsRefreshedAndSentOnceMore) {
    const std::string fresh = userToken();
    const std::string stale = userToken();
    client().setTokens(stale, "r");
    script(USER_REFRESH, {Step::answer(200, tokenReply(fresh))});
    script(CREATE_TOKEN,
           {Step::answer(401, "{}"), Step::answer(200, R"({"clientId":"c","secret":"s"})")});
    EXPECT_TRUE(client().createTenantApiToken(frontegg::TenantId("t"), {}, "d"));
    const auto sent = requestsTo(CREATE_TOKEN);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].headers.at("authorization"), "Bearer " + stale);
    EXPECT_EQ(sent[1].headers.at("authorization"), "Bearer " + fresh);
    EXPECT_EQ(count(USER_REFRESH), 1u);
}

// After a refresh, a second 401 is returned as it is and no second refresh follows.
TEST_F(IdentityClient, RejectedTwiceReturnsTheSecondRejection) {
    client().setTokens(userToken(), "r");
    script(USER_REFRESH, {Step::answer(200, tokenReply(userToken()))});
    script(CREATE_TOKEN, {Step::answer(401, R"({"n":1})"), Step::answer(401, R"({"n":2})")});
    const auto created = client().createTenantApiToken(frontegg::TenantId("t"), {}, "d");
    EXPECT_EQ(errorCode(created), 401);
    EXPECT_EQ(created.error().body, R"({"n":2})");
    EXPECT_EQ(count(CREATE_TOKEN), 2u);
    EXPECT_EQ(count(USER_REFRESH), 1u);
}

// When the refresh fails, the creation's first 401 is what the caller gets, and it is not resent.
TEST_F(IdentityClient, FailedRefreshReturnsTheFirstRejection) {
    client().setTokens(userToken(), "r");
    script(USER_REFRESH, {Step::answer(401, "{}")});
    script(CREATE_TOKEN, {Step::answer(401, R"({"n":1})")});
    const auto created = client().createTenantApiToken(frontegg::TenantId("t"), {}, "d");
    EXPECT_EQ(errorCode(created), 401);
    EXPECT_EQ(created.error().body, R"({"n":1})");
    EXPECT_EQ(count(CREATE_TOKEN), 1u);
}

TEST_F(IdentityClient, CallsRunOnTheNetworkThreadFromAnyThread) {
    const std::string access = tenantToken("tenant-5");
    client().setTokens(access, "r");
    QNetworkAccessManager& qnam =
        webNew::RequestExecutor::getInstance().networkAccessManager().manager();
    // The manager lives on a thread of its own, so calls made here are passed over to it.
    ASSERT_NE(QThread::currentThread(), qnam.thread());

    // On the network thread the call runs at once; posting it there again would dead-lock.
    frontegg::Expected<std::string> onNetworkThread;
    frontegg::TenantId tenantThere;
    // BlockingQueuedConnection runs the lambda on the network thread and waits until it returns.
    QMetaObject::invokeMethod(
        &qnam,
        [&] {
            onNetworkThread = client().lastObtainedAccessToken();
            tenantThere = client().currentTenantId();
        },
        Qt::BlockingQueuedConnection);
    EXPECT_EQ(onNetworkThread, access);
    EXPECT_EQ(tenantThere, frontegg::TenantId("tenant-5"));
    EXPECT_EQ(client().lastObtainedAccessToken(), access);

    // An exception raised there reaches this caller with its own type.
    EXPECT_THROW(client().setTokens("not a token", std::nullopt), json::UnreadableReply);
    client().clearTokens();
    EXPECT_EQ(logicErrorOf([] { client().currentTenantId(); }),
              "currentTenantId() called without tenant token.");
}

// Records the thread of every line logged on the default logger.
class ThreadRecordingSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    // A copy taken under the mutex that base_sink holds while it calls sink_it_, so lines logged
    // meanwhile on other threads are not torn.
    std::vector<std::pair<std::string, std::size_t>> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        lines_.emplace_back(std::string(msg.payload.begin(), msg.payload.end()), msg.thread_id);
    }
    void flush_() override {}

private:
    std::vector<std::pair<std::string, std::size_t>> lines_;
};

TEST_F(IdentityClient, WorkOfACallFromAnotherThreadIsDoneOnTheNetworkThread) {
    QNetworkAccessManager& qnam =
        webNew::RequestExecutor::getInstance().networkAccessManager().manager();
    std::size_t networkThread = 0;
    // The network thread's id as spdlog computes it, so it compares with the ids the sink records.
    QMetaObject::invokeMethod(
        &qnam, [&] { networkThread = spdlog::details::os::thread_id(); },
        Qt::BlockingQueuedConnection);
    ASSERT_NE(networkThread, spdlog::details::os::thread_id());

    auto sink = std::make_shared<ThreadRecordingSink>();
    const auto previous = spdlog::default_logger();
    // The test logger replaces the default one only around the call, and the previous one comes
    // back.
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("threads", sink));
    EXPECT_EQ(errorCode(client().lastObtainedAccessToken()), 401); // signed out: logs
    spdlog::set_default_logger(previous);
    const auto lines = sink->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, "Trying to use access token but it's empty.");
    // The single line came from the network thread, not from the calling thread.
    EXPECT_EQ(lines[0].second, networkThread);
}

TEST_F(IdentityClient, CallsWaitForTheInvocationLock) {
    using namespace std::chrono_literals;
    net::NetworkAccessManager& manager =
        webNew::RequestExecutor::getInstance().networkAccessManager();
    std::promise<void> locked;
    std::chrono::steady_clock::time_point releasing;
    // The holder takes the invocation lock, signals, and holds it for 300 ms; releasing is stamped
    // just before the lock's destructor frees it.
    std::thread holder([&] {
        const auto lock = manager.lockForInvocation();
        locked.set_value();
        std::this_thread::sleep_for(300ms);
        releasing = std::chrono::steady_clock::now();
    });
    locked.get_future().wait();
    client().clearTokens();
    // The call returned only after the holder had begun to release the lock, however late this
    // thread woke to make it.
    const auto returned = std::chrono::steady_clock::now();
    holder.join();
    // clearTokens could return only after the holder let go of the lock.
    EXPECT_GE(returned, releasing);
}

// Within a stop scope a call waits as the long poll does: the stop ends it at once, its request
// aborted, and a call made meanwhile on the same thread is refused instead of waiting for itself.
TEST_F(IdentityClient, CallWithinAStopScopeEndsAtOnceWhenStopped) {
    // The creation hangs; a timer polling every 5 ms on this thread's event loop, which the
    // waiting call keeps running, acts once the server has counted the request.
    signInAsTenant();
    script(CREATE_TOKEN, {Step::hang()});
    // A stop that is missed shows as the call's time-out, not as a test held for minutes; the
    // stop ended the call when it ended before that time-out could.
    constexpr auto timeOut = 60s;
    const webtest::ScopedCallTimeLimit limit(timeOut);
    webNew::StopRequest stop;
    std::optional<std::string> refused;
    QTimer sent;
    QObject::connect(&sent, &QTimer::timeout, [&] {
        if (count(CREATE_TOKEN) == 0) {
            return;
        }
        sent.stop();
        // A second call from the same thread while the first waits is refused with ClientBusy,
        // instead of waiting for itself.
        try {
            client().clearTokens();
        } catch (const frontegg::ClientBusy& e) {
            refused = e.what();
        }
        stop.request();
    });
    sent.start(5);
    const auto begin = std::chrono::steady_clock::now();
    {
        const webNew::StopScope stoppable(stop);
        EXPECT_THROW(client().createTenantApiToken(frontegg::TenantId("t"), {}, "d"),
                     webNew::RequestStopped);
    }
    // Ended by the stop well within the 60-second limit.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, timeOut);
    EXPECT_EQ(refused, "another call to the identity service is still running; try again once "
                       "it has ended");
    // The hung creation was sent once; the refused call sent nothing.
    EXPECT_EQ(count(CREATE_TOKEN), 1u);
    // The refused call changed nothing, and the client answers again.
    script(CREATE_TOKEN, {Step::answer(201, R"({"clientId":"new-id","secret":"new-secret"})")});
    const auto created = client().createTenantApiToken(frontegg::TenantId("t"), {}, "d");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->clientId, "new-id");
}

// The request starts with the bearer "old"; after a 401 the retrier sends it again with the
// client's current token.
TEST_F(IdentityClient, BearerRetrierTakesAFreshTokenAfterEachRejection) {
    const std::string access = userToken();
    client().setTokens(access, "r");
    script("guarded", {Step::answer(401, "{}"), Step::answer(200, R"({"ok":true})")});
    webNew::Request request = frontegg::prepareRequest(frontegg::resourceUrl("guarded"), "old");
    const webNew::Response response = frontegg::utility::performRequestWithBearerAuthRetrier(
        request, net::RequestMethod::Get, "");
    EXPECT_EQ(response.data(), R"({"ok":true})");
    const auto sent = requestsTo("guarded");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].headers.at("authorization"), "Bearer old");
    EXPECT_EQ(sent[1].headers.at("authorization"), "Bearer " + access);

    script("guarded", {Step::answer(401, "{}")});
    webNew::Request denied = frontegg::prepareRequest(frontegg::resourceUrl("guarded"), "old");
    try {
        frontegg::utility::performRequestWithBearerAuthRetrier(denied, net::RequestMethod::Get, "");
        ADD_FAILURE() << "no exception";
    } catch (const EHttp& e) {
        EXPECT_EQ(e.status(), 401);
    }
    // Two requests from the first part and three attempts from the second, all refused, make five.
    EXPECT_EQ(count("guarded"), 5u);
    const auto errors = log.at(spdlog::level::err);
    EXPECT_EQ(std::count(errors.begin(), errors.end(),
                         "[Auth Retrier] Authorization failed with 3 attempts."),
              1);
}

} // namespace
