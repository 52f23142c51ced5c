#include "collecting_log.h"
#include "common/str_encoding.h"
#include "common/wexception.h"
#include "fake_reply.h"
#include "forwarding_proxy.h"
#include "identity/tests/scoped_env.h"
#include "own_network.h"
#include "scripted_http_server.h"
#include "socks5_proxy.h"
#include "test_certificates.h"
#include "webclient/call_deadline.h"
#include "webclient/error_policies.h"
#include "webclient/limited_reply_body.h"
#include "webclient/network_access_manager.h"
#include "webclient/oauth_error_policies.h"
#include "webclient/request_executor.h"
#include "webclient/service_unreachable.h"
#include "webclient/signal_awaiter.h"
#include "webclient/stop_request.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QHttpPart>
#include <QNetworkCookie>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace {

using namespace std::chrono_literals;
using net::RequestMethod;
using webNew::ErrorHandler;
using webNew::ReqFormat;
using webNew::Request;
using webtest::ReceivedRequest;
using webtest::ScriptedHttpServer;
using webtest::Step;

const std::wstring timeoutText = L"The operation took too long and was canceled. The target "
                                 L"resource may be temporarily overloaded. Please try again later.";

// An executor of its own on the test thread, whose waits are recorded instead of slept.
class Executor : public webtest::ReplyTest {
protected:
    Request request(const std::string& path, const ErrorHandler& policy = ErrorHandler::INST,
                    ReqFormat format = ReqFormat::Json) {
        return Request(server.url(path), format, policy);
    }

    webNew::Response get(Request& request) {
        return executor.performRequest(request, log.logger(), RequestMethod::Get, "");
    }

    // The EHttp that performing the request raises.
    EHttp expectEHttp(Request& request) {
        try {
            (void)get(request);
        } catch (const EHttp& e) {
            return e;
        }
        ADD_FAILURE() << "no EHttp";
        return EHttp(-1, L"");
    }

    webtest::CollectingLog log;
    std::vector<std::chrono::milliseconds> waits;
    webNew::RequestExecutor executor{
        [this](std::chrono::milliseconds wait) { waits.push_back(wait); }};
    ScriptedHttpServer server;
};

TEST_F(Executor, GetReturnsTheResponseAndLogsTheExchange) {
    server.script("/items", {Step::answer(200, R"({"items":[]})")});
    Request items = request("/items?page=2");
    const webNew::Response response = get(items);
    EXPECT_EQ(response.httpCode(), 200);
    EXPECT_EQ(response.data(), R"({"items":[]})");
    EXPECT_TRUE(waits.empty());

    const auto received = server.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].target, "/items?page=2");
    EXPECT_EQ(received[0].headers.at("accept"), "application/json");
    EXPECT_EQ(received[0].headers.at("accept-encoding"), "identity");
    EXPECT_FALSE(received[0].headers.contains("content-type"));

    const std::string url = server.url("/items?page=2");
    EXPECT_EQ(
        log.at(spdlog::level::debug),
        (std::vector<std::string>{"Making request to " + url + ". Ignore SSL errs mode: false",
                                  "Response http code - 200"}));
    EXPECT_EQ(log.at(spdlog::level::trace), std::vector<std::string>{"  response body - 12 bytes"});
    EXPECT_GE(items.executionTime().count(), 0);
}

TEST_F(Executor, PostAndPutSetTheContentType) {
    server.script("/orders", {Step::answer(201, "{}")});
    Request post = request("/orders");
    const std::string body = R"({"qty":5})";
    EXPECT_EQ(executor.performRequest(post, RequestMethod::Post, body).httpCode(), 201);

    Request put = request("/orders", ErrorHandler::INST, ReqFormat::Xml);
    put.request().setRawHeader("Content-Type", "text/plain");
    EXPECT_EQ(executor.performRequest(put, RequestMethod::Put, "<a/>").httpCode(), 201);

    Request xml = request("/orders", ErrorHandler::INST, ReqFormat::Xml);
    EXPECT_EQ(executor.performRequest(xml, RequestMethod::Post, "<a/>").httpCode(), 201);

    const auto received = server.requests();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].headers.at("content-type"), "application/json");
    EXPECT_EQ(received[0].body, body);
    EXPECT_EQ(received[1].method, "PUT");
    EXPECT_EQ(received[1].headers.at("content-type"), "text/plain");
    EXPECT_EQ(received[2].headers.at("content-type"), "text/xml;charset=utf-8");
}

TEST_F(Executor, TooManyRequestsBacksOffThenSucceeds) {
    server.script("/busy", {Step::answer(429), Step::answer(429), Step::answer(429),
                            Step::answer(429), Step::answer(429), Step::answer(200, "done")});
    Request busy = request("/busy");
    EXPECT_EQ(get(busy).data(), "done");
    EXPECT_EQ(waits,
              (std::vector<std::chrono::milliseconds>{1000ms, 2000ms, 4000ms, 8000ms, 15000ms}));
    EXPECT_EQ(server.requestCount("/busy"), 6u);
    const auto warnings = log.at(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 5u);
    const std::string url = server.url("/busy");
    EXPECT_EQ(warnings[0], "Request to " + url +
                               " failed with code 429. Wait for 1000ms and retry it. "
                               "Attempt 1/5.");
    EXPECT_EQ(warnings[4], "Request to " + url +
                               " failed with code 429. Wait for 15000ms and retry it. "
                               "Attempt 5/5.");
    EXPECT_TRUE(log.at(spdlog::level::err).empty());
}

TEST_F(Executor, TooManyRequestsOnEveryAttemptFails) {
    server.script("/busy", {Step::answer(429, "slow down")});
    Request busy = request("/busy");
    const EHttp error = expectEHttp(busy);
    EXPECT_EQ(error.status(), 429);
    EXPECT_EQ(error.body(), "slow down");
    const std::wstring policyMessage = webNew::httpStatusText(429) + L"\nCode: 429\n";
    EXPECT_EQ(std::wstring(error.wwhat()),
              L"The request was failed in 5 attempts: " + policyMessage);
    EXPECT_EQ(server.requestCount("/busy"), 6u);
    EXPECT_EQ(waits.size(), 5u);

    const auto errors = log.at(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("Error code: 429, message: The request was failed in 5 "
                                      "attempts: Too many requests"))
        << errors[0];
    EXPECT_TRUE(errors[0].ends_with(" ms")) << errors[0];
}

TEST_F(Executor, RetryAfterSetsTheWait) {
    server.script("/maintenance",
                  {Step::answer(503, "", {{"Retry-After", "7"}}), Step::answer(200, "back")});
    Request maintenance = request("/maintenance");
    EXPECT_EQ(get(maintenance).data(), "back");
    EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>{7000ms});
}

TEST_F(Executor, ServerSetWaitIsAtMostAMinute) {
    server.script("/maintenance",
                  {Step::answer(503, "", {{"Retry-After", "1e300"}}),
                   Step::answer(429, "", {{"Retry-After", "3600"}}), Step::answer(200, "back")});
    Request maintenance = request("/maintenance");
    EXPECT_EQ(get(maintenance).data(), "back");
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{60s, 60s}));
}

TEST_F(Executor, BadGatewayIsRetriedByTheDefaultPolicyOnly) {
    server.script("/gateway", {Step::answer(502), Step::answer(502), Step::answer(200, "ok")});
    Request byDefault = request("/gateway");
    EXPECT_EQ(get(byDefault).data(), "ok");
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{2000ms, 2000ms}));

    waits.clear();
    server.script("/poll", {Step::answer(502, "<html/>")});
    Request polled = request("/poll", OAuthLongPollingErrorHandler::INST);
    const EHttp error = expectEHttp(polled);
    EXPECT_EQ(error.status(), 502);
    EXPECT_EQ(server.requestCount("/poll"), 1u);
    EXPECT_TRUE(waits.empty());
}

