/*
 * Checks the error policies' status texts, user messages, logging and retry rules, using fake
 * replies. A message is a status text, then a "Code:" line, then an "Info:" line when extraction
 * yields something. Qt network errors that come without a status are told in words alone. extract
 * logs one info line per call on the default logger, which CollectingLog captures, and retryPeriod
 * reads Retry-After and warns on values it cannot parse. The OAuth policies take a string "error"
 * member as the detail, and the long-poll one leaves alone the statuses in longPollErrorsToIngore.
 */
#include "collecting_log.h"
#include "common/str_encoding.h"
#include "fake_reply.h"
#include "logic_error_of.h"
#include "webclient/error_policies.h"
#include "webclient/oauth_error_policies.h"
#include "webclient/service_unreachable.h"

#include <QMetaEnum>
#include <QNetworkReply>
#include <cstdint>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

using webNew::ErrorHandler;
using webtest::FakeReplySpec;
using webtest::fakeResponse;

using ErrorPolicy = webtest::ReplyTest;

// Nested far beyond what recursion over it survives.
std::string nestedArrays(std::size_t levels) {
    // Opening brackets followed by as many closing ones, so 3 gives [[[]]].
    return std::string(levels, '[') + std::string(levels, ']');
}

// The status text of 404, shared by the message rows below.
const std::wstring text404 =
    L"The requested resource was not found. It might have been moved or is temporarily "
    L"unavailable.";

// A reply without an HTTP status carries Qt's error in its place, which is told in words, never
// as a code of the service: every error that can come so, a network proxy's among them.
TEST_F(ErrorPolicy, QtsErrorsWithoutAStatusAreToldInWords) {
    // Reads QNetworkReply::NetworkError through Qt's meta-object, so every key of the enum is
    // checked without listing the keys here.
    const QMetaEnum errors = QNetworkReply::staticMetaObject.enumerator(
        QNetworkReply::staticMetaObject.indexOfEnumerator("NetworkError"));
    // Qt's content, operation and server errors come with the HTTP status they stand for.
    const auto comesWithAStatus = [](int value) {
        // Values in these ranges, and NoError, must have no networkErrorText. Every other value
        // must have one, and its message must not mention its number or "Code".
        return (value > 200 && value < 299) || (value > 300 && value < 399) ||
               (value > 400 && value < 499);
    };
    for (int i = 0; i < errors.keyCount(); ++i) {
        const int value = errors.value(i);
        if (value == QNetworkReply::NoError || comesWithAStatus(value)) {
            EXPECT_FALSE(webNew::networkErrorText(value)) << errors.key(i);
            continue;
        }
        ASSERT_TRUE(webNew::networkErrorText(value)) << errors.key(i);
        const std::wstring message = webNew::buildErrorMessage(value, {});
        EXPECT_EQ(message.find(std::to_wstring(value)), std::wstring::npos) << errors.key(i);
        EXPECT_EQ(message.find(L"Code"), std::wstring::npos) << errors.key(i);
    }
    // 105 over HTTPS, where the proxy answers the tunnel's request; 407 over HTTP.
    const std::string_view login = "the network proxy asks for a user name and password";
    // The proxy's request for credentials gives the same reason whether it arrives as Qt's error
    // or as HTTP 407. buildErrorMessage starts the reason with a capital and ends the line after
    // it.
    EXPECT_EQ(webNew::unreachableReason(QNetworkReply::ProxyAuthenticationRequiredError), login);
    EXPECT_EQ(webNew::unreachableReason(407), login);
    EXPECT_EQ(webNew::networkErrorText(407), login);
    EXPECT_EQ(webNew::buildErrorMessage(407, {}),
              L"The network proxy asks for a user name and password\n");
    EXPECT_EQ(webNew::buildErrorMessage(QNetworkReply::ProxyAuthenticationRequiredError, {}),
              L"The network proxy asks for a user name and password\n");

    // The default logger is swapped for a capturing one so the single line logged by
    // getErrorMessage can be read.
    webtest::CollectingLog capture(true);
    const webNew::Response viaProxy =
        fakeResponse({.status = 0,
                      .error = QNetworkReply::ProxyAuthenticationRequiredError,
                      .errorText = "Proxy requires authentication"});
    EXPECT_EQ(ErrorHandler::INST.getErrorMessage(viaProxy),
              L"The network proxy asks for a user name and password\n");
    ASSERT_EQ(capture.lines().size(), 1u);
    const std::string logged = capture.lines()[0].text;
    // The logged line names the reason in words and never Qt's value 105.
    EXPECT_EQ(logged.find("105"), std::string::npos) << logged;
    EXPECT_NE(logged.find(login), std::string::npos) << logged;
}

