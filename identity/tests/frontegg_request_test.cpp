/*
 * Tests prepareRequest and performRequestWithOutcome against a scripted loopback identity service.
 * It covers the request's headers, timeout, format and error handler, and how failing statuses
 * return an error holding the code and body. It also covers which replies count as failures,
 * trace-id logging and certificate checking. Finally it checks how many times a RequestExecutor
 * retries and how long it waits, with its wait function replaced. script(path, steps) queues
 * answers per path, answered in order, while requests() and count(path) report what the service
 * received.
 */
#include "common/wexception.h"
#include "identity/frontegg_error_handler.h"
#include "identity/frontegg_request.h"
#include "identity/tests/identity_service_fixture.h"
#include "webclient/json_reply.h"
#include "webclient/request_executor.h"

#include <QNetworkReply>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using idtest::IdentityService;
using net::RequestMethod;
using webtest::Step;

class IdentityRequest : public IdentityService {
protected:
    // Builds the address through resourceUrl, so it follows the host the fixture set up, a
    // loopback one as the debug log check shows.
    std::string url(const std::string& path) { return frontegg::resourceUrl(path); }
};

// A token adds a Bearer header, and with none the auth type is None and no authorization header is
// sent. The timeout is 120000 ms, and content-type goes only with the POST body.
TEST_F(IdentityRequest, PreparedRequestCarriesJsonBearerPolicyAndTimeout) {
    script("users/v2", {Step::answer(200, R"({"id":"u"})")});
    webNew::Request request = frontegg::prepareRequest(url("users/v2"), "token-1");
    EXPECT_EQ(request.request().transferTimeout(), 120000);
    EXPECT_EQ(request.format(), webNew::ReqFormat::Json);
    EXPECT_EQ(&request.getErrorHandler(), &frontegg::FronteggErrorHandler::INST);
    ASSERT_TRUE(frontegg::performRequestWithOutcome(request, RequestMethod::Post, R"({"a":1})"));

    webNew::Request anonymous = frontegg::prepareRequest(url("users/v2"));
    EXPECT_EQ(anonymous.getAuthType(), webNew::AuthType::None);
    ASSERT_TRUE(frontegg::performRequestWithOutcome(anonymous, RequestMethod::Get, ""));

    const auto received = requests();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].target, "/identity/resources/users/v2");
    EXPECT_EQ(received[0].headers.at("authorization"), "Bearer token-1");
    EXPECT_EQ(received[0].headers.at("accept"), "application/json");
    EXPECT_EQ(received[0].headers.at("content-type"), "application/json");
    EXPECT_EQ(received[0].body, R"({"a":1})");
    EXPECT_EQ(received[1].method, "GET");
    EXPECT_FALSE(received[1].headers.contains("authorization"));
    EXPECT_FALSE(received[1].headers.contains("content-type"));
    EXPECT_EQ(received[1].headers.at("accept"), "application/json");

    // The executor's request lines reach the default logger; its reply bodies do not.
    const auto debug = log.at(spdlog::level::debug);
    EXPECT_TRUE(std::any_of(debug.begin(), debug.end(), [](const std::string& line) {
        return line.starts_with("Making request to https://127.0.0.1:");
    }));
    // Nothing at trace level means reply bodies are not logged.
    EXPECT_TRUE(log.at(spdlog::level::trace).empty());
}

// Each failing code is answered once, with no retry, and comes back as an error holding status and
// body. It is also logged at error level with the method, URL, code, body and a time in ms.
TEST_F(IdentityRequest, FailedStatusesComeBackAtOnceWithStatusAndBody) {
    for (const int status : {400, 401, 403, 404, 410}) {
        const std::string path = "fail/" + std::to_string(status);
        const std::string body = R"({"errors":["no )" + std::to_string(status) + R"("]})";
        script(path, {Step::answer(status, body)});
        webNew::Request request = frontegg::prepareRequest(url(path), "t");
        const auto outcome = frontegg::performRequestWithOutcome(request, RequestMethod::Get, "");
        ASSERT_FALSE(outcome) << status;
        EXPECT_EQ(outcome.error().httpCode, status);
        EXPECT_EQ(outcome.error().body, body);
        EXPECT_EQ(count(path), 1u) << status;
    }
    const auto errors = log.at(spdlog::level::err);
    const std::string expected = "Request Get " + url("fail/404") +
                                 " failed with code 404. Response body: {\"errors\":[\"no 404\"]}, "
                                 "execution time: ";
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const std::string& line) {
        return line.starts_with(expected) && line.ends_with("ms");
    })) << expected;
}