TEST_F(Executor, FailuresThatEndTheRequestAtOnce) {
    server.script("/bad", {Step::answer(400, R"({"field":"qty"})")});
    Request bad = request("/bad");
    const EHttp badRequest = expectEHttp(bad);
    EXPECT_EQ(badRequest.status(), 400);
    EXPECT_EQ(badRequest.body(), R"({"field":"qty"})");
    EXPECT_EQ(std::wstring(badRequest.wwhat()),
              webNew::httpStatusText(400) + L"\nCode: 400\nInfo: {\"field\":\"qty\"}\n");

    Request missing = request("/missing");
    const EHttp notFound = expectEHttp(missing);
    EXPECT_EQ(notFound.status(), 404);
    EXPECT_EQ(std::wstring(notFound.wwhat()), webNew::httpStatusText(404) + L"\nCode: 404\n");

    server.script("/auth", {Step::answer(401)});
    Request bearer = request("/auth");
    bearer.setBearerAuthentication("token-1");
    EXPECT_EQ(expectEHttp(bearer).status(), 401);
    EXPECT_EQ(server.requestCount("/auth"), 1u);

    EXPECT_EQ(server.requestCount("/bad"), 1u);
    EXPECT_EQ(server.requestCount("/missing"), 1u);
    EXPECT_TRUE(waits.empty());
    // Errors raised by the judgement are not logged by the executor.
    EXPECT_TRUE(log.at(spdlog::level::err).empty());
}

TEST_F(Executor, TransportFailuresThatAreNotRetried) {
    // A port that was just free: connection refused.
    std::string refusedUrl;
    {
        ScriptedHttpServer gone;
        refusedUrl = gone.url("/x");
    }
    Request refused(refusedUrl, ReqFormat::Json, ErrorHandler::INST);
    const EHttp refusedError = expectEHttp(refused);
    EXPECT_EQ(refusedError.status(), int(QNetworkReply::ConnectionRefusedError));
    EXPECT_EQ(refusedError.body(), "");

    Request unknownHost("http://no-such-host.invalid/x", ReqFormat::Json, ErrorHandler::INST);
    EXPECT_EQ(expectEHttp(unknownHost).status(), int(QNetworkReply::HostNotFoundError));

    server.script("/drop", {Step::close()});
    Request dropped = request("/drop");
    EXPECT_EQ(expectEHttp(dropped).status(), int(QNetworkReply::RemoteHostClosedError));
    EXPECT_TRUE(waits.empty());
}

TEST_F(Executor, StalledTransfersAreRetriedThenReportedAsTimeOut) {
    executor.networkAccessManager().manager().setTransferTimeout(150);
    server.script("/stall", {Step::hang()});
    Request stall = request("/stall");
    try {
        (void)get(stall);
        FAIL() << "no exception";
    } catch (const EHttp& e) {
        FAIL() << "EHttp " << e.status();
    } catch (const ClientError& e) {
        EXPECT_EQ(std::wstring(e.wwhat()), timeoutText);
    }
    EXPECT_EQ(server.requestCount("/stall"), 6u);
    EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>(5, 2000ms));
    const auto errors = log.at(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("Network layer error: 5, message: ")) << errors[0];
    EXPECT_TRUE(errors[0].ends_with(" ms. Description: The operation took too long and was "
                                    "canceled. The target resource may be temporarily "
                                    "overloaded. Please try again later."))
        << errors[0];
}

TEST_F(Executor, DelayedAnswerWithinTheTransferTimeOutSucceeds) {
    executor.networkAccessManager().manager().setTransferTimeout(2000);
    server.script("/slow", {Step::answer(200, "late").after(100ms)});
    Request slow = request("/slow");
    EXPECT_EQ(get(slow).data(), "late");
    EXPECT_GE(slow.executionTime(), 90ms);
}

// Policies that change one decision each.
class NoRetries : public ErrorHandler {
public:
    std::uint64_t maxRetryCount() const override { return 0; }
};

class FaultInBody : public ErrorHandler {
public:
    bool containsError(const webNew::Response& response) const override {
        return response.data().find("fault") != std::string::npos;
    }
    std::uint64_t maxRetryCount() const override { return 1; }
};

class HandsEverythingBack : public ErrorHandler {
public:
    bool wantIgnoreHttpCode(int) const override { return true; }
};

class RetriesConflicts : public ErrorHandler {
public:
    bool needThrowOnHttpError(int code) const override { return code != 409; }
    std::uint64_t maxRetryCount() const override { return 2; }
};

TEST_F(Executor, PolicyWithoutRetriesReportsItsMessageAlone) {
    const NoRetries policy;
    server.script("/down", {Step::answer(503)});
    Request down = request("/down", policy);
    const EHttp error = expectEHttp(down);
    EXPECT_EQ(error.status(), 503);
    EXPECT_EQ(std::wstring(error.wwhat()), webNew::httpStatusText(503) + L"\nCode: 503\n");
    EXPECT_EQ(server.requestCount("/down"), 1u);
}

TEST_F(Executor, SuccessfulStatusWithAnErrorInTheBody) {
    const FaultInBody policy;
    server.script("/at-once", {Step::answer(200, "fault: quota")});
    Request atOnce = request("/at-once", policy);
    const EHttp first = expectEHttp(atOnce);
    EXPECT_EQ(first.status(), 200);
    EXPECT_EQ(first.body(), "fault: quota");
    EXPECT_EQ(server.requestCount("/at-once"), 1u);

    // Reached with no retries left, the reply is judged all the same.
    server.script("/after-retry", {Step::answer(503), Step::answer(200, "fault: late")});
    Request afterRetry = request("/after-retry", policy);
    const EHttp last = expectEHttp(afterRetry);
    EXPECT_EQ(last.status(), 200);
    EXPECT_EQ(last.body(), "fault: late");
    EXPECT_EQ(server.requestCount("/after-retry"), 2u);

    server.script("/clean", {Step::answer(503), Step::answer(200, "fine")});
    Request clean = request("/clean", policy);
    EXPECT_EQ(get(clean).data(), "fine");
}

TEST_F(Executor, SuccessfulStatusCutShortWithNoRetriesLeft) {
    const NoRetries policy;
    server.script("/cut", {Step::truncated(200, "partial")});
    Request cut = request("/cut", policy);
    EXPECT_THROW((void)get(cut), std::runtime_error);
    const auto errors = log.at(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("Http code: 200, reply error code: 2, message: "))
        << errors[0];
}

TEST_F(Executor, IgnoredCodesComeBackUnjudged) {
    const HandsEverythingBack policy;
    server.script("/raw", {Step::answer(500, "raw")});
    Request raw = request("/raw", policy);
    const webNew::Response response = get(raw);
    EXPECT_EQ(response.httpCode(), 500);
    EXPECT_EQ(response.data(), "raw");
    EXPECT_EQ(server.requestCount("/raw"), 1u);
}

TEST_F(Executor, StatusesThePolicyRetriesUseTheExhaustedMessage) {
    const RetriesConflicts policy;
    server.script("/conflict", {Step::answer(409)});
    Request conflict = request("/conflict", policy);
    const EHttp error = expectEHttp(conflict);
    EXPECT_EQ(error.status(), 409);
    EXPECT_EQ(std::wstring(error.wwhat()), L"The request was failed in 2 attempts: " +
                                               webNew::httpStatusText(409) + L"\nCode: 409\n");
    EXPECT_EQ(server.requestCount("/conflict"), 3u);
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{2000ms, 2000ms}));
}