// Known statuses such as 524, 419 and 530 map to their own texts. Unknown ones, 2xx and 0
// included, give "Unknown error code". The table holds 47 entries, each a status from 400 to 530
// with a nonempty text.
TEST_F(ErrorPolicy, StatusTexts) {
    EXPECT_EQ(webNew::httpStatusText(524),
              L"The server was unable to process the request in time. This is typically caused "
              L"by a delay in the server's upstream resources. Please try again later.");
    EXPECT_EQ(webNew::httpStatusText(419), L"Your authentication has expired");
    EXPECT_EQ(webNew::httpStatusText(530),
              L"The server couldn't be found. It may be misconfigured or temporarily "
              L"unavailable.");
    for (const int unknown : {0, 3, 200, 418, 420, 599, 600}) {
        EXPECT_EQ(webNew::httpStatusText(unknown), L"Unknown error code") << unknown;
    }
    EXPECT_EQ(webNew::errorMessages.size(), 47u);
    for (const auto& [code, text] : webNew::errorMessages) {
        EXPECT_TRUE(code >= 400 && code <= 530) << code;
        EXPECT_FALSE(text.empty()) << code;
    }
}

// Under the default policy, getErrorMessage and getErrorMessageOnBadRequest give the same message.
// The Info line holds the body only when the whole body parses as JSON, so HTML and empty bodies
// have none.
TEST_F(ErrorPolicy, MessageIsStatusTextCodeAndJsonDetail) {
    struct Row {
        int status;
        std::string body;
        std::wstring message;
    };
    const Row rows[] = {
        {418, "I'm a teapot", L"Unknown error code\nCode: 418\n"},
        {404, R"({"error":"no such user"})",
         text404 + L"\nCode: 404\nInfo: {\"error\":\"no such user\"}\n"},
        {404, "<html><body>Not Found</body></html>", text404 + L"\nCode: 404\n"},
        {404, "", text404 + L"\nCode: 404\n"},
        // A JSON scalar is JSON all the same.
        {500, "\"busy\"",
         L"Something went wrong on the server. Try again later\nCode: 500\nInfo: \"busy\"\n"},
        // Trailing text and comments make the body not JSON.
        {500, R"({"a":1} x)", L"Something went wrong on the server. Try again later\nCode: 500\n"},
        {500, "/*c*/{}", L"Something went wrong on the server. Try again later\nCode: 500\n"},
        {403, "{\"user\":\"J\xC3\xB6rg\"}",
         L"Access denied. You do not have permission to access this resource.\nCode: "
         L"403\nInfo: {\"user\":\"J\u00F6rg\"}\n"},
        // Nesting beyond the limit is not JSON; up to it, it is.
        {404, nestedArrays(200000), text404 + L"\nCode: 404\n"},
        {404, nestedArrays(256),
         text404 + L"\nCode: 404\nInfo: " + str::u2w(nestedArrays(256)) + L"\n"},
    };
    for (const Row& row : rows) {
        // Only the first 60 characters are traced, since the deepest nested body runs to 400000.
        SCOPED_TRACE(row.body.substr(0, 60));
        const webNew::Response response = fakeResponse({.status = row.status, .body = row.body});
        EXPECT_EQ(ErrorHandler::INST.getErrorMessage(response), row.message);
        EXPECT_EQ(ErrorHandler::INST.getErrorMessageOnBadRequest(response), row.message);
    }
}

