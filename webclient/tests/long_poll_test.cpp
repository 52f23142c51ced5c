#include "collecting_log.h"
#include "common/wexception.h"
#include "fake_reply.h"
#include "scripted_http_server.h"
#include "webclient/error_with_code.h"
#include "webclient/long_poll.h"
#include "webclient/network_thread.h"
#include "webclient/oauth_error_policies.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using net::RequestMethod;
using webNew::ReqFormat;
using webNew::Request;
using webtest::ScriptedHttpServer;
using webtest::Step;
using Clock = std::chrono::steady_clock;

// A clock that moves on by a fixed step each time it is read.
class SteppingClock {
public:
    explicit SteppingClock(Clock::duration step) : step_(step) {}
    webNew::SteadyNow now() {
        return [this] {
            ++reads;
            now_ += step_;
            return now_;
        };
    }
    int reads = 0;

private:
    Clock::time_point now_{};
    Clock::duration step_;
};

class LongPoll : public webtest::ReplyTest {
protected:
    Request tokenRequest(const std::string& path) {
        return Request(server.url(path), ReqFormat::Json, OAuthLongPollingErrorHandler::INST);
    }

    std::vector<std::chrono::milliseconds> waits;
    webNew::RequestExecutor executor{
        [this](std::chrono::milliseconds wait) { waits.push_back(wait); }};
    ScriptedHttpServer server;
};

TEST_F(LongPoll, AsksAgainAtOnceUntilTheAnswerIsReady) {
    server.script("/token/t1", {Step::answer(504), Step::answer(502), Step::answer(524),
                                Step::answer(522), Step::answer(200, R"({"accessToken":"a"})")});
    Request request = tokenRequest("/token/t1");
    SteppingClock clock(1s);
    const webNew::Response response =
        webNew::performLongPollRequest(executor, request, RequestMethod::Get, "", clock.now());
    EXPECT_EQ(response.httpCode(), 200);
    EXPECT_EQ(response.data(), R"({"accessToken":"a"})");
    EXPECT_EQ(server.requestCount("/token/t1"), 5u);
    EXPECT_TRUE(waits.empty());
}

TEST_F(LongPoll, GivesUpAfterFiveMinutes) {
    server.script("/token/t2", {Step::answer(504)});
    Request request = tokenRequest("/token/t2");
    SteppingClock clock(61s); // the deadline passes before the sixth attempt
    try {
        (void)webNew::performLongPollRequest(executor, request, RequestMethod::Get, "",
                                             clock.now());
        FAIL() << "no exception";
    } catch (const ErrorWithCodeBase<api::ErrorCode>& e) {
        EXPECT_EQ(e.errorCode(), api::ErrorCode::oauth_timeout_error);
        EXPECT_STREQ(e.what(), "The request was not processed within 5min.");
    }
    EXPECT_EQ(server.requestCount("/token/t2"), 4u);
}

TEST_F(LongPoll, OtherFailuresEndIt) {
    server.script("/token/gone", {Step::answer(404, R"({"error":"unknown ticket"})")});
    Request gone = tokenRequest("/token/gone");
    SteppingClock clock(1s);
    try {
        (void)webNew::performLongPollRequest(executor, gone, RequestMethod::Get, "", clock.now());
        FAIL() << "no exception";
    } catch (const EHttp& e) {
        EXPECT_EQ(e.status(), 404);
        EXPECT_EQ(std::wstring(e.wwhat()),
                  webNew::httpStatusText(404) + L"\nCode: 404\nInfo: unknown ticket\n");
    }
    EXPECT_EQ(server.requestCount("/token/gone"), 1u);

    // 503 is retried inside the executor with its waits, then fails.
    server.script("/token/down", {Step::answer(503)});
    Request down = tokenRequest("/token/down");
    EXPECT_THROW(
        (void)webNew::performLongPollRequest(executor, down, RequestMethod::Get, "", clock.now()),
        EHttp);
    EXPECT_EQ(server.requestCount("/token/down"), 6u);
    EXPECT_EQ(waits.size(), 5u);
}

TEST_F(LongPoll, NotReadyAnswersHandedBackByThePolicyAreSkipped) {
    // A policy that hands every reply back lets long polling see the status itself.
    class HandsBack : public OAuthLongPollingErrorHandler {
    public:
        bool wantIgnoreHttpCode(int) const override { return true; }
    };
    static const HandsBack policy;
    server.script("/token/t3", {Step::answer(504), Step::answer(200, "ready")});
    Request request(server.url("/token/t3"), ReqFormat::Json, policy);
    SteppingClock clock(1s);
    EXPECT_EQ(webNew::performLongPollRequest(executor, request, RequestMethod::Get, "", clock.now())
                  .data(),
              "ready");
    EXPECT_EQ(server.requestCount("/token/t3"), 2u);
}

// Through the process's executor on the network thread, from the test thread.
TEST_F(LongPoll, ThroughTheNetworkThread) {
    utils::NetworkAccessManagerThread::init();
    server.script("/token/t4", {Step::answer(504), Step::answer(200, "from network thread")});
    Request polled = tokenRequest("/token/t4");
    EXPECT_EQ(webNew::performLongPollRequest(polled, RequestMethod::Get, "").data(),
              "from network thread");

    server.script("/plain", {Step::answer(200, "plain")});
    Request plain(server.url("/plain"), ReqFormat::Json, webNew::ErrorHandler::INST);
    webtest::CollectingLog log;
    EXPECT_EQ(webNew::performRequest(plain, log.logger(), RequestMethod::Get, "").data(), "plain");
    EXPECT_FALSE(log.at(spdlog::level::debug).empty());
}

} // namespace
