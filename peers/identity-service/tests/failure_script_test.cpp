/*
 * Tests parsing of failure scripts, a JSON object mapping whole paths to one rule or a list of
 * rules, and the order in which FailureScript::take hands rules out per path. Rules with calls
 * serve that many requests and give way to the next; a rule without calls keeps answering; after
 * the list comes the usual answer. Malformed scripts must be refused with a message that names the
 * path and the key.
 */
#include "peers/identity-service/failure_script.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace idsvc {
namespace {

using namespace std::chrono_literals;

// What take() gave for each call: "usual", "hang", "<status>", "+<delay>ms" or both.
std::string describe(const std::optional<FailureRule>& rule) {
    // No rule means the usual answer; hang is reported alone, whatever else the rule sets.
    if (!rule) {
        return "usual";
    }
    if (rule->hang) {
        return "hang";
    }
    std::string text;
    if (rule->delay.count() > 0) {
        text += "+" + std::to_string(rule->delay.count()) + "ms";
    }
    if (rule->status) {
        text += (text.empty() ? "" : " ") + std::to_string(*rule->status);
    }
    return text;
}

// On a parse error the failure is recorded and an empty script is built, so the test runs on with
// every take usual.
FailureScript scriptOf(const std::string& json) {
    auto rules = parseFailureScript(json);
    EXPECT_TRUE(rules.has_value()) << rules.error();
    return FailureScript(rules.value_or(decltype(rules)::value_type{}));
}

// /a: 503 twice, then 429 after 20 ms once, then usual. /b: a 5 ms delay once, then its last rule,
// which has no calls, for every later call.
TEST(FailureScript, RulesWithCallsGiveWayToTheNextOneAndThenToTheUsualAnswer) {
    FailureScript script = scriptOf(R"({"/a": [{"status": 503, "calls": 2},
                                               {"delayMs": 20, "status": 429, "calls": 1}],
                                        "/b": [{"delayMs": 5, "calls": 1}, {"hang": true}]})");
    std::vector<std::string> a;
    std::vector<std::string> b;
    for (int call = 0; call < 4; ++call) {
        a.push_back(describe(script.take("/a")));
        b.push_back(describe(script.take("/b")));
    }
    EXPECT_EQ(a, (std::vector<std::string>{"503", "503", "+20ms 429", "usual"}));
    EXPECT_EQ(b, (std::vector<std::string>{"+5ms", "hang", "hang", "hang"}));
    EXPECT_EQ(describe(script.take("/c")), "usual");
    EXPECT_EQ(describe(script.take("/a?x=1")), "usual"); // paths are matched whole
}

// A text body is kept as it is, an object body is sent as compact JSON, a status alone gets the
// default errors body and a delay alone has no body.
TEST(FailureScript, BodiesAreSentAsGiven) {
    const auto rules = parseFailureScript(
        R"({"/s": {"status": 500, "body": "plain text"}, "/o": {"status": 403, "body": {"e": 1}},
            "/d": {"status": 409}, "/w": {"delayMs": 1}})");
    ASSERT_TRUE(rules) << rules.error();
    EXPECT_EQ(rules->at("/s").front().body, "plain text");
    EXPECT_EQ(rules->at("/o").front().body, R"({"e":1})");
    EXPECT_EQ(rules->at("/d").front().body, R"({"errors":["scripted failure"]})");
    EXPECT_EQ(rules->at("/w").front().body, "");
    EXPECT_EQ(rules->at("/w").front().delay, 1ms);
}

// Headers keep the order they were given in; an array, or a value that is not a text, is refused.
TEST(FailureScript, HeadersGoWithTheReply) {
    const auto rules = parseFailureScript(
        R"({"/r": {"status": 429, "headers": {"Retry-After": "1e300",
                                               "x-rate-limit-reset": "2100-01-01T00:00:00Z"}}})");
    ASSERT_TRUE(rules) << rules.error();
    EXPECT_EQ(rules->at("/r").front().headers,
              (std::vector<std::pair<std::string, std::string>>{
                  {"Retry-After", "1e300"}, {"x-rate-limit-reset", "2100-01-01T00:00:00Z"}}));
    for (const char* wrong : {R"({"/r": {"status": 429, "headers": ["Retry-After"]}})",
                              R"({"/r": {"status": 429, "headers": {"Retry-After": 5}}})"}) {
        EXPECT_EQ(parseFailureScript(wrong).error(), "/r: \"headers\" must be an object of texts");
    }
}

