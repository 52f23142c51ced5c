/*
 * Exercises OAuthClient against the scripted HTTPS server of SignInServerTest, whose host the
 * OAuth service address is pointed at. TestClient fixes the endpoints, a refresh switch, an
 * optional-data hook and an address check; the fixture records long-poll pauses through
 * setLongPollClock instead of sleeping, and reads the address the background operation publishes.
 * Each test scripts replies for /auth/test, which hands out the sign-in address and ticket, and
 * /token/<ticket>, the poll. It then calls fetchToken, updateToken, refreshToken or run and checks
 * the requests the server saw, the token, the operation state and the log.
 */
#include "common/wexception.h"
#include "identity/oauth_client.h"
#include "identity/oauth_service_address.h"
#include "identity/tests/sign_in_test_support.h"
#include "webclient/error_policies.h"
#include "webclient/error_with_code.h"
#include "webclient/tests/expect_time_out.h"
#include "webclient/tests/scoped_call_time_limit.h"

#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using signintest::ScopedEnv;
using webtest::Step;

// The sign-in reply most tests use: its guid "t-1" becomes the ticket, so polls go to /token/t-1,
// and its https url passes TestClient's assertAuthUrl.
constexpr const char* signInReply = R"({"url":"https://login.example/start?x=1","guid":"t-1"})";
// 200 KB of nesting: recursion over it runs out of stack.
const std::string deeplyNested = std::string(100000, '[') + std::string(100000, ']');

// The tests observe requests at /auth/test?demo=x and /auth/refresh, so the client puts these
// endpoints under /auth.
class TestClient : public OAuthClient {
public:
    using OAuthClient::OAuthClient;
    // Off by default; while off, updateToken signs in again instead of refreshing
    // (UpdateFetchesWhenRefreshIsNotAllowed).
    bool refreshable = false;

protected:
    // The query part stays in the request target, as the first expected target "/auth/test?demo=x"
    // shows.
    std::string authorizeEndpoint() const override { return "/test?demo=x"; }
    // Refresh requests reach the server as POST /auth/refresh with the refresh token in a JSON
    // body.
    std::string refreshTokenEndpoint() const override { return "/refresh"; }
    bool isTokenRefreshable() const override { return refreshable; }
    // Copies a string "tag" into extraData; a missing or non-string tag leaves extraData as it
    // was. That is why a refresh reply without optionalData keeps "kept" in
    // UpdateRefreshesAndKeepsTheExtraData.
    void parseOptionalData(const rapidjson::Value& data, PersistentToken& token) const override {
        const auto tag = data.FindMember("tag");
        if (tag != data.MemberEnd() && tag->value.IsString()) {
            token.extraData = tag->value.GetString();
        }
    }
    // Only https addresses pass; RefusedAddressIsNeverShown expects this invalid_argument to reach
    // the caller before the browser opens or any poll is sent.
    void assertAuthUrl(std::string_view url) const override {
        if (!url.starts_with("https://")) {
            throw std::invalid_argument("refused sign-in address");
        }
    }
};

class OAuthClientNetwork : public signintest::SignInServerTest {
protected:
    ScopedEnv oauthHost{oauth::SERVICE_HOST_VARIABLE, serverHost()};
    // Shared with the client, so tests read and reset the stored token fields directly.
    std::shared_ptr<PersistentToken> token = std::make_shared<PersistentToken>();
    // Receives the sign-in state and the published address that publishedUrl reads back.
    std::shared_ptr<BackgroundOperation> operation = dummyBackgroundOperation();
    // Members initialise in declaration order, so token and operation exist before the client is
    // built from them.
    TestClient client{token, operation};
    // Pauses between polls are recorded instead of waited.
    std::vector<std::chrono::milliseconds> pauses;

    // The real steady clock is kept, but each pause is only recorded, so retried polls cost no
    // time and tests can assert their number and length.
    OAuthClientNetwork() {
        client.setLongPollClock(
            {&std::chrono::steady_clock::now,
             [this](std::chrono::milliseconds pause) { pauses.push_back(pause); }});
    }