// Qt's transfer time-out restarts with every byte; the whole reply is bounded all the same, by
// the attempt's time-out and by the caller's deadline. Each trickle would take 20 s in full.
TEST_F(Executor, TricklingReplyEndsAtItsTimeOut) {
    const NoRetries policy;
    const std::string body(1000, 'x');
    using Clock = std::chrono::steady_clock;
    struct Case {
        const char* what;
        std::function<webNew::Response(Request&)> perform;
    };
    const std::vector<Case> cases = {
        {"attempt's transfer time-out",
         [&](Request& r) {
             r.request().setTransferTimeout(300);
             return get(r);
         }},
        {"caller's deadline",
         [&](Request& r) {
             const webNew::Deadline deadline{Clock::now() + 300ms, &Clock::now};
             return executor.performRequest(r, RequestMethod::Get, "", deadline);
         }},
        {"deadline of the thread's scope",
         [&](Request& r) {
             const webNew::DeadlineScope scope({Clock::now() + 300ms, &Clock::now});
             return get(r);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.script("/trickle", {Step::trickle(200, body, 20ms)});
        Request trickle = request("/trickle", policy);
        const auto begin = Clock::now();
        try {
            (void)c.perform(trickle);
            ADD_FAILURE() << "no exception";
        } catch (const EHttp& e) {
            ADD_FAILURE() << "EHttp " << e.status();
        } catch (const ClientError& e) {
            EXPECT_EQ(std::wstring(e.wwhat()), timeoutText);
        }
        // Far below the whole trickle, however loaded the machine.
        EXPECT_LT(Clock::now() - begin, 10s);
    }
}

// A stop ends the attempt in flight at once, whether its answer has begun or not; its reply is
// never judged. Unstopped, either attempt would take 20 s.
TEST_F(Executor, StopEndsTheAttemptInFlight) {
    const NoRetries policy;
    using Clock = std::chrono::steady_clock;
    const std::pair<std::string, Step> cases[] = {
        {"/no-answer-yet", Step::hang()},
        {"/answer-under-way", Step::trickle(200, std::string(1000, 'x'), 20ms)},
    };
    for (const auto& [path, step] : cases) {
        SCOPED_TRACE(path);
        server.script(path, {step});
        Request waiting = request(path, policy);
        waiting.request().setTransferTimeout(20000);
        webNew::StopRequest stop;
        const webNew::StopScope stoppable(stop);
        // Once the server has the request.
        QTimer arrived;
        QObject::connect(&arrived, &QTimer::timeout, &stop, [&] {
            if (server.requestCount(path) > 0) {
                stop.request();
            }
        });
        arrived.start(10);
        const auto begin = Clock::now();
        EXPECT_THROW((void)get(waiting), webNew::RequestStopped);
        EXPECT_LT(Clock::now() - begin, 10s);
        EXPECT_EQ(server.requestCount(path), 1u);
    }
}

// A reply cut at its time-out after its status arrived is logged as timed out, not as a failure
// of that status. The time-out also bounds the retry, which must answer within it.
TEST_F(Executor, ReplyCutAtItsTimeOutIsRetriedAsTimedOut) {
    server.script("/slow",
                  {Step::trickle(200, std::string(500, 'x'), 20ms), Step::answer(200, "done")});
    Request slow = request("/slow");
    slow.request().setTransferTimeout(1500);
    EXPECT_EQ(get(slow).data(), "done");
    const auto warnings = log.at(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(" failed with code 200 (timed out). Wait for "), std::string::npos)
        << warnings[0];
}

TEST_F(Executor, ResponseCallbackSeesEveryAttempt) {
    static std::vector<int> seen;
    seen.clear();
    server.script("/flaky", {Step::answer(500), Step::answer(503), Step::answer(200)});
    webNew::LoggerWrapper wrapper{&log.logger(), [](spdlog::logger&, const webNew::Response& r) {
                                      seen.push_back(r.httpCode());
                                  }};
    Request flaky = request("/flaky");
    EXPECT_EQ(executor.performRequest(flaky, wrapper, RequestMethod::Get, "").httpCode(), 200);
    EXPECT_EQ(seen, (std::vector<int>{500, 503, 200}));
}

TEST_F(Executor, WithoutLoggerNothingIsLogged) {
    server.script("/quiet", {Step::answer(503), Step::answer(200)});
    Request quiet = request("/quiet");
    EXPECT_EQ(executor.performRequest(quiet, RequestMethod::Get, "").httpCode(), 200);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(Executor, AuthenticationHeaders) {
    server.script("/who", {Step::answer(200)});
    Request bearer = request("/who");
    bearer.setBearerAuthentication("abc.def");
    get(bearer);
    Request basic = request("/who");
    basic.setBasicAuthentication("user", "p\xC3\xA4ss");
    get(basic);
    Request session = request("/who");
    session.setSessionAuthentication({QNetworkCookie("sid", "42")});
    get(session);
    Request none = request("/who");
    get(none);

    const auto received = server.requests();
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].headers.at("authorization"), "Bearer abc.def");
    EXPECT_EQ(received[1].headers.at("authorization"),
              "Basic " + QByteArray("user:p\xC3\xA4ss").toBase64().toStdString());
    EXPECT_EQ(received[2].headers.at("cookie"), "sid=42");
    EXPECT_FALSE(received[3].headers.contains("authorization"));
    EXPECT_FALSE(received[3].headers.contains("cookie"));
}

TEST_F(Executor, NtlmRequestsAreResentOnUnauthorized) {
    server.script("/ntlm", {Step::answer(401), Step::answer(401), Step::answer(200, "in")});
    Request ntlm = request("/ntlm");
    ntlm.setNtlmAuthentication("DOMAIN\\user", "secret");
    EXPECT_EQ(get(ntlm).data(), "in");
    EXPECT_EQ(server.requestCount("/ntlm"), 3u);
    EXPECT_TRUE(waits.empty());

    // Three resends, then the policy judges the 401.
    server.script("/never", {Step::answer(401)});
    Request never = request("/never");
    never.setNtlmAuthentication("user", "wrong");
    EXPECT_EQ(expectEHttp(never).status(), 401);
    EXPECT_EQ(server.requestCount("/never"), 4u);
    EXPECT_TRUE(waits.empty());
}

TEST_F(Executor, NtlmAuthenticatorAnswersOnlyForItsOwnRequest) {
    const std::vector<std::pair<std::string, std::string>> challenge = {
        {"WWW-Authenticate", "Basic realm=\"one\""}};
    server.script("/mine", {Step::answer(401, "", challenge), Step::answer(200, "mine")});
    Request mine = request("/mine");
    mine.setNtlmAuthentication("alice", "wonder");
    EXPECT_EQ(get(mine).data(), "mine");
    auto received = server.requests();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].headers.at("authorization"),
              "Basic " + QByteArray("alice:wonder").toBase64().toStdString());

    // While `mine` lives its authenticator stays connected; another request's challenge gets
    // no credentials from it (nor from the manager's cache, cleared here).
    executor.networkAccessManager().manager().clearAccessCache();
    server.script("/other", {Step::answer(401, "", {{"WWW-Authenticate", "Basic realm=\"two\""}})});
    Request other = request("/other");
    EXPECT_EQ(expectEHttp(other).status(), 401);
    for (const auto& r : server.requests()) {
        if (r.target == "/other") {
            EXPECT_FALSE(r.headers.contains("authorization"));
        }
    }
}

TEST(RetryWait, TimerWaitKeepsTheEventLoopRunning) {
    bool delivered = false;
    QTimer::singleShot(5, [&] { delivered = true; });
    QElapsedTimer clock;
    clock.start();
    webNew::waitOnTimer(40ms);
    EXPECT_GE(clock.elapsed(), 35);
    EXPECT_TRUE(delivered);
    webNew::waitOnTimer(0ms); // returns at once
}

// What a call may have taken off the server beyond the body it keeps, whatever the timing: Qt's
// HTTP thread holds a few read buffers ahead of the reader and, for a body without length on a
// plain socket, at once all that the kernel held for it; the kernel holds its receive and send
// buffers; the server its backlog and a piece.
std::size_t inFlightBound(const webtest::TcpBufferMaxima& kernel, std::size_t piece) {
    return 8 * std::size_t(net::LimitedReplyBody::readBufferBytes) + 2 * kernel.receive +
           kernel.send + Step::streamBacklogBytes + piece;
}

// Keeps this thread, which reads the reply, busy until the server has stopped streaming to
// the path: sent it all, or found its socket full for half a second. Without back-pressure,
// Qt's HTTP thread meanwhile takes the whole body off the socket.
void holdTheReaderUntilTheServerStops(const ScriptedHttpServer& server, const std::string& path,
                                      std::size_t end) {
    QElapsedTimer total;
    total.start();
    QElapsedTimer still;
    still.start();
    std::size_t seen = 0;
    while (seen < end && !(seen > 0 && still.elapsed() >= 500)) {
        ASSERT_LT(total.elapsed(), 60000) << "the server neither streamed nor stopped";
        std::this_thread::sleep_for(10ms);
        if (const std::size_t now = server.streamedBytes(path); now != seen) {
            seen = now;
            still.restart();
        }
    }
}

