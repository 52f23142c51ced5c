#pragma once
// Scripted failures: for a path (without query) a list of rules taken in order. A rule answers
// with a status code, waits before answering (then answers as scripted or as usual), trickles
// its answer a byte at a time, or hangs (never answers); with "calls" it covers that many calls
// and then gives way to the next rule, without it covers every call from then on. Paths without
// rules are answered as usual.
//
// The JSON form maps paths to a rule object or an array of them:
//   {"/identity/resources/tenants/api-tokens/v2": {"status": 403},
//    "/token/ticket-1": [{"delayMs": 200, "calls": 2}, {"hang": true}],
//    "/identity/resources/auth/v1/api-token": {"trickleMs": 500}}
// A rule may also give the reply "body" (any JSON value; a string is sent as it is) and
// "headers" (an object of texts), such as {"Retry-After": "1e300"}; with "repeatBytes" its body
// is sent over and over up to that many bytes, with "endless": true without end.

#include <chrono>
#include <cstddef>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace idsvc {

struct FailureRule {
    std::optional<int> status;
    std::string body;                                         // sent with status
    std::vector<std::pair<std::string, std::string>> headers; // sent with status
    std::chrono::milliseconds delay{0};
    std::chrono::milliseconds trickle{0}; // between two bytes of the body; 0: sent at once
    bool hang = false;
    std::size_t repeatBytes = 0;      // sent with status: the body repeated up to this many bytes
    bool endless = false;             // sent with status: the body repeated without end
    std::optional<std::size_t> calls; // nothing: every call
};

class FailureScript {
public:
    FailureScript() = default;
    explicit FailureScript(std::map<std::string, std::vector<FailureRule>> rules)
        : rules_(std::move(rules)) {}

    // The rule for this call of the path, counting the call; nothing when the path is answered
    // as usual. Safe from several threads.
    std::optional<FailureRule> take(const std::string& path);

private:
    std::mutex mutex_;
    std::map<std::string, std::vector<FailureRule>> rules_;
    std::map<std::string, std::size_t> calls_;
};

// The rules of a script in the JSON form, or what is wrong with it.
std::expected<std::map<std::string, std::vector<FailureRule>>, std::string>
parseFailureScript(std::string_view json);
std::expected<std::map<std::string, std::vector<FailureRule>>, std::string>
readFailureScript(const std::string& file);

} // namespace idsvc