    // Returns the url of the operation's needOAuth data, or an empty string when the operation
    // holds no data or data of another type.
    std::string publishedUrl() const {
        const BackgroundOperationInfo info = operation->info(FakeDictionaryless());
        if (!info.data || info.data->type() != BackgroundOperationDataType::needOAuth) {
            return {};
        }
        return static_cast<const BackgroundNeedOAuthData&>(*info.data).url();
    }

    // Signs in once with the token reply given.
    void signIn(const std::string& tokenReply) {
        server.script("/auth/test", {Step::answer(200, signInReply)});
        server.script("/token/t-1", {Step::answer(200, tokenReply)});
        client.fetchToken();
    }

private:
    // A dictionary answering every lookup with an empty translation; info() needs one, and only
    // the url is read from its result.
    struct FakeDictionaryless : loc::Dictionary {
        loc::Translation get(const char*) const override { return {}; }
    };
};

// The two gateway errors are each retried after a 1000 ms pause, giving three polls and two
// pauses. refreshTokenExpiresIn given as text still sets refreshExpiry, and status 0 marks the
// token obtained. Every request is a GET without an authorization header.
TEST_F(OAuthClientNetwork, PublishesTheAddressOpensTheBrowserAndPollsForTheToken) {
    server.script("/auth/test", {Step::answer(200, signInReply)});
    server.script(
        "/token/t-1",
        {Step::answer(504), Step::answer(502),
         Step::answer(200, R"({"accessToken":"A1","refreshToken":"R1","expiresIn":3600,)"
                           R"("refreshTokenExpiresIn":"7200","optionalData":{"tag":"x"}})")});
    BackgroundOperationState stateAtOpen = BackgroundOperationState::Created;
    std::string urlAtOpen;
    // Runs at the moment of opening; capturing state and address there shows the address is
    // published and the operation AwaitingAction before the browser opens.
    browser.onOpen = [&] {
        stateAtOpen = operation->state();
        urlAtOpen = publishedUrl();
    };
    client.setHandlePolicy(OAuthClient::HandlePolicy::OpenInBrowser);

    client.fetchToken();

    EXPECT_EQ(targets(), (std::vector<std::string>{"/auth/test?demo=x", "/token/t-1", "/token/t-1",
                                                   "/token/t-1"}));
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{1000ms, 1000ms}));
    EXPECT_EQ(browser.opened, (std::vector<std::string>{"https://login.example/start?x=1"}));
    EXPECT_EQ(stateAtOpen, BackgroundOperationState::AwaitingAction);
    EXPECT_EQ(urlAtOpen, "https://login.example/start?x=1");
    EXPECT_EQ(operation->state(), BackgroundOperationState::Running);
    EXPECT_EQ(publishedUrl(), "https://login.example/start?x=1");
    EXPECT_EQ(token->accessToken, "A1");
    EXPECT_EQ(token->refreshToken, "R1");
    EXPECT_EQ(token->extraData, "x");
    EXPECT_EQ(token->status, 0);
    EXPECT_FALSE(client.isTokenExpired());
    EXPECT_NE(token->refreshExpiry, dt::Stamp::ZERO);
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.headers.count("authorization"), 0u);
    }
}

// Under the default policy no browser opens, yet the address is still published. With
// OpenInBrowser each fetchToken opens the browser once and makes its own /auth/test request, three
// requests in all with signIn's.
TEST_F(OAuthClientNetwork, BrowserOpensOnlyUnderItsPolicyOncePerFetch) {
    signIn(R"({"accessToken":"A1"})");
    EXPECT_TRUE(browser.opened.empty());
    EXPECT_EQ(publishedUrl(), "https://login.example/start?x=1");

    client.setHandlePolicy(OAuthClient::HandlePolicy::OpenInBrowser);
    client.fetchToken();
    client.fetchToken();
    EXPECT_EQ(browser.opened.size(), 2u);
    EXPECT_EQ(server.requestCount("/auth/test"), 3u);
}