// Performs the call, which must end in ReplyTooLarge after a single request, and checks that the
// server handed its socket at most `streamedAtMost` bytes of the path, telling how many. Returns
// the error's text.
std::wstring expectCutAtTheLimit(webNew::RequestExecutor& executor, webtest::CollectingLog& log,
                                 const ScriptedHttpServer& server, Request& call,
                                 const std::string& path, RequestMethod method,
                                 std::size_t streamedAtMost, const std::string& label) {
    std::wstring error;
    try {
        (void)executor.performRequest(call, log.logger(), method, "{}");
        ADD_FAILURE() << "no exception";
    } catch (const webNew::ReplyTooLarge& e) {
        error = e.wwhat();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not cut at the limit: " << e.what();
    }
    EXPECT_EQ(server.requestCount(path), 1u);
    const std::size_t streamed = server.streamedBytes(path);
    EXPECT_LE(streamed, streamedAtMost);
    std::printf("[   INFO   ] %s: the server handed its socket %zu bytes\n", label.c_str(),
                streamed);
    return error;
}

// A reply longer than the limit ends the call with an error naming it, and is not read past
// it: one that announces more is ended before its body is read, and one without an end is cut
// at the limit, even when its reader falls behind. Neither is
// retried. A 401 or 407, which Qt's HTTP layer holds before any of it is handed on, is ended
// there. Run where the kernel's buffers are small and known (a
// network of the test's own, as root), the bound is tight enough to catch a read buffer that
// gives no back-pressure or is as large as the limit, and an announced length left unchecked.
TEST_F(Executor, ReplyBeyondTheSizeLimitEndsTheCall) {
    const std::string piece(64 * 1024, 'x');
    const webtest::TcpBufferMaxima maxima = webtest::runInOwnNetwork(
        256 * 1024, 256 * 1024, [&](const webtest::TcpBufferMaxima& kernel) {
            const std::size_t inFlight = inFlightBound(kernel, piece.size());
            // Far beyond any bound checked: a call that read it all would fail the check.
            const std::size_t endless = 2 * (webNew::maxReplyBytes + inFlight);
            const std::size_t announced = endless;
            struct Case {
                const char* path;
                Step reply;
                RequestMethod method;
                // The most bytes the server may hand its socket.
                std::size_t streamedAtMost;
                bool readerFallsBehind = false;
            };
            const Case cases[] = {
                {"/announced", Step::stream(200, piece, announced), RequestMethod::Get, inFlight},
                {"/error-reply", Step::stream(403, piece, announced), RequestMethod::Get, inFlight},
                {"/without-end", Step::stream(503, piece, 0).endingAfter(endless),
                 RequestMethod::Get, webNew::maxReplyBytes + inFlight},
                {"/without-end-read-late", Step::stream(503, piece, 0).endingAfter(endless),
                 RequestMethod::Get, webNew::maxReplyBytes + inFlight, true},
                {"/authentication-failure", Step::stream(401, piece, 2 * webNew::maxReplyBytes),
                 RequestMethod::Get, webNew::maxReplyBytes + inFlight},
                {"/proxy-authentication-failure",
                 Step::stream(407, piece, 2 * webNew::maxReplyBytes), RequestMethod::Post,
                 webNew::maxReplyBytes + inFlight},
            };
            webtest::CollectingLog log;
            std::vector<std::chrono::milliseconds> waits;
            webNew::RequestExecutor executor{
                [&waits](std::chrono::milliseconds wait) { waits.push_back(wait); }};
            ScriptedHttpServer server;
            for (const Case& c : cases) {
                SCOPED_TRACE(c.path);
                server.script(c.path, {c.reply});
                Request big(server.url(std::string(c.path) + "?page=1"), ReqFormat::Json,
                            ErrorHandler::INST);
                // Once the request has reached the server: a request with a body is sent
                // from this thread's event loop.
                QTimer hold;
                QObject::connect(&hold, &QTimer::timeout, [&] {
                    if (server.requestCount(c.path) > 0) {
                        hold.stop();
                        holdTheReaderUntilTheServerStops(server, c.path, endless);
                    }
                });
                if (c.readerFallsBehind) {
                    hold.start(1);
                }
                const std::wstring error = expectCutAtTheLimit(executor, log, server, big, c.path,
                                                               c.method, c.streamedAtMost, c.path);
                if (!error.empty()) {
                    EXPECT_EQ(error, L"The reply to " +
                                         QString::fromStdString(server.url(c.path)).toStdWString() +
                                         L" is larger than the limit of 4 MiB; it was not read.");
                }
            }
            EXPECT_TRUE(waits.empty());
            const auto errors = log.at(spdlog::level::err);
            ASSERT_EQ(errors.size(), std::size(cases));
            EXPECT_TRUE(errors[0].starts_with("The reply to " + server.url("/announced") +
                                              " passed the limit of 4194304 bytes and was "
                                              "aborted"))
                << errors[0];
        });
    std::printf("[   INFO   ] TCP buffer maxima %zu and %zu bytes, %s\n", maxima.receive,
                maxima.send, maxima.ownNetwork ? "in a network of its own" : "the system's");
}

// Qt's HTTP layer holds a 401 or 407 and hands none of it on until the whole has arrived: one that
// announces more than the limit, or has no end, is ended on the HTTP thread once it announces or
// holds more, over plain HTTP (which Qt otherwise reads in a loop that a fast server keeps busy)
// as over TLS, and the call says it is too large. Without that cut every row here reads until the
// server stops, and ends in its 401 or 407.
TEST(ChallengeReply, PastTheLimitIsCutAsItArrives) {
    const std::string piece(64 * 1024, 'x');
    const TestTlsIdentity identity = makeLoopbackIdentity();
    webtest::runInOwnNetwork(256 * 1024, 256 * 1024, [&](const webtest::TcpBufferMaxima& kernel) {
        const std::size_t inFlight = inFlightBound(kernel, piece.size());
        const std::size_t endless = 2 * (webNew::maxReplyBytes + inFlight);
        struct Case {
            const char* path;
            Step reply;
            RequestMethod method;
            std::size_t streamedAtMost;
        };
        const Case cases[] = {
            {"/announced-401", Step::stream(401, piece, endless), RequestMethod::Get, inFlight},
            {"/announced-407", Step::stream(407, piece, endless), RequestMethod::Post, inFlight},
            {"/endless-401", Step::stream(401, piece, 0).endingAfter(endless), RequestMethod::Get,
             webNew::maxReplyBytes + inFlight},
            {"/endless-407", Step::stream(407, piece, 0).endingAfter(endless), RequestMethod::Post,
             webNew::maxReplyBytes + inFlight},
        };
        for (const bool tls : {false, true}) {
            SCOPED_TRACE(tls ? "TLS" : "plain");
            ScriptedHttpServer server(tls ? std::optional<TestTlsIdentity>(identity)
                                          : std::nullopt);
            webtest::CollectingLog log;
            webNew::RequestExecutor executor{[](std::chrono::milliseconds) {}};
            for (const Case& c : cases) {
                SCOPED_TRACE(c.path);
                server.script(c.path, {c.reply});
                Request call(server.url(c.path), ReqFormat::Json, ErrorHandler::INST);
                call.setIgnoreSelfSignedSslErrors(true);
                (void)expectCutAtTheLimit(executor, log, server, call, c.path, c.method,
                                          c.streamedAtMost,
                                          std::string(tls ? "TLS " : "plain ") + c.path);
            }
            const auto errors = log.at(spdlog::level::err);
            ASSERT_EQ(errors.size(), std::size(cases));
            for (const std::string& error : errors) {
                EXPECT_NE(error.find("passed the limit of 4194304 bytes and was aborted"),
                          std::string::npos)
                    << error;
            }
        }
    });
}

// A body of the size given, each byte unlike its neighbours, so that a part out of place shows.
std::string patterned(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        body[i] = char('a' + i % 23);
    }
    return body;
}