// A network error is no status: it is told in words, not as "Code: 3".
TEST_F(ErrorPolicy, MessageOfANetworkErrorTellsItInWords) {
    const webNew::Response response = fakeResponse(
        {.status = 0, .error = QNetworkReply::HostNotFoundError, .errorText = "Host not found"});
    // Qt's error text is shown as it is, with no status text and no Code line.
    EXPECT_EQ(ErrorHandler::INST.getErrorMessage(response), L"Host not found\n");
}

// Each extract call logs one info line, so two calls give two lines. A body that is not JSON gives
// an empty detail and is summarised in the log by status, kind and size: "<h1>Bad gateway</h1>" is
// 20 bytes.
TEST_F(ErrorPolicy, ExtractLogsEveryCallOnTheDefaultLoggerByTheShownRule) {
    webtest::CollectingLog capture(true);
    const webNew::Response html = fakeResponse({.status = 502, .body = "<h1>Bad gateway</h1>"});
    EXPECT_EQ(ErrorHandler::INST.extract(html), L"");
    EXPECT_EQ(ErrorHandler::INST.extract(html), L"");
    const auto lines = capture.at(spdlog::level::info);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "HTTP error occured. Server responded with code 502: <body not shown: "
                        "status 502, HTML, 20 bytes>");
}

// A reply without a body, as a network proxy's refusal comes, ends the line at its cause.
TEST_F(ErrorPolicy, ExtractOfAReplyWithoutABodyLogsTheCauseAlone) {
    webtest::CollectingLog capture(true);
    ErrorHandler::INST.extract(fakeResponse({.status = 407}));
    ErrorHandler::INST.extract(fakeResponse({.status = 500}));
    // The 407 line gives the proxy reason instead of the "HTTP error occured" form. The 500 line
    // stops after the code because there is no body to summarise.
    EXPECT_EQ(capture.at(spdlog::level::info),
              (std::vector<std::string>{
                  "The request failed: the network proxy asks for a user name and password",
                  "HTTP error occured. Server responded with code 500"}));
}

// Details of its own, to show which extraction each message uses.
class DetailPolicy : public ErrorHandler {
public:
    std::wstring extract(const webNew::Response&) const override { return L"general"; }
    std::wstring extractBadRequest(const webNew::Response&) const override { return L"bad"; }
};

// getErrorMessage takes its Info line from extract and getErrorMessageOnBadRequest takes it from
// extractBadRequest, each through the overriding class.
TEST_F(ErrorPolicy, MessagesUseTheOverriddenExtraction) {
    const DetailPolicy policy;
    const webNew::Response response = fakeResponse({.status = 400, .body = "x"});
    const std::wstring text400 = webNew::httpStatusText(400);
    EXPECT_EQ(policy.getErrorMessage(response), text400 + L"\nCode: 400\nInfo: general\n");
    EXPECT_EQ(policy.getErrorMessageOnBadRequest(response), text400 + L"\nCode: 400\nInfo: bad\n");
}

TEST_F(ErrorPolicy, RetryPeriodFromRetryAfter) {
    struct Row {
        const char* header; // null: no header
        std::int64_t period;
        bool warns;
    };
    const Row rows[] = {
        {nullptr, 0, false},
        {"30", 30000, false},
        {"1.2", 2000, false},
        {"2.5", 3000, false},
        {"0.001", 1000, false},
        {" 7 ", 7000, false},
        {"0", 1000, true},
        {"-3", 1000, true},
        {"", 1000, true},
        {"Wed, 21 Oct 2015 07:28:00 GMT", 1000, true},
        {"5s", 1000, true},
        {"+5", 1000, true},
        {"inf", 1000, true},
        {"nan", 1000, true},
        // A server-set wait never exceeds a minute.
        {"60", 60000, false},
        {"59.5", 60000, false},
        {"61", 60000, false},
        {"86400", 60000, false},
        {"1e300", 60000, false},
        {"1e400", 1000, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.header ? row.header : "(none)");
        // A fresh capture for each row, so every row's warnings are counted alone.
        webtest::CollectingLog capture(true);
        FakeReplySpec spec{.status = 503};
        if (row.header) {
            spec.headers = {{"Retry-After", row.header}};
        }
        const webNew::Response response = fakeResponse(spec);
        EXPECT_EQ(ErrorHandler::INST.retryPeriod(response), row.period);
        const auto warnings = capture.at(spdlog::level::warn);
        if (row.warns) {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0], std::string("Could not parse Retry-After header (equals to ") +
                                       row.header + ").");
        } else {
            EXPECT_TRUE(warnings.empty());
        }
    }
}

