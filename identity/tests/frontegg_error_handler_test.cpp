/*
 * Tests the single FronteggErrorHandler instance as a reply policy. It covers which 200 bodies
 * count as failures, and which HTTP codes end a request and which are retried, up to ten times. It
 * also covers how failure bodies are shown or redacted, and how long to wait before a retry. The
 * wait comes from the x-rate-limit-reset stamp or Retry-After, or is a fixed half second when no
 * HTTP status came. Fake replies carry a status, a body and headers. Stamps are made relative to
 * now, so the bounds allow for elapsed time and whole-second rounding.
 */
#include "common/u_DateTime.h"
#include "identity/frontegg_error_handler.h"
#include "webclient/json_reply.h"
#include "webclient/tests/collecting_log.h"
#include "webclient/tests/fake_reply.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using frontegg::FronteggErrorHandler;
using webtest::FakeReplySpec;
using webtest::fakeResponse;

const FronteggErrorHandler& policy = FronteggErrorHandler::INST;

class FronteggPolicy : public webtest::ReplyTest {
protected:
    // "yyyy-mm-ddThh:mm:ss" of the UTC moment that many seconds from now, shifted into a zone
    // of that offset.
    static std::string stampFromNow(int secs, int offsetSecs = 0) {
        dt::Stamp stamp;
        // The offset is added to the same UTC moment, so the text reads as local time in a zone
        // that many seconds east. The caller appends the matching suffix: stampFromNow(5, 7200) +
        // "+02:00" names now plus five seconds.
        dt::utcNow(stamp).addSecs(secs + offsetSecs);
        char text[32];
        stamp.sprintf(text, sizeof text, 'T');
        return text;
    }
    // Result in milliseconds, for a reply with these headers and status 429 unless another is
    // given.
    static std::int64_t periodFor(std::vector<std::pair<std::string, std::string>> headers,
                                  int status = 429) {
        return policy.retryPeriod(fakeResponse({status, "", std::move(headers)}));
    }
};

// A 200 fails only when its top-level JSON object has an "errors" member, whatever that member
// holds, even [] or null. Arrays, strings, null and an empty body pass, while text that is not
// JSON throws UnreadableReply.
TEST_F(FronteggPolicy, SuccessfulBodyWithErrorsMemberIsAFailure) {
    struct Row {
        std::string body;
        bool failed;
    };
    const Row rows[] = {
        {R"({"errors":[]})", true},
        {R"({"errors":null,"id":"x"})", true},
        {R"({"errors":["Bad request"]})", true},
        {R"({"id":"x"})", false},
        {R"([{"errors":["in an array"]}])", false},
        {R"("errors")", false},
        {"null", false},
        {"", false}, // a 204, or a 200 without body
    };
    for (const Row& row : rows) {
        EXPECT_EQ(policy.containsError(fakeResponse({200, row.body})), row.failed) << row.body;
    }
    for (const std::string body : {"not json", R"({"a":1} // comment)", "{\"errors\":"}) {
        EXPECT_THROW(policy.containsError(fakeResponse({200, body})), json::UnreadableReply)
            << body;
    }
}

TEST_F(FronteggPolicy, RateLimitAndServerFailuresAreRetriedOthersEndTheRequest) {
    // 429 and the whole 500–599 range are retried rather than thrown. Other 4xx codes, and 600,
    // end the request at once.
    for (const int code : {429, 500, 502, 503, 599}) {
        EXPECT_FALSE(policy.needThrowOnHttpError(code)) << code;
    }
    for (const int code : {400, 401, 403, 404, 410, 428, 499, 600}) {
        EXPECT_TRUE(policy.needThrowOnHttpError(code)) << code;
    }
    EXPECT_EQ(policy.maxRetryCount(), 10u);
    EXPECT_TRUE(policy.wantRetry(fakeResponse({503})));
    EXPECT_FALSE(policy.wantRetry(fakeResponse({404})));
}

TEST_F(FronteggPolicy, DetailIsTheBodyByTheRuleForShownReplies) {
    // "Zoë: <not json>" is 16 bytes because ë takes two in UTF-8. A body that is not JSON is shown
    // only as status, kind and size, while JSON is kept with credential members redacted.
    const auto text = fakeResponse({404, "Zoë: <not json>"});
    EXPECT_EQ(policy.extract(text), L"<body not shown: status 404, text, 16 bytes>");
    EXPECT_EQ(policy.extractBadRequest(text), L"<body not shown: status 404, text, 16 bytes>");
    const auto object = fakeResponse({400, R"({"errors":["Zoë"],"refresh_token":"r-1"})"});
    EXPECT_EQ(policy.extract(object), L"{\"errors\":[\"Zoë\"],\"refresh_token\":\"<redacted>\"}");
}