// The limit is the largest 401 or 407 taken: one of exactly the limit, announced or chunked, is
// handed on as Qt hands on such a reply (its first read buffer), a byte more ends the call as too
// large. The log tells a 401 or 407 handed on in part, and only such a one. The chunked body's
// last chunk waits, so that Qt's HTTP thread holds the whole limit before the reply ends: past the
// limit, until the client has gone. The HTTP thread checks what it holds between two reads, and a
// read that took the byte past the limit and the end together would finish the reply first.
TEST(ChallengeReply, TheLimitIsTakenAndAByteMoreIsCut) {
    const std::size_t limit = webNew::maxReplyBytes;
    const std::size_t part = std::size_t(net::LimitedReplyBody::readBufferBytes);
    const std::string piece = patterned(64 * 1024);
    const std::string denied = R"({"errors":["denied"]})";
    struct Case {
        const char* path;
        Step reply;
        RequestMethod method;
        std::size_t size;    // of the body sent
        bool tooLarge;       // the call ends in ReplyTooLarge
        bool handedOnInPart; // the log says so
    };
    const Case cases[] = {
        {"/401-at-limit", Step::stream(401, piece, limit), RequestMethod::Get, limit, false, true},
        {"/407-at-limit", Step::stream(407, piece, limit), RequestMethod::Post, limit, false, true},
        {"/401-past-limit", Step::stream(401, piece, limit + 1), RequestMethod::Get, limit + 1,
         true, false},
        {"/407-past-limit", Step::stream(407, piece, limit + 1), RequestMethod::Post, limit + 1,
         true, false},
        {"/401-chunked-at-limit", Step::answer(401, patterned(limit)).chunked(part, 300ms),
         RequestMethod::Get, limit, false, false},
        // The end comes only to a client that does not cut the reply, long after it would have.
        {"/401-chunked-past-limit", Step::answer(401, patterned(limit + 1)).chunked(part, 60s),
         RequestMethod::Get, limit + 1, true, false},
        {"/401-chunked", Step::answer(401, denied).chunked(5), RequestMethod::Get, denied.size(),
         false, false},
        {"/401-whole", Step::answer(401, denied), RequestMethod::Get, denied.size(), false, false},
        {"/407-whole", Step::answer(407, denied), RequestMethod::Post, denied.size(), false, false},
    };
    ScriptedHttpServer server;
    webtest::CollectingLog log;
    webNew::RequestExecutor executor{[](std::chrono::milliseconds) {}};
    const auto toldInPart = [&log] {
        return std::ranges::count_if(log.at(spdlog::level::warn), [](const std::string& line) {
            return line.find("handed on only the first") != std::string::npos;
        });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        server.script(c.path, {c.reply});
        Request call(server.url(c.path), ReqFormat::Json, ErrorHandler::INST);
        const auto toldBefore = toldInPart();
        if (c.tooLarge) {
            (void)expectCutAtTheLimit(executor, log, server, call, c.path, c.method, c.size,
                                      c.path);
            EXPECT_EQ(toldInPart(), toldBefore);
            continue;
        }
        try {
            (void)executor.performRequest(call, log.logger(), c.method, "{}");
            ADD_FAILURE() << "no exception";
        } catch (const EHttp& e) {
            const int status = std::string_view(c.path).starts_with("/407") ? 407 : 401;
            EXPECT_EQ(e.status(), status);
            const std::string& body = e.body();
            // Qt hands on its held blocks up to a read buffer: a chunk's block may end short of it.
            if (c.size <= part) {
                EXPECT_EQ(body.size(), c.size);
            } else {
                EXPECT_GT(body.size(), 0u);
                EXPECT_LE(body.size(), part);
            }
            const std::string sent = c.size == denied.size() ? denied : patterned(c.size);
            EXPECT_EQ(body, sent.substr(0, body.size()));
            const auto warnings = log.at(spdlog::level::warn);
            if (c.handedOnInPart) {
                ASSERT_EQ(toldInPart(), toldBefore + 1);
                EXPECT_EQ(warnings.back(),
                          fmt::format("The {} reply to {} announced {} bytes; the "
                                      "network layer handed on only the first {}.",
                                      status, server.url(c.path), c.size, body.size()));
            } else {
                EXPECT_EQ(toldInPart(), toldBefore);
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not handed on: " << e.what();
        }
        EXPECT_EQ(server.requestCount(c.path), 1u);
    }
}

// Qt gathers a reply's status line and header lines without bound, for any status: a head that
// never ends is cut once it holds more than the reply limit, told as too large, and not retried,
// over plain HTTP as over TLS.
TEST(ReplyHead, PastTheLimitIsCutAsItArrives) {
    const std::string line(64 * 1024, 'x');
    std::string lines;
    while (lines.size() < 64 * 1024) {
        lines += "X-Filler-" + std::to_string(lines.size()) + ": " + std::string(100, 'y') + "\r\n";
    }
    const TestTlsIdentity identity = makeLoopbackIdentity();
    webtest::runInOwnNetwork(256 * 1024, 256 * 1024, [&](const webtest::TcpBufferMaxima& kernel) {
        const std::size_t atMost = webNew::maxReplyBytes + inFlightBound(kernel, lines.size());
        const std::pair<const char*, Step> cases[] = {
            {"/endless-header-401", Step::endlessHead(401, line, {{"X-Endless", "x"}})},
            {"/endless-header-200", Step::endlessHead(200, line, {{"X-Endless", "x"}})},
            {"/many-header-lines-401", Step::endlessHead(401, lines)},
            {"/many-header-lines-503", Step::endlessHead(503, lines)},
            {"/endless-status-line", Step::endlessStatusLine(401, line)},
        };
        for (const bool tls : {false, true}) {
            SCOPED_TRACE(tls ? "TLS" : "plain");
            ScriptedHttpServer server(tls ? std::optional<TestTlsIdentity>(identity)
                                          : std::nullopt);
            webtest::CollectingLog log;
            std::vector<std::chrono::milliseconds> waits;
            webNew::RequestExecutor executor{
                [&waits](std::chrono::milliseconds wait) { waits.push_back(wait); }};
            for (const auto& [path, reply] : cases) {
                SCOPED_TRACE(path);
                server.script(path, {reply});
                Request call(server.url(path), ReqFormat::Json, ErrorHandler::INST);
                call.setIgnoreSelfSignedSslErrors(true);
                const std::wstring error =
                    expectCutAtTheLimit(executor, log, server, call, path, RequestMethod::Get,
                                        atMost, std::string(tls ? "TLS " : "plain ") + path);
                EXPECT_EQ(error, L"The reply to " +
                                     QString::fromStdString(server.url(path)).toStdWString() +
                                     L" is larger than the limit of 4 MiB; it was not read.");
            }
            EXPECT_TRUE(waits.empty());
        }
    });
}

// Calls from many threads at once, more than Qt opens connections to one host (six): each holds
// Qt's HTTP thread in turn while its reply is made, and those beyond the sixth wait for a
// connection. The server answers none before six requests are in, so six are in flight at once;
// each call gets its own answer, whole.
TEST_F(Executor, MoreCallsAtOnceThanConnectionsToTheHost) {
    constexpr std::size_t calls = 9;
    constexpr std::size_t connectionsPerHost = 6;
    for (std::size_t i = 0; i < calls; ++i) {
        const std::string path = "/call-" + std::to_string(i);
        server.script(path, {Step::answer(200, path + patterned(100 * 1024 + i))
                                 .heldUntilRequests(connectionsPerHost)});
    }
    std::vector<std::string> got(calls);
    std::vector<std::string> failures(calls);
    QEventLoop loop;
    std::size_t done = 0;
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < calls; ++i) {
        threads.emplace_back([&, i] {
            const std::string path = "/call-" + std::to_string(i);
            const NoRetries policy;
            Request call(server.url(path), ReqFormat::Json, policy);
            // Ends a call whose answer never comes, instead of the test.
            call.request().setTransferTimeout(60000);
            const RequestMethod method = i % 2 == 0 ? RequestMethod::Get : RequestMethod::Post;
            try {
                got[i] = executor.performRequest(call, log.logger(), method, path).data();
            } catch (const std::exception& e) {
                failures[i] = e.what();
            }
            QMetaObject::invokeMethod(&loop, [&] {
                if (++done == calls) {
                    loop.quit();
                }
            });
        });
    }
    loop.exec();
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::size_t i = 0; i < calls; ++i) {
        SCOPED_TRACE(i);
        const std::string path = "/call-" + std::to_string(i);
        EXPECT_EQ(failures[i], "");
        EXPECT_TRUE(got[i] == path + patterned(100 * 1024 + i)) << got[i].substr(0, 80);
        EXPECT_EQ(server.requestCount(path), 1u);
    }
    const auto received = server.requests();
    ASSERT_EQ(received.size(), calls);
    for (const ReceivedRequest& request : received) {
        EXPECT_EQ(request.method == "POST" ? request.body : request.target, request.target);
    }
}