// retryPeriod on a response with no reply throws logic_error rather than returning a period.
TEST_F(ErrorPolicy, RetryPeriodNeedsAReply) {
    const webNew::Response empty;
    EXPECT_EQ(webtest::logicErrorOf([&] { (void)ErrorHandler::INST.retryPeriod(empty); }),
              "Reply is nullptr.");
}

// The default policy wants a retry only for 429 and 500 to 599. 428, 600, 2xx and network errors
// without a status get none.
TEST_F(ErrorPolicy, WantRetryFor429And5xx) {
    struct Row {
        int status;
        QNetworkReply::NetworkError error;
        bool retry;
    };
    const Row rows[] = {
        {429, QNetworkReply::NoError, true},
        {500, QNetworkReply::NoError, true},
        {503, QNetworkReply::NoError, true},
        {599, QNetworkReply::NoError, true},
        {200, QNetworkReply::NoError, false},
        {400, QNetworkReply::NoError, false},
        {428, QNetworkReply::NoError, false},
        {600, QNetworkReply::NoError, false},
        {0, QNetworkReply::TimeoutError, false}, // code 4
        {0, QNetworkReply::UnknownNetworkError, false},
    };
    for (const Row& row : rows) {
        const webNew::Response response = fakeResponse({.status = row.status, .error = row.error});
        EXPECT_EQ(ErrorHandler::INST.wantRetry(response), row.retry) << response.httpCode();
    }
}

// A 200 whose body has an errors member is still not an error, and five retries are allowed. Every
// code tried, 0 and 200 included, needs a throw and is never ignored.
TEST_F(ErrorPolicy, DefaultDecisions) {
    const webNew::Response ok = fakeResponse({.status = 200, .body = R"({"errors":[1]})"});
    EXPECT_FALSE(ErrorHandler::INST.containsError(ok));
    EXPECT_EQ(ErrorHandler::INST.maxRetryCount(), 5u);
    for (const int code : {0, 3, 200, 400, 401, 404, 429, 500}) {
        EXPECT_TRUE(ErrorHandler::INST.needThrowOnHttpError(code)) << code;
        EXPECT_FALSE(ErrorHandler::INST.wantIgnoreHttpCode(code)) << code;
    }
}

// The ignored long-poll statuses are 0, 502, 504, 522 and 524, and each call returns the same set
// object.
TEST_F(ErrorPolicy, LongPollStatuses) {
    EXPECT_EQ(webNew::longPollErrorsToIngore(), (std::set<int>{0, 502, 504, 522, 524}));
    EXPECT_EQ(&webNew::longPollErrorsToIngore(), &webNew::longPollErrorsToIngore());
}

