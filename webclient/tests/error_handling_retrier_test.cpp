/*
 * Checks how ErrorHandlingRetrier turns a reply into one of three outcomes: retry, stop, or a
 * thrown EHttp. It is run under the default policy, an overriding policy and the OAuth long-poll
 * policy. expectDecision builds a fake reply and asks needRetry, then compares either the boolean
 * or the thrown exception's status, body and message. Further tests cover running out of retries,
 * a retrier whose response has no reply, and the wait between retries.
 */
#include "collecting_log.h"
#include "common/wexception.h"
#include "fake_reply.h"
#include "logic_error_of.h"
#include "webclient/error_handling_retrier.h"
#include "webclient/error_policies.h"
#include "webclient/oauth_error_policies.h"

#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using webNew::ErrorHandler;
using webNew::ErrorHandlingRetrier;
using webtest::FakeReplySpec;
using webtest::fakeResponse;

using RetryDecision = webtest::ReplyTest;

// Judges 2xx replies that mention "fault" as errors, retries 404 and allows two retries.
class StrictPolicy : public ErrorHandler {
public:
    // Any body containing "fault" counts as an error even under a 2xx status.
    bool containsError(const webNew::Response& response) const override {
        return response.data().find("fault") != std::string::npos;
    }
    // 404 is the only status for which no exception is asked.
    bool needThrowOnHttpError(int code) const override { return code != 404; }
    std::uint64_t maxRetryCount() const override { return 2; }
};

// raise means needRetry threw EHttp rather than returning.
enum class Outcome { retry, stop, raise };

struct Expectation {
    Outcome outcome;
    int status = 0;            // of the EHttp raised
    std::string body = {};     // of the EHttp raised
    std::wstring message = {}; // of the EHttp raised
};

// The retrier is built on the same response it is then asked about. If a raise was expected but a
// boolean came back, the ASSERT ends the helper at once.
void expectDecision(const ErrorHandler& policy, const FakeReplySpec& spec,
                    const Expectation& expected) {
    const webNew::Response response = fakeResponse(spec);
    const ErrorHandlingRetrier retrier(policy, response);
    try {
        const bool retry = retrier.needRetry(response.reply());
        ASSERT_NE(expected.outcome, Outcome::raise) << "no exception";
        EXPECT_EQ(retry, expected.outcome == Outcome::retry);
    } catch (const EHttp& e) {
        ASSERT_EQ(expected.outcome, Outcome::raise) << "raised: " << e.what();
        EXPECT_EQ(e.status(), expected.status);
        EXPECT_EQ(e.body(), expected.body);
        EXPECT_EQ(std::wstring(e.wwhat()), expected.message);
    }
}

// The default policy retries 429, 5xx and the listed transient network errors, and stops on 2xx.
// It throws for the other network errors and for 4xx. A thrown network error carries Qt's error
// value as its status and Qt's error text as its message. A thrown HTTP error carries the status
// text, the code and, only when the body is JSON, an Info line.
TEST_F(RetryDecision, DefaultPolicyTable) {
    const std::wstring text404 = webNew::httpStatusText(404);
    const std::wstring text400 = webNew::httpStatusText(400);
    struct Row {
        FakeReplySpec reply;
        Expectation expected;
    };
    const Row rows[] = {
        {{.status = 200, .body = "{}"}, {Outcome::stop}},
        {{.status = 204}, {Outcome::stop}},
        {{.status = 429}, {Outcome::retry}},
        {{.status = 500}, {Outcome::retry}},
        {{.status = 503}, {Outcome::retry}},
        {{.status = 599}, {Outcome::retry}},
        {{.status = 0, .error = QNetworkReply::TimeoutError, .errorText = "t"}, {Outcome::retry}},
        {{.status = 0, .error = QNetworkReply::OperationCanceledError}, {Outcome::retry}},
        {{.status = 0, .error = QNetworkReply::TemporaryNetworkFailureError}, {Outcome::retry}},
        {{.status = 0, .error = QNetworkReply::NetworkSessionFailedError}, {Outcome::retry}},
        {{.status = 0, .error = QNetworkReply::UnknownNetworkError}, {Outcome::retry}},
        {{.status = 0, .error = QNetworkReply::ConnectionRefusedError, .errorText = "refused"},
         {Outcome::raise, 1, "", L"refused"}},
        {{.status = 0, .error = QNetworkReply::HostNotFoundError, .errorText = "no host"},
         {Outcome::raise, 3, "", L"no host"}},
        {{.status = 0, .error = QNetworkReply::SslHandshakeFailedError, .errorText = "tls"},
         {Outcome::raise, 6, "", L"tls"}},
        {{.status = 0, .error = QNetworkReply::RemoteHostClosedError, .errorText = "closed"},
         {Outcome::raise, 2, "", L"closed"}},
        {{.status = 400, .body = "{\"field\":\"name\"}"},
         {Outcome::raise, 400, "{\"field\":\"name\"}",
          text400 + L"\nCode: 400\nInfo: {\"field\":\"name\"}\n"}},
        {{.status = 404, .body = "gone"},
         {Outcome::raise, 404, "gone", text404 + L"\nCode: 404\n"}},
        {{.status = 401, .body = "{}"},
         {Outcome::raise, 401, "{}",
          L"Access denied. Authentication has failed\nCode: 401\nInfo: {}\n"}},
        // Neither a status nor a network error.
        {{.status = 0}, {Outcome::raise, 0, "", L"Unknown error code\nCode: 0\n"}},
    };
    for (const Row& row : rows) {
        // Packs status and network error into one trace number: status 0 with error 4 shows as 4,
        // and status 503 with no error shows as 503000.
        SCOPED_TRACE(row.reply.status * 1000 + int(row.reply.error));
        expectDecision(ErrorHandler::INST, row.reply, row.expected);
    }
}