// A plain connection is read buffered from the first reply on, while its request is watched for
// an oversized 401 or 407. Kept open, it serves the next call as read so, whichever way that
// reply's body ends: at its length, at its last chunk, or with the connection.
TEST_F(Executor, ConnectionKeptOpenServesTheNextCallReadBuffered) {
    const std::string first = patterned(300 * 1024);
    const std::string piece = patterned(64 * 1024 + 7);
    const std::size_t closeEnded = 1024 * 1024 + 3;
    std::string repeated;
    while (repeated.size() < closeEnded) {
        repeated += piece;
    }
    repeated.resize(closeEnded);
    const std::string second = patterned(700 * 1024 + 5);
    const std::pair<const char*, Step> cases[] = {
        {"with its length", Step::answer(200, second).keptOpen()},
        {"chunked", Step::answer(200, second).chunked(10000).keptOpen()},
        {"ended by close", Step::stream(200, piece, 0).endingAfter(closeEnded)},
    };
    for (const auto& [what, reply] : cases) {
        SCOPED_TRACE(what);
        ScriptedHttpServer own;
        own.script("/first", {Step::answer(200, first).keptOpen()});
        own.script("/second", {reply});
        Request one(own.url("/first"), ReqFormat::Json, ErrorHandler::INST);
        EXPECT_TRUE(get(one).data() == first);
        Request two(own.url("/second"), ReqFormat::Json, ErrorHandler::INST);
        const std::string body = get(two).data();
        const std::string& expected = reply.kind == Step::Kind::stream ? repeated : second;
        EXPECT_EQ(body.size(), expected.size());
        EXPECT_TRUE(body == expected);
        const auto received = own.requests();
        ASSERT_EQ(received.size(), 2u);
        EXPECT_EQ(received[0].connection, 1u);
        EXPECT_EQ(received[1].connection, 1u);
    }
}

// Calls through a network proxy set on the manager: a plain request is forwarded by it, an HTTPS
// one tunnelled, and a 401 past the limit is cut there as without proxy.
TEST_F(Executor, CallsThroughANetworkProxy) {
    webtest::ForwardingProxy proxy;
    executor.networkAccessManager().manager().setProxy(proxy.proxy());
    ScriptedHttpServer tls(makeLoopbackIdentity());
    const std::string body = patterned(200 * 1024 + 1);
    const std::string piece = patterned(64 * 1024);
    const std::size_t endless = 3 * webNew::maxReplyBytes;
    server.script("/forwarded", {Step::answer(200, body)});
    server.script("/announced-401", {Step::stream(401, piece, endless)});
    server.script("/endless-401", {Step::stream(401, piece, 0).endingAfter(endless)});
    tls.script("/tunnelled", {Step::answer(200, body)});
    struct Case {
        ScriptedHttpServer& origin;
        const char* path;
        RequestMethod method;
        bool tooLarge;
    };
    const Case cases[] = {
        {server, "/forwarded", RequestMethod::Get, false},
        {server, "/forwarded", RequestMethod::Post, false},
        {tls, "/tunnelled", RequestMethod::Get, false},
        {tls, "/tunnelled", RequestMethod::Post, false},
        {server, "/announced-401", RequestMethod::Get, true},
        {server, "/endless-401", RequestMethod::Post, true},
    };
    std::vector<webtest::ProxiedRequest> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.origin.url(c.path) << " " << int(c.method));
        const std::string url = c.origin.url(std::string(c.path) + "?q=1");
        Request call(url, ReqFormat::Json, ErrorHandler::INST);
        call.setIgnoreSelfSignedSslErrors(true);
        const std::size_t before = c.origin.requestCount(c.path);
        if (c.tooLarge) {
            (void)expectCutAtTheLimit(executor, log, c.origin, call, c.path, c.method, endless,
                                      c.path);
        } else {
            EXPECT_TRUE(executor.performRequest(call, log.logger(), c.method, "{}").data() == body);
            EXPECT_EQ(c.origin.requestCount(c.path), before + 1);
        }
        const ReceivedRequest arrived = c.origin.requests().back();
        EXPECT_EQ(arrived.target, std::string(c.path) + "?q=1");
        EXPECT_EQ(arrived.method, c.method == RequestMethod::Get ? "GET" : "POST");
        if (&c.origin == &tls) {
            const QUrl origin(QString::fromStdString(url));
            expected.push_back(
                {"CONNECT", origin.host().toStdString() + ":" + std::to_string(origin.port()), ""});
        } else {
            expected.push_back({arrived.method, url, ""});
        }
    }
    const std::vector<webtest::ProxiedRequest> proxied = proxy.requests();
    ASSERT_EQ(proxied.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(proxied[i].method, expected[i].method);
        EXPECT_EQ(proxied[i].target, expected[i].target);
    }
}

// Qt's HTTP thread learns a reply's read buffer size only after the request has started there;
// meanwhile it reads without limit. However long the reply's thread is off the CPU between
// creating the request and setting the size, the size is in force before the first byte: here
// that thread sleeps there, and then never reads, for each kind of request.
TEST(ReadBuffer, HoldsFromTheFirstByteHoweverLateTheReplysThreadSetsIt) {
    const std::string piece(64 * 1024, 'x');
    webtest::runInOwnNetwork(256 * 1024, 256 * 1024, [&](const webtest::TcpBufferMaxima& kernel) {
        const std::size_t inFlight = inFlightBound(kernel, piece.size());
        const std::size_t endless = 4 * inFlight;
        const std::string body = "{}";
        auto multipart = std::make_shared<QHttpMultiPart>(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"a\"");
        part.setBody("b");
        multipart->append(part);
        struct Case {
            const char* path;
            RequestMethod method;
            net::RequestBody body;
            bool sendOnce = false;
        };
        const Case cases[] = {
            {"/get", RequestMethod::Get, std::string_view()},
            {"/delete", RequestMethod::Delete, std::string_view()},
            {"/post", RequestMethod::Post, std::string_view(body)},
            {"/post-once", RequestMethod::Post, std::string_view(body), true},
            {"/put-empty", RequestMethod::Put, std::string_view()},
            {"/post-multipart", RequestMethod::Post, multipart},
        };
        ScriptedHttpServer server;
        net::NetworkAccessManager manager;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            server.script(c.path, {Step::stream(200, piece, 0).endingAfter(endless)});
            QNetworkRequest request(QUrl(QString::fromStdString(server.url(c.path))));
            if (std::holds_alternative<std::string_view>(c.body)) {
                request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            }
            net::RequestData data{request, c.method, c.body, [](QNetworkReply& reply) {
                                      std::this_thread::sleep_for(300ms);
                                      reply.setReadBufferSize(
                                          net::LimitedReplyBody::readBufferBytes);
                                  }};
            data.sendOnce = c.sendOnce;
            EnhancedSignalAwaiter awaiter;
            const net::NetworkReplyPtr reply = manager.makeRequest(data, awaiter);
            // Until the request has reached the server; from then on this thread reads nothing.
            QElapsedTimer waited;
            waited.start();
            while (server.requestCount(c.path) == 0) {
                ASSERT_LT(waited.elapsed(), 60000) << "the request never reached the server";
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
            holdTheReaderUntilTheServerStops(server, c.path, endless);
            const std::size_t streamed = server.streamedBytes(c.path);
            EXPECT_LE(streamed, inFlight);
            std::printf("[   INFO   ] %s: the server handed its socket %zu bytes\n", c.path,
                        streamed);
            reply->abort();
            awaiter.await();
        }
    });
}

// Replies are asked for without content coding: one coded all the same is handed back as it
// came, never inflated (here 8 MiB of zeros in 8 KiB).
TEST_F(Executor, CodedReplyIsNotInflated) {
    const QByteArray coded = qCompress(QByteArray(8 * 1024 * 1024, '\0')).mid(4);
    server.script("/coded",
                  {Step::answer(200, coded.toStdString(), {{"Content-Encoding", "deflate"}})});
    for (const RequestMethod method : {RequestMethod::Get, RequestMethod::Post}) {
        Request request(server.url("/coded"), ReqFormat::Json, ErrorHandler::INST);
        const webNew::Response response =
            executor.performRequest(request, log.logger(), method, "{}");
        EXPECT_EQ(response.data(), coded.toStdString());
    }
    for (const auto& received : server.requests()) {
        EXPECT_EQ(received.headers.at("accept-encoding"), "identity");
    }
}

// A reply at the limit is read whole.
TEST_F(Executor, ReplyAtTheSizeLimitIsRead) {
    server.script("/full", {Step::stream(200, std::string(1024, 'y'), webNew::maxReplyBytes)});
    Request full = request("/full");
    EXPECT_EQ(get(full).data().size(), webNew::maxReplyBytes);
}