// Each unreadable sign-in reply ends fetchToken with the message shown, before any poll, leaving
// the operation Created. Null members give "Cannot parse OAuth data.", while missing or mistyped
// members give an unreadable-reply text naming the call and member. A body that is no JSON reports
// the byte offset, and nesting stops being read at byte 256.
TEST_F(OAuthClientNetwork, UnreadableSignInRepliesStopBeforeThePoll) {
    struct Case {
        std::string reply;
        const char* message;
    };
    const Case cases[] = {
        {R"({"url":null,"guid":"t-1"})", "Cannot parse OAuth data."},
        {R"({"url":"https://a","guid":null})", "Cannot parse OAuth data."},
        {"not json", "The reply to /auth/test cannot be read at byte 1: Invalid value."},
        {deeplyNested, "The reply to /auth/test cannot be read at byte 256: Nesting deeper than "
                       "256 levels."},
        {R"({"guid":"t-1"})", R"(The reply to /auth/test cannot be read: "url" is missing.)"},
        {R"({"url":5,"guid":"t-1"})",
         R"(The reply to /auth/test cannot be read: "url" is not a text.)"},
        {R"({"url":"https://a","guid":7})",
         R"(The reply to /auth/test cannot be read: "guid" is not a text.)"},
    };
    for (const Case& c : cases) {
        server.script("/auth/test", {Step::answer(200, c.reply)});
        try {
            client.fetchToken();
            ADD_FAILURE() << "no exception for " << c.reply.substr(0, 40);
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // Checked after all cases: no reply, however broken, reached the poll.
    EXPECT_EQ(server.requestCount("/token/t-1"), 0u);
    EXPECT_EQ(operation->state(), BackgroundOperationState::Created);
}

// An HTTP error on the address request surfaces as EHttp carrying the status and the body's error
// text.
TEST_F(OAuthClientNetwork, FailedSignInRequestRaisesTheHttpError) {
    server.script("/auth/test", {Step::answer(404, R"({"error":"no such page"})")});
    try {
        client.fetchToken();
        FAIL() << "no exception";
    } catch (const EHttp& e) {
        EXPECT_EQ(e.status(), 404);
        EXPECT_NE(std::wstring(e.wwhat()).find(L"no such page"), std::wstring::npos);
    }
    EXPECT_EQ(server.requestCount("/token/t-1"), 0u);
}

// The sign-in address request holds the GUI thread: over all its attempts and waits it ends
// within the call time limit, with the time-out error, and no poll follows.
TEST_F(OAuthClientNetwork, SignInAddressRequestEndsWithinTheCallTimeLimit) {
    // Each stall below must end within the 1000 ms limit with the time-out error. The stalls are a
    // 503 that arrives after 400 ms, a 200 body trickled in slowly, and a reply that never comes.
    // The 2500 ms bound leaves room beyond the limit.
    const webtest::ScopedCallTimeLimit limit(1000ms);
    const Step stalls[] = {Step::answer(503, R"({"error":"busy"})").after(400ms),
                           Step::trickle(200, std::string(100, ' '), 50ms), Step::hang()};
    for (const Step& stall : stalls) {
        // Names the stall kind in any failure, since the three stalls share one loop.
        SCOPED_TRACE(static_cast<int>(stall.kind));
        server.script("/auth/test", {stall});
        webtest::expectTimeOutWithin([&] { client.fetchToken(); }, 2500ms);
    }
    // Bounds the attempts over all three stalls at four in total, so retries cannot outlast the
    // limit.
    EXPECT_LE(server.requestCount("/auth/test"), 4u);
    EXPECT_EQ(server.requestCount("/token/t-1"), 0u);
}

TEST_F(OAuthClientNetwork, RefusedAddressIsNeverShown) {
    server.script("/auth/test",
                  {Step::answer(200, R"({"url":"http://plain.example","guid":"t-1"})")});
    client.setHandlePolicy(OAuthClient::HandlePolicy::OpenInBrowser);
    EXPECT_THROW(client.fetchToken(), std::invalid_argument);
    EXPECT_TRUE(browser.opened.empty());
    EXPECT_EQ(server.requestCount("/token/t-1"), 0u);
}

// Poll replies that end the sign-in with a ClientError. An "error" member wins even beside an
// accessToken, and an empty one gives the generic text. Broken bodies report only a byte offset,
// so the truncated "A-SECRET" value is not quoted. Only a null accessToken sets status 2; in no
// case is the old access token replaced, and the operation stays AwaitingAction.
TEST_F(OAuthClientNetwork, TokenRepliesThatEndTheSignIn) {
    struct Case {
        const char* reply;
        const wchar_t* message;
        int status; // the token's status afterwards
    };
    const Case cases[] = {
        {R"({"error":"access_denied","accessToken":"A"})", L"access_denied", 0},
        {R"({"error":""})", L"Authorization failed.", 0},
        {"<html>gateway</html>", L"The reply to /token cannot be read at byte 0: Invalid value.",
         0},
        {R"({"accessToken":"A-SECRET)",
         L"The reply to /token cannot be read at byte 24: Missing a closing quotation mark in "
         L"string.",
         0},
        {deeplyNested.c_str(),
         L"The reply to /token cannot be read at byte 256: Nesting deeper than 256 levels.", 0},
        {R"({"accessToken":null})", L"Cannot parse token data.", 2},
    };
    for (const Case& c : cases) {
        // Reset per case, because the same token object carries over from one round of the loop to
        // the next.
        token->accessToken = "old";
        token->status = 0;
        server.script("/auth/test", {Step::answer(200, signInReply)});
        server.script("/token/t-1", {Step::answer(200, c.reply)});
        try {
            client.fetchToken();
            ADD_FAILURE() << "no exception for " << c.reply;
        } catch (const ClientError& e) {
            EXPECT_EQ(std::wstring(e.wwhat()), c.message) << c.reply;
        }
        EXPECT_EQ(token->status, c.status) << c.reply;
        EXPECT_EQ(token->accessToken, "old") << c.reply;
        EXPECT_EQ(operation->state(), BackgroundOperationState::AwaitingAction) << c.reply;
    }
}

// A null "error" counts as no error, so the token is taken.
TEST_F(OAuthClientNetwork, NullErrorIsIgnored) {
    signIn(R"({"error":null,"accessToken":"A2"})");
    EXPECT_EQ(token->accessToken, "A2");
    EXPECT_EQ(token->status, 0);
}

// Unlike the 504 and 502 retried in the first test, a 410 is raised at once as EHttp; the token is
// marked not obtained (status 2) and the operation stays AwaitingAction.
TEST_F(OAuthClientNetwork, FailedPollRaisesTheHttpError) {
    server.script("/auth/test", {Step::answer(200, signInReply)});
    server.script("/token/t-1", {Step::answer(410, R"({"error":"ticket expired"})")});
    try {
        client.fetchToken();
        FAIL() << "no exception";
    } catch (const EHttp& e) {
        EXPECT_EQ(e.status(), 410);
    }
    EXPECT_EQ(operation->state(), BackgroundOperationState::AwaitingAction);
    EXPECT_EQ(token->status, 2);
}

// The clock starts at zero and each pause moves it 60 s on. Polls go out at 0, 60, 120, 180 and
// 240 s, and the fifth pause brings the clock to 300 s. The five-minute deadline is then reached,
// so there are five polls and five pauses and no sixth poll.
TEST_F(OAuthClientNetwork, LongPollGivesUpAtItsDeadline) {
    server.script("/auth/test", {Step::answer(200, signInReply)});
    server.script("/token/t-1", {Step::answer(504)});
    // Each pause between polls takes a minute of the clock's time.
    std::chrono::steady_clock::time_point now{};
    client.setLongPollClock({[&] { return now; },
                             [&](std::chrono::milliseconds pause) {
                                 pauses.push_back(pause);
                                 now += 60s;
                             }});
    try {
        client.fetchToken();
        FAIL() << "no exception";
    } catch (const ErrorWithCodeBase<api::ErrorCode>& e) {
        EXPECT_EQ(e.errorCode(), api::ErrorCode::oauth_timeout_error);
        EXPECT_STREQ(e.what(), "The request was not processed within 5min.");
    }
    EXPECT_EQ(server.requestCount("/token/t-1"), 5u);
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(5, 1000ms));
    EXPECT_EQ(operation->state(), BackgroundOperationState::AwaitingAction);
}

// Lifetimes beyond 32 bits of seconds saturate, as the reply unit tests show, instead of failing
// the sign-in; neither token counts as expired.
TEST_F(OAuthClientNetwork, LifetimeBeyond32BitsStillSignsIn) {
    signIn(R"({"accessToken":"A1","expiresIn":1e12,"refreshTokenExpiresIn":"99999999999"})");
    EXPECT_EQ(token->accessToken, "A1");
    EXPECT_EQ(token->status, 0);
    EXPECT_FALSE(client.isTokenExpired());
    EXPECT_FALSE(client.isRefreshTokenExpired());
    EXPECT_EQ(operation->state(), BackgroundOperationState::Running);
}

// The ticket is percent-encoded as one path segment: "/" becomes %2F, "?" %3F, "#" %23 and the
// space %20. It therefore cannot add segments, a query or a fragment to the poll address.
TEST_F(OAuthClientNetwork, TicketStaysOnePathSegment) {
    server.script("/auth/test",
                  {Step::answer(200, R"({"url":"https://login.example/","guid":"a/b?c#d e"})")});
    server.script("/token/a%2Fb%3Fc%23d%20e", {Step::answer(200, R"({"accessToken":"A"})")});
    client.fetchToken();
    EXPECT_EQ(targets().back(), "/token/a%2Fb%3Fc%23d%20e");
    EXPECT_EQ(token->accessToken, "A");
}

// An empty ticket, "." or ".." would not name a segment of its own, so each is refused with a
// ClientError before the browser opens or a poll is sent.
TEST_F(OAuthClientNetwork, TicketThatIsNoPathSegmentStopsBeforeThePoll) {
    client.setHandlePolicy(OAuthClient::HandlePolicy::OpenInBrowser);
    for (const char* ticket : {"", ".", ".."}) {
        server.script("/auth/test", {Step::answer(200, std::string(R"({"url":"https://login.)"
                                                                   R"(example/","guid":")") +
                                                           ticket + "\"}")});
        try {
            client.fetchToken();
            ADD_FAILURE() << "no exception for \"" << ticket << '"';
        } catch (const ClientError& e) {
            EXPECT_EQ(std::wstring(e.wwhat()), L"The sign-in service returned an unusable ticket.");
        }
    }
    // Only the three address requests reached the server, and the operation never left Created.
    EXPECT_EQ(targets(), std::vector<std::string>(3, "/auth/test?demo=x"));
    EXPECT_TRUE(browser.opened.empty());
    EXPECT_EQ(operation->state(), BackgroundOperationState::Created);

    // Dots within a longer ticket are ordinary characters.
    server.script("/auth/test",
                  {Step::answer(200, R"({"url":"https://login.example/","guid":"..."})")});
    server.script("/token/...", {Step::answer(200, R"({"accessToken":"A"})")});
    client.fetchToken();
    EXPECT_EQ(targets().back(), "/token/...");
}

// With refresh not allowed, updateToken logs a fetch and signs in a second time, never touching
// /auth/refresh.
TEST_F(OAuthClientNetwork, UpdateFetchesWhenRefreshIsNotAllowed) {
    signIn(R"({"accessToken":"A1","refreshToken":"R1"})");
    client.updateToken();
    EXPECT_TRUE(logged(spdlog::level::info, "[OAuth] Try to fetch token"));
    EXPECT_EQ(server.requestCount("/auth/test"), 2u);
    EXPECT_EQ(server.requestCount("/auth/refresh"), 0u);
}

// The refresh replaces both tokens, keeps extraData from the sign-in, resets status to 0 and needs
// no second sign-in.
TEST_F(OAuthClientNetwork, UpdateRefreshesAndKeepsTheExtraData) {
    signIn(R"({"accessToken":"A1","refreshToken":"R1","optionalData":{"tag":"kept"}})");
    client.refreshable = true;
    server.script("/auth/refresh",
                  {Step::answer(200, R"({"accessToken":"A2","refreshToken":"R2"})")});

    client.updateToken();

    EXPECT_TRUE(logged(spdlog::level::info, "[OAuth] Try to refresh token"));
    EXPECT_TRUE(logged(spdlog::level::info, "[OAuth] Token successfully refreshed"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.back().target, "/auth/refresh");
    EXPECT_EQ(requests.back().method, "POST");
    EXPECT_EQ(requests.back().body, R"({"refreshToken":"R1"})");
    EXPECT_EQ(token->accessToken, "A2");
    EXPECT_EQ(token->refreshToken, "R2");
    EXPECT_EQ(token->extraData, "kept");
    EXPECT_EQ(token->status, 0);
    EXPECT_EQ(server.requestCount("/auth/test"), 1u);
}

// A refreshTokenExpiresIn of -60 leaves the refresh token already expired, so updateToken signs in
// anew even though refresh is allowed.
TEST_F(OAuthClientNetwork, ExpiredRefreshTokenMeansANewSignIn) {
    signIn(R"({"accessToken":"A1","refreshToken":"R1","refreshTokenExpiresIn":-60})");
    client.refreshable = true;
    client.updateToken();
    EXPECT_TRUE(logged(spdlog::level::info, "[OAuth] Try to fetch token"));
    EXPECT_EQ(server.requestCount("/auth/refresh"), 0u);
    EXPECT_EQ(server.requestCount("/auth/test"), 2u);
}

// The three failures are an HTTP error, a reply without accessToken and a null accessToken. Each
// makes refreshToken log the failure and sign in exactly once more, ending with A3 from that poll.
TEST_F(OAuthClientNetwork, FailedRefreshFallsBackToASignIn) {
    for (const Step& refreshAnswer :
         {Step::answer(400, R"({"error":"invalid_grant"})"), Step::answer(200, R"({"no":"token"})"),
          Step::answer(200, R"({"accessToken":null})")}) {
        signIn(R"({"accessToken":"A1","refreshToken":"R1"})");
        client.refreshable = true;
        // Taken per round, since every signIn above adds its own /auth/test request.
        const std::size_t signInsBefore = server.requestCount("/auth/test");
        server.script("/auth/refresh", {refreshAnswer});
        server.script("/token/t-1", {Step::answer(200, R"({"accessToken":"A3"})")});
        client.refreshToken();
        EXPECT_TRUE(logged(spdlog::level::info, "[OAuth] Cannot refresh token"));
        EXPECT_EQ(server.requestCount("/auth/test"), signInsBefore + 1);
        EXPECT_EQ(token->accessToken, "A3");
    }
}

// With no token yet, run signs in first and then sends the request with the new access token as
// its bearer.
TEST_F(OAuthClientNetwork, RunSignsInFirstWhenThereIsNoToken) {
    server.script("/auth/test", {Step::answer(200, signInReply)});
    server.script("/token/t-1", {Step::answer(200, R"({"accessToken":"A1"})")});
    server.script("/api/data", {Step::answer(200, "payload")});
    webNew::Request request(server.url("/api/data"), webNew::ReqFormat::Json,
                            webNew::ErrorHandler::INST);
    const webNew::Response response = client.run(request, net::RequestMethod::Get, "");
    EXPECT_EQ(response.data(), "payload");
    EXPECT_EQ(server.requests().back().headers.at("authorization"), "Bearer A1");
}

// Two token replies feed the first sign-in and the renewal. The 401 triggers one renewal, a second
// /auth/test, and the request is resent with the same body and the new bearer.
TEST_F(OAuthClientNetwork, RunRenewsOnceAfter401) {
    server.script("/auth/test", {Step::answer(200, signInReply)});
    server.script("/token/t-1", {Step::answer(200, R"({"accessToken":"A1"})"),
                                 Step::answer(200, R"({"accessToken":"A2"})")});
    client.fetchToken();
    server.script("/api/data", {Step::answer(401, "expired"), Step::answer(200, "payload")});
    webNew::Request request(server.url("/api/data"), webNew::ReqFormat::Json,
                            webNew::ErrorHandler::INST);

    const webNew::Response response =
        client.run(request, log.logger(), net::RequestMethod::Post, R"({"q":1})");

    EXPECT_EQ(response.data(), "payload");
    EXPECT_EQ(server.requestCount("/auth/test"), 2u);
    std::vector<std::string> bearers;
    for (const auto& r : server.requests()) {
        if (r.target == "/api/data") {
            bearers.push_back(r.headers.at("authorization"));
            EXPECT_EQ(r.body, R"({"q":1})");
        }
    }
    EXPECT_EQ(bearers, (std::vector<std::string>{"Bearer A1", "Bearer A2"}));
}

// The 401 after one renewal is raised as EHttp. Two data requests and two sign-ins show that
// exactly one renewal took place.
TEST_F(OAuthClientNetwork, RunReturnsTheSecond401AfterOneRenewal) {
    server.script("/auth/test", {Step::answer(200, signInReply)});
    server.script("/token/t-1", {Step::answer(200, R"({"accessToken":"A1"})")});
    client.fetchToken();
    server.script("/api/data", {Step::answer(401, "no")});
    webNew::Request request(server.url("/api/data"), webNew::ReqFormat::Json,
                            webNew::ErrorHandler::INST);
    try {
        (void)client.run(request, net::RequestMethod::Get, "");
        FAIL() << "no exception";
    } catch (const EHttp& e) {
        EXPECT_EQ(e.status(), 401);
    }
    EXPECT_EQ(server.requestCount("/api/data"), 2u);
    EXPECT_EQ(server.requestCount("/auth/test"), 2u);
}

// Failures other than 401 are raised unchanged, with no renewal and no resend.
TEST_F(OAuthClientNetwork, RunPassesOtherFailuresWithoutRenewal) {
    signIn(R"({"accessToken":"A1"})");
    server.script("/api/data", {Step::answer(404, "gone")});
    webNew::Request request(server.url("/api/data"), webNew::ReqFormat::Json,
                            webNew::ErrorHandler::INST);
    EXPECT_THROW((void)client.run(request, net::RequestMethod::Get, ""), EHttp);
    EXPECT_EQ(server.requestCount("/api/data"), 1u);
    EXPECT_EQ(server.requestCount("/auth/test"), 1u);
}

// An expiresIn of -5 makes the first token expired at once. run renews it before sending, so the
// only data request carries A2.
TEST_F(OAuthClientNetwork, RunRenewsAnExpiredTokenFirst) {
    server.script("/auth/test", {Step::answer(200, signInReply)});
    server.script("/token/t-1", {Step::answer(200, R"({"accessToken":"A1","expiresIn":-5})"),
                                 Step::answer(200, R"({"accessToken":"A2"})")});
    client.fetchToken();
    EXPECT_TRUE(client.isTokenExpired());
    server.script("/api/data", {Step::answer(200, "payload")});
    webNew::Request request(server.url("/api/data"), webNew::ReqFormat::Json,
                            webNew::ErrorHandler::INST);
    (void)client.run(request, net::RequestMethod::Get, "");
    EXPECT_EQ(server.requests().back().headers.at("authorization"), "Bearer A2");
    EXPECT_EQ(server.requestCount("/api/data"), 1u);
}

// Neither token value may appear in any logged message, even on the failed-refresh path that logs
// its reason.
TEST_F(OAuthClientNetwork, TokensNeverReachTheLog) {
    signIn(R"({"accessToken":"secret-access-value","refreshToken":"secret-refresh-value"})");
    client.refreshable = true;
    server.script("/auth/refresh", {Step::answer(400, R"({"error":"bad"})")});
    client.refreshToken();
    EXPECT_FALSE(loggedAnywhere("secret-access-value"));
    EXPECT_FALSE(loggedAnywhere("secret-refresh-value"));
}

} // namespace