// A 200 whose body has an "errors" member fails, with httpCode 200 and the body kept.
TEST_F(IdentityRequest, SuccessWithErrorsMemberIsAFailureAndAnEmptyBodyASuccess) {
    script("errors", {Step::answer(200, R"({"errors":[]})")});
    webNew::Request request = frontegg::prepareRequest(url("errors"));
    const auto outcome = frontegg::performRequestWithOutcome(request, RequestMethod::Post, "{}");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().httpCode, 200);
    EXPECT_EQ(outcome.error().body, R"({"errors":[]})");

    // Calls that read nothing from the reply succeed on a 204 or an empty 200.
    script("empty", {Step::answer(200, ""), Step::answer(204)});
    // The two queued answers are used in order: an empty 200, then a 204.
    for (const int status : {200, 204}) {
        webNew::Request empty = frontegg::prepareRequest(url("empty"));
        const auto done = frontegg::performRequestWithOutcome(empty, RequestMethod::Put, "{}");
        ASSERT_TRUE(done) << status;
        EXPECT_EQ(done->httpCode(), status);
        EXPECT_TRUE(done->data().empty());
    }

    // HTML in a 200 throws UnreadableReply instead of returning an outcome.
    script("html", {Step::answer(200, "<html></html>")});
    webNew::Request html = frontegg::prepareRequest(url("html"));
    EXPECT_THROW(frontegg::performRequestWithOutcome(html, RequestMethod::Get, ""),
                 json::UnreadableReply);
}

// Only the failing reply's trace id is logged at info. The successful one's does not appear at
// all.
TEST_F(IdentityRequest, TraceIdOfFailedRepliesIsLogged) {
    script("traced", {Step::answer(404, "{}", {{"frontegg-trace-id", "trace-7"}})});
    script("fine", {Step::answer(200, "{}", {{"frontegg-trace-id", "trace-8"}})});
    webNew::Request failing = frontegg::prepareRequest(url("traced"));
    EXPECT_FALSE(frontegg::performRequestWithOutcome(failing, RequestMethod::Get, ""));
    webNew::Request fine = frontegg::prepareRequest(url("fine"));
    EXPECT_TRUE(frontegg::performRequestWithOutcome(fine, RequestMethod::Get, ""));
    const auto info = log.at(spdlog::level::info);
    EXPECT_EQ(std::count(info.begin(), info.end(), "[header] 'frontegg-trace-id' - 'trace-7'"), 1);
    EXPECT_EQ(
        std::count_if(info.begin(), info.end(),
                      [](const std::string& line) { return line.find("trace-8") != line.npos; }),
        0);
}

// Without cacert.pem no authority trusts the test server. The handshake failure is reported as the
// QNetworkReply code, and the service never receives the request.
TEST_F(IdentityRequest, CertificateVerificationStaysOn) {
    // No authority in the program folder trusts the server.
    std::filesystem::remove(programFolder.pathOf("cacert.pem"));
    script("users/v2", {Step::answer(200, "{}")});
    webNew::Request request = frontegg::prepareRequest(url("users/v2"));
    const auto outcome = frontegg::performRequestWithOutcome(request, RequestMethod::Get, "");
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().httpCode, QNetworkReply::SslHandshakeFailedError);
    EXPECT_EQ(count("users/v2"), 0u);
}

// Retries through an executor that does not sleep between attempts.
class IdentityRetries : public IdentityRequest {
protected:
    // performRequest returns the reply on success and throws EHttp for a status that ends the
    // request, so either way the final status comes back.
    int statusOf(const std::string& path) {
        webNew::Request request = frontegg::prepareRequest(url(path));
        try {
            return executor.performRequest(request, RequestMethod::Get, "").httpCode();
        } catch (const EHttp& e) {
            return e.status();
        }
    }
    // The wait function ignores its duration, so retries run without sleeping.
    webNew::RequestExecutor executor{[](std::chrono::milliseconds) {}};
};

// One first try plus ten retries makes 11 requests. "recovers" stops at its third answer, and 404
// is sent once.
TEST_F(IdentityRetries, RateLimitAndServerFailuresAreRetriedTenTimes) {
    script("limited", {Step::answer(429, "{}")});
    script("down", {Step::answer(503, "{}")});
    script("recovers", {Step::answer(429, "{}"), Step::answer(500, "{}"), Step::answer(200, "{}")});
    script("missing", {Step::answer(404, "{}")});
    EXPECT_EQ(statusOf("limited"), 429);
    EXPECT_EQ(count("limited"), 11u);
    EXPECT_EQ(statusOf("down"), 503);
    EXPECT_EQ(count("down"), 11u);
    EXPECT_EQ(statusOf("recovers"), 200);
    EXPECT_EQ(count("recovers"), 3u);
    EXPECT_EQ(statusOf("missing"), 404);
    EXPECT_EQ(count("missing"), 1u);
}

// An executor that records its waits between attempts instead of sleeping.
class IdentityWaits : public IdentityRequest {
protected:
    std::vector<std::chrono::milliseconds> waits;
    webNew::RequestExecutor executor{
        [this](std::chrono::milliseconds wait) { waits.push_back(wait); }};
};

// Both waits are 60000 ms: the far-ahead reset and the huge Retry-After are each capped at a
// minute before the 200 arrives.
TEST_F(IdentityWaits, RateLimitResetFarAheadWaitsAMinute) {
    script("limited", {Step::answer(429, "{}", {{"x-rate-limit-reset", "2100-01-01T00:00:00Z"}}),
                       Step::answer(503, "{}", {{"Retry-After", "1e300"}}),
                       Step::answer(200, R"({"id":"u"})")});
    webNew::Request request = frontegg::prepareRequest(url("limited"));
    EXPECT_EQ(executor.performRequest(request, RequestMethod::Get, "").data(), R"({"id":"u"})");
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{60000ms, 60000ms}));
}

} // namespace