// A trickle without status slows the usual answer: take returns a rule with no status. With a
// status it goes with the scripted reply.
TEST(FailureScript, TrickleGoesWithTheScriptedOrTheUsualAnswer) {
    FailureScript script = scriptOf(R"({"/a": [{"trickleMs": 500, "calls": 1},
                                              {"status": 404, "trickleMs": 20}]})");
    const std::optional<FailureRule> usual = script.take("/a");
    ASSERT_TRUE(usual);
    EXPECT_EQ(usual->trickle, 500ms);
    EXPECT_FALSE(usual->status);
    const std::optional<FailureRule> scripted = script.take("/a");
    ASSERT_TRUE(scripted);
    EXPECT_EQ(scripted->trickle, 20ms);
    EXPECT_EQ(scripted->status, 404);
}

// repeatBytes and endless stay off unless given, and both need a status.
TEST(FailureScript, BodiesRepeatedGoWithTheirStatus) {
    const auto rules = parseFailureScript(
        R"({"/r": {"status": 401, "body": "ab", "repeatBytes": 5}, "/e": {"status": 200,
            "endless": true}, "/p": {"status": 200}})");
    ASSERT_TRUE(rules) << rules.error();
    EXPECT_EQ(rules->at("/r").front().repeatBytes, 5u);
    EXPECT_FALSE(rules->at("/r").front().endless);
    EXPECT_TRUE(rules->at("/e").front().endless);
    EXPECT_EQ(rules->at("/p").front().repeatBytes, 0u);
    EXPECT_FALSE(rules->at("/p").front().endless);
}

// Each malformed script must be refused with exactly this message; the rule {"calls": 3} sets no
// action and is refused.
TEST(FailureScript, MistakesAreNamed) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[]", "a script must be a JSON object of paths"},
        {"{", "a script must be a JSON object of paths"},
        {R"({"token": {"status": 500}})", "\"token\": a path starts with /"},
        {R"({"/a": 500})", "/a: a rule must be an object"},
        {R"({"/a": {"status": 500, "times": 2}})", "/a: unknown rule key \"times\""},
        {R"({"/a": {"status": 99}})", "/a: \"status\" must be an HTTP status code"},
        {R"({"/a": {"status": "500"}})", "/a: \"status\" must be an HTTP status code"},
        {R"({"/a": {"delayMs": -5}})", "/a: \"delayMs\" must be a number of milliseconds"},
        {R"({"/a": {"hang": 1}})", "/a: \"hang\" must be true or false"},
        {R"({"/a": {"status": 500, "calls": 0}})", "/a: \"calls\" must be a positive number"},
        {R"({"/a": [{"status": 500}, {"calls": 3}]})",
         "/a: a rule needs \"status\", \"delayMs\", \"trickleMs\" or \"hang\""},
        {R"({"/a": {"trickleMs": 0}})",
         "/a: \"trickleMs\" must be a positive number of milliseconds"},
        {R"({"/a": {"trickleMs": "slow"}})",
         "/a: \"trickleMs\" must be a positive number of milliseconds"},
        {R"({"/a": {"status": 200, "repeatBytes": 0}})",
         "/a: \"repeatBytes\" must be a positive number, with \"status\""},
        {R"({"/a": {"delayMs": 5, "repeatBytes": 10}})",
         "/a: \"repeatBytes\" must be a positive number, with \"status\""},
        {R"({"/a": {"status": 200, "endless": 1}})",
         "/a: \"endless\" must be true or false, with \"status\""},
    };
    // A script that parses would fail the assertion and stop the test at that case.
    for (const auto& [json, error] : cases) {
        const auto rules = parseFailureScript(json);
        ASSERT_FALSE(rules) << json;
        EXPECT_EQ(rules.error(), error) << json;
    }
    // An unreadable file is reported with its path.
    EXPECT_EQ(readFailureScript("/nonexistent/script.json").error(),
              "cannot read /nonexistent/script.json");
}

} // namespace
} // namespace idsvc