// On the deadline's own clock, advanced by each wait: after a 503 with Retry-After 50 s, a wait
// that would leave less than the attempt margin before the deadline is not begun, and no
// attempt starts that late.
TEST_F(Executor, NoAttemptStartsWithinTheMarginBeforeTheDeadline) {
    using Clock = std::chrono::steady_clock;
    static Clock::time_point now;
    now = Clock::now();
    webNew::RequestExecutor stepping([](std::chrono::milliseconds wait) { now += wait; });
    struct Case {
        std::chrono::milliseconds deadline;
        std::size_t attempts;
        // The waits in all: none is begun for an attempt that could not follow it.
        std::chrono::milliseconds waited;
    };
    // Attempts start at 0 s and 50 s; the next would start at 100 s.
    const Case cases[] = {{100450ms, 2, 50000ms}, {104900ms, 2, 50000ms}, {105100ms, 3, 100000ms}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deadline.count());
        server.script("/busy", {Step::answer(503, "", {{"Retry-After", "50"}})});
        const std::size_t before = server.requestCount("/busy");
        const Clock::time_point start = now;
        const webNew::Deadline deadline{now + c.deadline, [] { return now; }, 5000ms};
        Request busy = request("/busy");
        try {
            (void)stepping.performRequest(busy, RequestMethod::Post, "{}", deadline);
            ADD_FAILURE() << "no exception";
        } catch (const webNew::DeadlinePassed& e) {
            EXPECT_EQ(std::wstring(e.wwhat()), timeoutText);
        }
        EXPECT_EQ(server.requestCount("/busy") - before, c.attempts);
        EXPECT_EQ(now - start, c.waited);
    }
    // Nor does a first attempt with less time left than it may need: its own time-out, when
    // shorter than the margin.
    server.script("/quick", {Step::answer(200, "done")});
    Request quick = request("/quick");
    // Long enough that the attempt that is made answers within it on a loaded machine.
    quick.request().setTransferTimeout(4000);
    EXPECT_THROW((void)stepping.performRequest(quick, RequestMethod::Get, "",
                                               {now + 3900ms, [] { return now; }, 5000ms}),
                 webNew::DeadlinePassed);
    EXPECT_EQ(server.requestCount("/quick"), 0u);
    EXPECT_EQ(stepping
                  .performRequest(quick, RequestMethod::Get, "",
                                  {now + 4100ms, [] { return now; }, 5000ms})
                  .data(),
              "done");
}

// The wait before a retry lasts its whole period on the steady clock, and the log says how long
// it really was.
TEST(RetryWait, TimerWaitLastsItsWholePeriod) {
    using Clock = std::chrono::steady_clock;
    for (const auto period : {1ms, 20ms, 150ms, 400ms}) {
        const auto begin = Clock::now();
        webNew::waitOnTimer(period);
        EXPECT_GE(Clock::now() - begin, period);
    }
}

TEST_F(Executor, TheLogSaysHowLongTheWaitWas) {
    webNew::RequestExecutor sleeping;
    server.script("/once", {Step::answer(503, "", {{"Retry-After", "1"}}), Step::answer(200)});
    Request once = request("/once");
    EXPECT_EQ(sleeping.performRequest(once, log.logger(), RequestMethod::Get, "").httpCode(), 200);
    const auto infos = log.at(spdlog::level::info);
    const auto waited = std::ranges::find_if(
        infos, [](const std::string& line) { return line.starts_with("Waited "); });
    ASSERT_NE(waited, infos.end());
    const int ms = std::stoi(waited->substr(7));
    EXPECT_GE(ms, 1000);
    EXPECT_TRUE(
        waited->ends_with("ms before attempt 1/5 of the request to " + server.url("/once") + "."))
        << *waited;
}

// What a call through the proxy ended with: its error's text, or "" when it succeeded.
std::string callThrough(webNew::RequestExecutor& executor, webtest::CollectingLog& log,
                        const std::string& url) {
    Request call(url, ReqFormat::Json, ErrorHandler::INST);
    call.setIgnoreSelfSignedSslErrors(true);
    // Ends a call that loops instead of the test.
    call.request().setTransferTimeout(20000);
    try {
        (void)executor.performRequest(call, log.logger(), RequestMethod::Get, "");
        return "";
    } catch (const wexception& e) {
        return str::w2u(e.wwhat());
    } catch (const std::exception& e) {
        return e.what();
    }
}