// StrictPolicy's hooks change the outcomes. A 200 whose body says "fault" throws with the
// unknown-status text, a clean 200 stops, 404 is retried, and 409 still throws.
TEST_F(RetryDecision, PolicyHooks) {
    const StrictPolicy policy;
    const std::wstring text200 = L"Unknown error code\nCode: 200\n";
    expectDecision(policy, {.status = 200, .body = "fault: quota"},
                   {Outcome::raise, 200, "fault: quota", text200});
    expectDecision(policy, {.status = 200, .body = "fine"}, {Outcome::stop});
    expectDecision(policy, {.status = 404}, {Outcome::retry});
    expectDecision(policy, {.status = 409, .body = "x"},
                   {Outcome::raise, 409, "x", webNew::httpStatusText(409) + L"\nCode: 409\n"});
    // A 400 is raised before the policy is asked whether to throw.
    expectDecision(policy, {.status = 400},
                   {Outcome::raise, 400, "", webNew::httpStatusText(400) + L"\nCode: 400\n"});
}

// The OAuth long-poll policy throws at once for 502, 504, 522 and 524, with no Info line for their
// empty bodies, but it still retries 503.
TEST_F(RetryDecision, LongPollPolicyRaisesNotReadyAnswersAtOnce) {
    for (const int status : {502, 504, 522, 524}) {
        expectDecision(
            OAuthLongPollingErrorHandler::INST, {.status = status},
            {Outcome::raise, status, "",
             webNew::httpStatusText(status) + L"\nCode: " + std::to_wstring(status) + L"\n"});
    }
    expectDecision(OAuthLongPollingErrorHandler::INST, {.status = 503}, {Outcome::retry});
}

TEST_F(RetryDecision, StopsWhenRetriesRunOut) {
    const StrictPolicy policy;
    // Even replies that would raise are left to the caller once no retries are left.
    for (const int status : {503, 400, 200}) {
        const webNew::Response response = fakeResponse({.status = status, .body = "fault"});
        ErrorHandlingRetrier retrier(policy, response);
        // maxRetries comes from the policy's maxRetryCount, 2 here, and two countRetry calls use
        // it up.
        EXPECT_EQ(retrier.maxRetries(), 2u);
        EXPECT_FALSE(retrier.exhausted());
        retrier.countRetry();
        retrier.countRetry();
        EXPECT_TRUE(retrier.exhausted());
        // A retryable 503, a 400 and a faulty 200 all get false here rather than a retry or a
        // throw.
        EXPECT_FALSE(retrier.needRetry(response.reply())) << status;
    }
}

// The retrier's own response has no reply, so needRetry throws logic_error even though the reply
// passed to it is a real one.
TEST_F(RetryDecision, NeedsAReply) {
    const webNew::Response empty;
    const webNew::Response other = fakeResponse({.status = 503});
    const ErrorHandlingRetrier retrier(ErrorHandler::INST, empty);
    EXPECT_EQ(webtest::logicErrorOf([&] { (void)retrier.needRetry(other.reply()); }),
              "Reply is nullptr.");
}

// With no Retry-After, a 429 waits 1000 ms and the wait doubles with each counted retry, capped at
// 15000 ms. The sequence is 1000, 2000, 4000, 8000, then 15000, because 16000 would pass the cap.
TEST_F(RetryDecision, OwnPeriodBacksOffFor429Only) {
    const webNew::Response tooMany = fakeResponse({.status = 429});
    const webNew::Response unavailable = fakeResponse({.status = 503});
    ErrorHandlingRetrier retrier(ErrorHandler::INST, tooMany);
    const ErrorHandlingRetrier other(ErrorHandler::INST, unavailable);
    const std::int64_t expected[] = {1000, 2000, 4000, 8000, 15000, 15000, 15000};
    for (const std::int64_t period : expected) {
        EXPECT_EQ(retrier.retryPeriod(tooMany.reply()), period) << retrier.retriesDone();
        retrier.countRetry();
    }
    // A 503 is not backed off that way: at zero retries it already waits 2000 ms.
    EXPECT_EQ(other.retryPeriod(unavailable.reply()), 2000);

    // Far past the cap the doubling must not overflow.
    net::RequestRetrier many(1000);
    for (int i = 0; i < 100; ++i) {
        many.countRetry();
    }
    // A hundred doublings of 1000 ms would be about 1000 times 2^100, far past any 64-bit count,
    // yet the result is still the 15000 cap.
    EXPECT_EQ(many.retryPeriod(tooMany.reply()), 15000);
}

// A Retry-After of 7 seconds replaces the 429 backoff, giving 7000 ms instead of the 1000 a first
// retry would wait.
TEST_F(RetryDecision, PolicyPeriodWins) {
    const webNew::Response response =
        fakeResponse({.status = 429, .headers = {{"Retry-After", "7"}}});
    const ErrorHandlingRetrier retrier(ErrorHandler::INST, response);
    EXPECT_EQ(retrier.retryPeriod(response.reply()), 7000);
}

} // namespace