// A future reset gives the milliseconds until then, which lies between 4000 and 5000 for five
// seconds ahead. A past reset gives 0.
TEST_F(FronteggPolicy, WaitUntilTheRateLimitResets) {
    const std::int64_t ahead = periodFor({{"x-rate-limit-reset", stampFromNow(5) + "Z"}});
    EXPECT_GE(ahead, 4000);
    EXPECT_LE(ahead, 5000);
    EXPECT_EQ(periodFor({{"x-rate-limit-reset", stampFromNow(-5) + "Z"}}), 0);
    // With a space between date and time.
    std::string spaced = stampFromNow(5) + " Z";
    // Index 10 is the 'T' between date and time.
    spaced[10] = ' ';
    const std::int64_t plain = periodFor({{"x-rate-limit-reset", spaced}});
    EXPECT_GE(plain, 4000);
    EXPECT_LE(plain, 5000);
    // A stamp without its zone does not read: "Retry-After" decides.
    EXPECT_EQ(periodFor({{"x-rate-limit-reset", stampFromNow(5)}, {"Retry-After", "2"}}), 2000);
}

// Every server-set wait is capped at 60000 ms: a far stamp, a huge Retry-After, or a Retry-After
// read after an unreadable stamp.
TEST_F(FronteggPolicy, ServerSetWaitsLastAtMostAMinute) {
    EXPECT_EQ(periodFor({{"x-rate-limit-reset", "2100-01-01T00:00:00Z"}}), 60000);
    EXPECT_EQ(periodFor({{"x-rate-limit-reset", stampFromNow(3600) + "Z"}}), 60000);
    const std::int64_t near = periodFor({{"x-rate-limit-reset", stampFromNow(30) + "Z"}});
    EXPECT_GE(near, 29000);
    EXPECT_LE(near, 30000);
    EXPECT_EQ(periodFor({{"Retry-After", "1e300"}}), 60000);
    EXPECT_EQ(periodFor({{"x-rate-limit-reset", "soon"}, {"Retry-After", "86400"}}), 60000);
}

TEST_F(FronteggPolicy, RateLimitResetInAnotherZoneIsReadAsTheMomentItNames) {
    // Five seconds ahead, written two hours east of UTC.
    const std::int64_t east = periodFor({{"x-rate-limit-reset", stampFromNow(5, 7200) + "+02:00"}});
    EXPECT_GE(east, 4000);
    EXPECT_LE(east, 5000);
    // Five seconds ago, written in a zone west of UTC.
    EXPECT_EQ(periodFor({{"x-rate-limit-reset", stampFromNow(-5, -18000) + "-0500"}}), 0);
}

// The parse error goes to the logger named "frontegg", so one sharing the collecting sinks is
// registered for the two calls and then dropped. Each call with "soon" logs one line, and without
// Retry-After the wait is 0.
TEST_F(FronteggPolicy, UnreadableResetFallsBackToRetryAfterAndIsLoggedOnTheFronteggLogger) {
    webtest::CollectingLog frontegg;
    auto named = std::make_shared<spdlog::logger>("frontegg", frontegg.logger().sinks().begin(),
                                                  frontegg.logger().sinks().end());
    spdlog::register_logger(named);
    EXPECT_EQ(periodFor({{"x-rate-limit-reset", "soon"}, {"Retry-After", "7"}}), 7000);
    EXPECT_EQ(periodFor({{"x-rate-limit-reset", "soon"}}), 0);
    spdlog::drop("frontegg");
    EXPECT_EQ(frontegg.at(spdlog::level::err),
              (std::vector<std::string>{"Cannot parse Frontegg rate limit reset stamp: soon",
                                        "Cannot parse Frontegg rate limit reset stamp: soon"}));
    EXPECT_EQ(periodFor({{"Retry-After", "3"}}), 3000);
}

// Status 0 with a network error always waits 500 ms, and Retry-After is ignored.
TEST_F(FronteggPolicy, FailureBelowHttpWaitsHalfASecond) {
    FakeReplySpec refused{0};
    refused.error = QNetworkReply::ConnectionRefusedError;
    refused.headers = {{"Retry-After", "9"}};
    EXPECT_EQ(policy.retryPeriod(fakeResponse(refused)), 500);
}

} // namespace