// The detail is the "error" member when it is a string, even an empty one. Otherwise, for a
// number, null, another object or an array, it is the whole body. A body that does not parse,
// too-deep nesting included, gives an empty detail and one warning.
TEST_F(ErrorPolicy, OAuthDetailIsTheErrorMemberWhenItIsAString) {
    struct Row {
        std::string body;
        std::wstring detail;
        bool parseWarning;
    };
    const Row rows[] = {
        {R"({"error":"invalid_grant","error_description":"x"})", L"invalid_grant", false},
        {"{\"error\":\"caf\xC3\xA9\"}", L"caf\u00E9", false},
        {R"({"error":""})", L"", false},
        {R"({"error":42})", LR"({"error":42})", false},
        {R"({"error":null})", LR"({"error":null})", false},
        {R"({"message":"x"})", LR"({"message":"x"})", false},
        {R"(["error"])", LR"(["error"])", false},
        {"Service Unavailable", L"", true},
        {"", L"", true},
        {nestedArrays(200000), L"", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body.substr(0, 60));
        webtest::CollectingLog capture(true);
        const webNew::Response response = fakeResponse({.status = 401, .body = row.body});
        EXPECT_EQ(OAuthErrorHandler::INST.extract(response), row.detail);
        const auto warnings = capture.at(spdlog::level::warn);
        if (row.parseWarning) {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_TRUE(
                warnings[0].starts_with("[OAuthErrorHandler] Failed to parse response as JSON: "))
                << warnings[0];
            // The prefix is 54 characters long, so a size above 55 means at least two characters
            // of the parser's message follow it.
            EXPECT_GT(warnings[0].size(), 55u); // the parser's message follows
            // The base extraction still runs and logs its line.
            EXPECT_EQ(capture.at(spdlog::level::info).size(), 1u);
        } else {
            EXPECT_TRUE(warnings.empty());
        }
    }
}

// Both OAuth policies put the "error" string in the Info line instead of the whole JSON body.
TEST_F(ErrorPolicy, OAuthMessageCarriesTheShortDetail) {
    const webNew::Response response =
        fakeResponse({.status = 404, .body = R"({"error":"ticket unknown"})"});
    EXPECT_EQ(OAuthErrorHandler::INST.getErrorMessage(response),
              text404 + L"\nCode: 404\nInfo: ticket unknown\n");
    EXPECT_EQ(OAuthLongPollingErrorHandler::INST.getErrorMessage(response),
              text404 + L"\nCode: 404\nInfo: ticket unknown\n");
}

// For 504 the long-poll policy gives the status text and code with no Info line and logs nothing,
// whatever the body. A 503 is read as usual and its "error" string is shown.
TEST_F(ErrorPolicy, LongPollPolicyNeitherReadsNorLogsNotReadyAnswers) {
    for (const char* body : {R"({"error":"pending"})", "<html>gateway</html>"}) {
        webtest::CollectingLog capture(true);
        const webNew::Response notReady = fakeResponse({.status = 504, .body = body});
        EXPECT_EQ(OAuthLongPollingErrorHandler::INST.getErrorMessage(notReady),
                  webNew::httpStatusText(504) + L"\nCode: 504\n")
            << body;
        EXPECT_TRUE(capture.lines().empty()) << body;
    }
    webtest::CollectingLog capture(true);
    const webNew::Response failed = fakeResponse({.status = 503, .body = R"({"error":"down"})"});
    EXPECT_EQ(OAuthLongPollingErrorHandler::INST.getErrorMessage(failed),
              webNew::httpStatusText(503) + L"\nCode: 503\nInfo: down\n");
}

// The long-poll policy declines a retry for 0, 502, 504, 522, 524 and 404 but retries 429 and the
// other 5xx, 523 included. The plain OAuth policy retries 429 and every status from 500 to 599.
TEST_F(ErrorPolicy, LongPollPolicyLeavesNotReadyAnswersToLongPolling) {
    struct Row {
        int status;
        QNetworkReply::NetworkError error;
        bool retry;
    };
    const Row rows[] = {
        {0, QNetworkReply::NoError, false},   {502, QNetworkReply::NoError, false},
        {504, QNetworkReply::NoError, false}, {522, QNetworkReply::NoError, false},
        {524, QNetworkReply::NoError, false}, {503, QNetworkReply::NoError, true},
        {500, QNetworkReply::NoError, true},  {429, QNetworkReply::NoError, true},
        {404, QNetworkReply::NoError, false}, {523, QNetworkReply::NoError, true},
    };
    for (const Row& row : rows) {
        const webNew::Response response = fakeResponse({.status = row.status, .error = row.error});
        EXPECT_EQ(OAuthLongPollingErrorHandler::INST.wantRetry(response), row.retry) << row.status;
        EXPECT_EQ(OAuthErrorHandler::INST.wantRetry(response),
                  row.status == 429 || (row.status >= 500 && row.status <= 599))
            << row.status;
    }
}

} // namespace
