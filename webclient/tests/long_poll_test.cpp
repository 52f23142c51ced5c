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
#include <optional>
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

class LongPoll : public webtest::ReplyTest {
protected:
    Request tokenRequest(const std::string& path) {
        return Request(server.url(path), ReqFormat::Json, OAuthLongPollingErrorHandler::INST);
    }

    // The test's time: a fixed point or the steady clock, moved on by every wait instead of
    // sleeping.
    Clock::time_point now() const {
        return (realTime ? Clock::now() : Clock::time_point{}) + skipped;
    }
    webNew::Response poll(Request& request) {
        const webNew::LongPollClock clock{[this] { return now(); },
                                          [this](std::chrono::milliseconds pause) {
                                              pauses.push_back(pause);
                                              skipped += pauseTakes.value_or(pause);
                                          }};
        return webNew::performLongPollRequest(executor, request, RequestMethod::Get, "", clock);
    }
    // The time-out error's message, or what else ended the poll.
    std::string pollUntilTimeOut(Request& request) {
        try {
            (void)poll(request);
        } catch (const ErrorWithCodeBase<api::ErrorCode>& e) {
            EXPECT_EQ(e.errorCode(), api::ErrorCode::oauth_timeout_error);
            return e.what();
        } catch (const std::exception& e) {
            return std::string("other error: ") + e.what();
        }
        return "no exception";
    }

    bool realTime = false;
    Clock::duration skipped{};
    // How long a pause between polls takes; nothing: as long as asked.
    std::optional<Clock::duration> pauseTakes;
    std::vector<std::chrono::milliseconds> pauses;
    std::vector<std::chrono::milliseconds> retryWaits;
    webNew::RequestExecutor executor{[this](std::chrono::milliseconds wait) {
        retryWaits.push_back(wait);
        skipped += wait;
    }};
    ScriptedHttpServer server;
};

const std::string timeOutText = "The request was not processed within 5min.";

TEST_F(LongPoll, AsksAgainEverySecondUntilTheAnswerIsReady) {
    server.script("/token/t1", {Step::answer(504), Step::answer(502), Step::answer(504),
                                Step::answer(522), Step::answer(504), Step::answer(524),
                                Step::answer(200, R"({"accessToken":"a"})")});
    Request request = tokenRequest("/token/t1");
    webtest::CollectingLog log(true);
    const webNew::Response response = poll(request);
    EXPECT_EQ(response.httpCode(), 200);
    EXPECT_EQ(response.data(), R"({"accessToken":"a"})");
    EXPECT_EQ(server.requestCount("/token/t1"), 7u);
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(6, 1s));
    EXPECT_TRUE(retryWaits.empty());
    // Each kind of not-ready answer is worth one line, however often it comes.
    EXPECT_EQ(log.at(spdlog::level::info),
              (std::vector<std::string>{
                  "Long poll: not ready yet (code 504), asking again every 1000 ms.",
                  "Long poll: not ready yet (code 502), asking again every 1000 ms.",
                  "Long poll: not ready yet (code 522), asking again every 1000 ms.",
                  "Long poll: not ready yet (code 524), asking again every 1000 ms."}));
    EXPECT_EQ(log.at(spdlog::level::debug).size(), 2u);
    EXPECT_TRUE(log.at(spdlog::level::warn).empty());
}

TEST_F(LongPoll, GivesUpAfterFiveMinutes) {
    server.script("/token/t2", {Step::answer(504)});
    Request request = tokenRequest("/token/t2");
    pauseTakes = 60s; // the thread got to run again only a minute later
    EXPECT_EQ(pollUntilTimeOut(request), timeOutText);
    EXPECT_EQ(server.requestCount("/token/t2"), 5u);
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(5, 1s));
}

TEST_F(LongPoll, PauseEndsAtTheDeadline) {
    server.script("/token/t5", {Step::answer(504)});
    Request request = tokenRequest("/token/t5");
    pauseTakes = 299500ms; // the first pause leaves half a second
    EXPECT_EQ(pollUntilTimeOut(request), timeOutText);
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{1s, 500ms}));
    EXPECT_EQ(server.requestCount("/token/t5"), 2u);
}

TEST_F(LongPoll, DeadlineBoundsTheRetriesOfAnAttempt) {
    // Every retry of the executor waits the minute the server asks for.
    server.script("/token/busy", {Step::answer(503, "", {{"Retry-After", "60"}})});
    Request request = tokenRequest("/token/busy");
    EXPECT_EQ(pollUntilTimeOut(request), timeOutText);
    EXPECT_EQ(server.requestCount("/token/busy"), 5u);
    EXPECT_EQ(retryWaits, std::vector<std::chrono::milliseconds>(5, 60s));
    EXPECT_TRUE(pauses.empty());
}

// A server that never answers, and one that sends a byte every 50 ms for 10 s (which keeps Qt's
// transfer time-out from ever firing): each poll ends at its deadline with the time-out error.
TEST_F(LongPoll, ServerThatDoesNotFinishEndsAtTheDeadline) {
    struct Case {
        const char* path;
        Step step;
        std::chrono::milliseconds left; // of the five minutes when the poll starts
        std::chrono::milliseconds bound;
    };
    const std::vector<Case> cases = {
        {"/token/silent", Step::hang(), 500ms, 60s},
        {"/token/trickle", Step::trickle(200, std::string(200, 'x'), 50ms), 1000ms, 3s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        server.script(c.path, {c.step});
        Request request = tokenRequest(c.path);
        request.request().setTransferTimeout(300000);
        realTime = true;
        bool started = false;
        const webNew::LongPollClock clock{[&] {
                                              const Clock::time_point read = now();
                                              if (!started) {
                                                  started = true;
                                                  skipped += 300000ms - c.left;
                                              }
                                              return read;
                                          },
                                          [](std::chrono::milliseconds) {}};
        const auto begin = Clock::now();
        try {
            (void)webNew::performLongPollRequest(executor, request, RequestMethod::Get, "", clock);
            ADD_FAILURE() << "no exception";
        } catch (const ErrorWithCodeBase<api::ErrorCode>& e) {
            EXPECT_EQ(e.errorCode(), api::ErrorCode::oauth_timeout_error);
            EXPECT_EQ(e.what(), timeOutText);
        }
        // The transfer was cut at the deadline rather than after its own five minutes.
        EXPECT_LT(Clock::now() - begin, c.bound);
        EXPECT_EQ(server.requestCount(c.path), 1u);
    }
}

TEST_F(LongPoll, OtherFailuresEndIt) {
    server.script("/token/gone", {Step::answer(404, R"({"error":"unknown ticket"})")});
    Request gone = tokenRequest("/token/gone");
    try {
        (void)poll(gone);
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
    EXPECT_THROW((void)poll(down), EHttp);
    EXPECT_EQ(server.requestCount("/token/down"), 6u);
    EXPECT_EQ(retryWaits, std::vector<std::chrono::milliseconds>(5, 2s));
    EXPECT_TRUE(pauses.empty());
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
    EXPECT_EQ(poll(request).data(), "ready");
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