// A network proxy's answers to the tunnels and plain requests of two calls after each other on one
// executor. A proxy that asks for credentials the programs do not have, or refuses those of its
// address, in a scheme Qt answers by itself, is asked at most twice (NTLM, whose handshake takes
// two 407s, three times): each call ends at the refusal with the proxy's words, without retry,
// and the second makes its own requests as the first did, whether or not the proxy closes its
// connection after each 407. A proxy that takes Qt's answer lets each call through. An answer
// head ending in bare line feeds is taken, as Qt takes it; one that does not end within the
// bound ends each attempt at once, told as Qt tells a proxy's answer it cannot read, and a 407
// longer than the bound ends the call at once. A proxy taken from https_proxy, as the programs
// take theirs, is told apart the same way by the credentials of its address there.
TEST(ProxyChallenge, EachCallMakesItsOwnRequestsAndEndsWithTheProxysWords) {
    ScriptedHttpServer plain;
    ScriptedHttpServer tls(makeLoopbackIdentity());
    plain.script("/data", {Step::answer(200, "plain")});
    tls.script("/data", {Step::answer(200, "tunnelled")});
    const std::string asks = "The network proxy asks for a user name and password\n";
    const std::string refuses = "The network proxy refuses the user name and password given\n";
    const std::string endless = "the network proxy's answer to CONNECT does not end within "
                                "16384 bytes";
    // A proxy's answer that cannot be read is a network failure, retried as such.
    const auto attempts = std::size_t(ErrorHandler::INST.maxRetryCount()) + 1;
    struct Case {
        const char* what;
        webtest::ProxyChallenge challenge;
        bool tunnelled;
        std::optional<std::string> credentials; // user:password in the proxy's address
        std::size_t firstRequests;              // the proxy saw, in the first call
        std::size_t secondRequests;             // and in the second
        std::string error;                      // "" when both pass
        // The proxy's address is in https_proxy, read through the application's proxy, and the
        // server is named by a host Qt does not reach directly, which the proxy never looks up.
        bool fromEnvironment = false;
    };
    const std::vector<std::string> negotiate = {"Negotiate", "NTLM"};
    const auto asking = [](std::vector<std::string> schemes, int times = -1, bool inTurn = false) {
        webtest::ProxyChallenge challenge;
        challenge.schemes = std::move(schemes);
        challenge.times = times;
        challenge.inTurn = inTurn;
        return challenge;
    };
    webtest::ProxyChallenge ntlmRefuses;
    ntlmRefuses.ntlm = true;
    webtest::ProxyChallenge ntlmTakes = ntlmRefuses;
    ntlmTakes.ntlmTakes = true;
    webtest::ProxyChallenge basic;
    basic.basic = "clerk:right";
    webtest::ProxyChallenge closing = asking(negotiate);
    closing.closesAfterChallenge = true;
    webtest::ProxyChallenge bareLineFeeds;
    bareLineFeeds.established = "HTTP/1.1 200 Connection established\n\n";
    webtest::ProxyChallenge longChallenge = asking({"NTLM"});
    longChallenge.padding = 20 * 1024;
    webtest::ProxyChallenge endlessHead;
    endlessHead.endlessHead = true;
    const Case cases[] = {
        {"always asked", asking(negotiate), true, {}, 2, 2, asks},
        {"always asked, schemes in turn", asking(negotiate, -1, true), true, {}, 2, 2, asks},
        {"always asked, closing after each 407", closing, true, {}, 2, 2, asks},
        {"plain, always asked", asking(negotiate), false, {}, 2, 2, asks},
        {"asked once", asking({"NTLM"}, 1), true, {}, 2, 1, ""},
        {"plain, asked once", asking({"NTLM"}, 1), false, {}, 2, 1, ""},
        {"NTLM, third step refused", ntlmRefuses, true, {}, 3, 3, asks},
        {"NTLM, third step taken", ntlmTakes, true, {}, 3, 3, ""},
        {"NTLM, given credentials refused", ntlmRefuses, true, "clerk:wrong", 3, 3, refuses},
        {"NTLM, given credentials taken", ntlmTakes, true, "clerk:right", 3, 3, ""},
        {"Basic, none given", basic, true, {}, 1, 1, asks},
        {"Basic, given credentials refused", basic, true, "clerk:wrong", 2, 2, refuses},
        {"Basic, given credentials taken", basic, true, "clerk:right", 2, 2, ""},
        {"answer head ending in bare line feeds", bareLineFeeds, true, {}, 1, 1, ""},
        {"407 past the bound", longChallenge, true, {}, 1, 1, asks},
        {"answer head without end", endlessHead, true, {}, attempts, attempts, endless},
        {"https_proxy, NTLM, none given", ntlmRefuses, true, {}, 3, 3, asks, true},
        {"https_proxy, NTLM, its credentials refused", ntlmRefuses, true, "clerk:wrong", 3, 3,
         refuses, true},
        {"https_proxy, Basic, none given", basic, true, {}, 1, 1, asks, true},
        {"https_proxy, Basic, its credentials refused", basic, true, "clerk:wrong", 2, 2, refuses,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        webtest::ForwardingProxy proxy(c.challenge);
        QNetworkProxy address = proxy.proxy();
        if (c.credentials) {
            const std::size_t colon = c.credentials->find(':');
            address.setUser(QString::fromStdString(c.credentials->substr(0, colon)));
            address.setPassword(QString::fromStdString(c.credentials->substr(colon + 1)));
        }
        webtest::CollectingLog log;
        std::vector<std::chrono::milliseconds> waits;
        webNew::RequestExecutor executor{
            [&waits](std::chrono::milliseconds wait) { waits.push_back(wait); }};
        std::vector<std::unique_ptr<idtest::ScopedEnv>> environment;
        if (c.fromEnvironment) {
            const std::string user = c.credentials ? *c.credentials + "@" : "";
            const std::string url =
                "http://" + user + "127.0.0.1:" + std::to_string(address.port());
            environment.push_back(std::make_unique<idtest::ScopedEnv>("https_proxy", url));
            for (const char* unset : {"all_proxy", "no_proxy", "NO_PROXY"}) {
                environment.push_back(std::make_unique<idtest::ScopedEnv>(unset, std::nullopt));
            }
        } else {
            executor.networkAccessManager().manager().setProxy(address);
        }
        ScriptedHttpServer& origin = c.tunnelled ? tls : plain;
        const std::string target =
            c.fromEnvironment ? "https://identity.example.invalid/data" : origin.url("/data");
        for (const auto& [call, expected] : {std::pair{"first call", c.firstRequests},
                                             std::pair{"second call", c.secondRequests}}) {
            SCOPED_TRACE(call);
            const std::size_t proxiedBefore = proxy.requests().size();
            const std::size_t before = origin.requestCount("/data");
            const std::string error = callThrough(executor, log, target);
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(proxy.requests().size() - proxiedBefore, expected);
            EXPECT_EQ(origin.requestCount("/data"), before + (c.error.empty() ? 1 : 0));
        }
        // Only the unreadable answer is retried, each of its retries after a wait.
        EXPECT_EQ(waits.size(), c.error == endless ? 2 * (attempts - 1) : 0);
        if (c.credentials && c.challenge.basic) {
            // Qt answers the proxy's first challenge with the address's credentials.
            const QByteArray sent = QByteArray::fromStdString(*c.credentials).toBase64();
            EXPECT_EQ(proxy.requests().at(1).authorization, "Basic " + sent.toStdString());
        }
    }
}

// A SOCKS5 proxy in https_proxy, written socks5:// or socks5h://, carries the calls, the server's
// name sent to it to look up (it resolves nowhere else), with the user name and password of its
// address when it asks for them. One that asks while the address carries none, or refuses those
// it carries, ends each call at once, without retry, in the words told of an HTTP proxy.
// Loopback addresses are reached directly.
TEST(SocksProxy, CallsGoThroughItAndItsRefusalsAreToldInTheProxysWords) {
    ScriptedHttpServer tls(makeLoopbackIdentity());
    tls.script("/data", {Step::answer(200, "tunnelled")});
    const std::string port = std::to_string(QUrl(QString::fromStdString(tls.url("/"))).port());
    const std::string asks = "The network proxy asks for a user name and password\n";
    const std::string refuses = "The network proxy refuses the user name and password given\n";
    struct Case {
        const char* scheme;
        std::optional<std::string> login;       // the proxy asks for and takes
        std::optional<std::string> credentials; // in its address
        std::string error;                      // "" when the calls pass
    };
    const Case cases[] = {
        {"socks5h", {}, {}, ""},
        {"socks5", {}, {}, ""},
        {"socks5h", "clerk:right", "clerk:right", ""},
        {"socks5h", "clerk:right", {}, asks},
        {"socks5h", "clerk:right", "clerk:wrong", refuses},
        {"socks5", "clerk:right", "clerk:right", ""},
        {"socks5", "clerk:right", {}, asks},
        {"socks5", "clerk:right", "clerk:wrong", refuses},
    };
    for (const Case& c : cases) {
        webtest::Socks5Proxy proxy({c.login, "127.0.0.1"});
        const std::string address = proxy.address(c.scheme, c.credentials);
        SCOPED_TRACE(address + (c.login ? " asking for " + *c.login : std::string()));
        std::vector<std::unique_ptr<idtest::ScopedEnv>> environment;
        environment.push_back(std::make_unique<idtest::ScopedEnv>("https_proxy", address));
        for (const char* unset : {"http_proxy", "all_proxy", "no_proxy", "NO_PROXY"}) {
            environment.push_back(std::make_unique<idtest::ScopedEnv>(unset, std::nullopt));
        }
        webtest::CollectingLog log;
        std::vector<std::chrono::milliseconds> waits;
        webNew::RequestExecutor executor{
            [&waits](std::chrono::milliseconds wait) { waits.push_back(wait); }};
        const std::string target = "identity.example.invalid:" + port;
        for (const char* call : {"first call", "second call"}) {
            SCOPED_TRACE(call);
            const std::size_t before = tls.requestCount("/data");
            const std::size_t clientsBefore = proxy.clients().size();
            EXPECT_EQ(callThrough(executor, log, "https://" + target + "/data"), c.error);
            EXPECT_EQ(tls.requestCount("/data"), before + (c.error.empty() ? 1 : 0));
            // One connection to the proxy, none for a call that rides the first call's.
            const std::size_t connections = proxy.clients().size() - clientsBefore;
            if (c.error.empty()) {
                EXPECT_LE(connections, 1U);
            } else {
                EXPECT_EQ(connections, 1U);
            }
        }
        // A loopback address is reached directly, whatever the proxy would answer.
        const std::size_t clientsBefore = proxy.clients().size();
        EXPECT_EQ(callThrough(executor, log, tls.url("/data")), "");
        EXPECT_EQ(proxy.clients().size(), clientsBefore);
        EXPECT_TRUE(waits.empty());
        for (const webtest::Socks5Client& client : proxy.clients()) {
            // Qt offers the login alone when its address carries one.
            EXPECT_EQ(client.methods, std::vector<int>{c.credentials ? 2 : 0});
            EXPECT_EQ(client.login, c.login ? c.credentials : std::nullopt);
            if (c.error.empty()) {
                EXPECT_EQ(client.target, target);
                EXPECT_TRUE(client.targetByName);
            }
        }
    }
}

// A box names the service and the proxy's refusal of the credentials of its address, as it names
// the other reasons a service is not reached.
TEST(ProxyChallenge, ARefusalOfTheGivenCredentialsIsToldForTheServiceNotReached) {
    try {
        try {
            throw webNew::ProxyRefusesCredentials(QNetworkReply::ProxyAuthenticationRequiredError,
                                                  "");
        } catch (...) {
            webNew::rethrowUnreachable("sign-in service", "signin.example.com:8443");
        }
    } catch (const webNew::ServiceUnreachable& e) {
        EXPECT_EQ(str::w2u(e.wwhat()),
                  "the sign-in service at signin.example.com:8443 cannot be reached (the network "
                  "proxy refuses the user name and password given)");
        return;
    }
    ADD_FAILURE() << "not told as a service not reached";
}

} // namespace
