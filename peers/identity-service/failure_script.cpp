/*
 * Turns a JSON failure script into rule lists keyed by path, and hands those rules out one call at
 * a time. readFailureScript reads the file and passes its text to parseFailureScript, which calls
 * parseRule for each rule. The first error stops the parse, and its message carries the path and,
 * from readFailureScript, the file name. FailureScript::take keeps a per-path call count under its
 * mutex and walks that path's rules to find the one covering the current call.
 */
#include "peers/identity-service/failure_script.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace idsvc {

namespace {

using Rules = std::map<std::string, std::vector<FailureRule>>;

// The "headers" of a rule: an object whose values are texts.
std::expected<std::vector<std::pair<std::string, std::string>>, std::string>
parseHeaders(const std::string& path, const nlohmann::json& object) {
    if (!object.is_object()) {
        return std::unexpected(path + ": \"headers\" must be an object of texts");
    }
    std::vector<std::pair<std::string, std::string>> headers;
    for (const auto& [name, value] : object.items()) {
        if (!value.is_string()) {
            return std::unexpected(path + ": \"headers\" must be an object of texts");
        }
        // nlohmann::json keeps object members sorted by key, so the headers come out in key order,
        // not in the order the script wrote them.
        headers.emplace_back(name, value.get<std::string>());
    }
    return headers;
}

// "trickleMs": the time between two bytes of the answer's body; 0 when not given.
std::expected<std::chrono::milliseconds, std::string> readTrickle(const std::string& path,
                                                                  const nlohmann::json& object) {
    const auto trickle = object.find("trickleMs");
    if (trickle == object.end()) {
        return std::chrono::milliseconds(0);
    }
    // A negative or fractional value is not an unsigned number and is refused. Unlike delayMs,
    // zero is refused too, because 0 already means "sent at once".
    if (!trickle->is_number_unsigned() || *trickle == 0) {
        return std::unexpected(path + ": \"trickleMs\" must be a positive number of milliseconds");
    }
    return std::chrono::milliseconds(trickle->get<long long>());
}

std::expected<FailureRule, std::string> parseRule(const std::string& path,
                                                  const nlohmann::json& object) {
    // Any other key rejects the whole rule, so a misspelt key such as "delay" is reported instead
    // of being silently ignored.
    static const std::set<std::string> known = {"status",    "body",        "delayMs",
                                                "hang",      "calls",       "headers",
                                                "trickleMs", "repeatBytes", "endless"};
    if (!object.is_object()) {
        return std::unexpected(path + ": a rule must be an object");
    }
    for (const auto& [key, value] : object.items()) {
        if (!known.contains(key)) {
            return std::unexpected(path + ": unknown rule key \"" + key + "\"");
        }
    }
    FailureRule rule;
    if (const auto status = object.find("status"); status != object.end()) {
        // Integers from 100 to 599 inclusive pass; 99, 600 and 404.5 are refused.
        if (!status->is_number_integer() || *status < 100 || *status > 599) {
            return std::unexpected(path + ": \"status\" must be an HTTP status code");
        }
        rule.status = status->get<int>();
    }
    if (const auto body = object.find("body"); body != object.end()) {
        // A string body is used as it is; any other JSON value is serialised, so {"a": 1} is sent
        // as the text {"a":1}.
        rule.body = body->is_string() ? body->get<std::string>() : body->dump();
    } else if (rule.status) {
        rule.body = nlohmann::json{{"errors", {"scripted failure"}}}.dump();
    }
    if (const auto headers = object.find("headers"); headers != object.end()) {
        auto parsed = parseHeaders(path, *headers);
        if (!parsed) {
            return std::unexpected(parsed.error());
        }
        rule.headers = std::move(*parsed);
    }
    if (const auto delay = object.find("delayMs"); delay != object.end()) {
        // Unlike trickleMs, 0 is accepted here, and it then counts as no delay in the final check.
        if (!delay->is_number_unsigned()) {
            return std::unexpected(path + ": \"delayMs\" must be a number of milliseconds");
        }
        rule.delay = std::chrono::milliseconds(delay->get<long long>());
    }
    if (auto trickle = readTrickle(path, object); !trickle) {
        return std::unexpected(trickle.error());
    } else {
        rule.trickle = *trickle;
    }
    if (const auto hang = object.find("hang"); hang != object.end()) {
        if (!hang->is_boolean()) {
            return std::unexpected(path + ": \"hang\" must be true or false");
        }
        rule.hang = hang->get<bool>();
    }
    if (const auto repeat = object.find("repeatBytes"); repeat != object.end()) {
        // Status is parsed above, and this check depends on that order: moved earlier, rule.status
        // would still be empty and every repeatBytes would be refused.
        if (!repeat->is_number_unsigned() || *repeat == 0 || !rule.status) {
            return std::unexpected(path + ": \"repeatBytes\" must be a positive number, with "
                                          "\"status\"");
        }
        rule.repeatBytes = repeat->get<std::size_t>();
    }
    if (const auto endless = object.find("endless"); endless != object.end()) {
        // Like repeatBytes, this relies on status having been parsed already.
        if (!endless->is_boolean() || !rule.status) {
            return std::unexpected(path + ": \"endless\" must be true or false, with \"status\"");
        }
        rule.endless = endless->get<bool>();
    }
    if (const auto calls = object.find("calls"); calls != object.end()) {
        if (!calls->is_number_unsigned() || *calls == 0) {
            return std::unexpected(path + ": \"calls\" must be a positive number");
        }
        rule.calls = calls->get<std::size_t>();
    }
    // Headers, body or calls alone do nothing, so a rule needs at least one effect; {"delayMs": 0}
    // is refused here.
    if (!rule.status && !rule.hang && rule.delay.count() == 0 && rule.trickle.count() == 0) {
        return std::unexpected(path +
                               ": a rule needs \"status\", \"delayMs\", \"trickleMs\" or \"hang\"");
    }
    return rule;
}

} // namespace

std::optional<FailureRule> FailureScript::take(const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto found = rules_.find(path);
    if (found == rules_.end()) {
        return std::nullopt;
    }
    // The index is taken before the increment, and counting starts only for paths that have rules.
    std::size_t call = calls_[path]++;
    // Each counted rule consumes its share of the index. With [{"delayMs": 200, "calls": 2},
    // {"hang": true}], calls 0 and 1 get the delay and call 2 (2 - 2 = 0) hangs, as does every
    // later call. A rule without calls catches every remaining call, so rules after it are never
    // reached.
    for (const FailureRule& rule : found->second) {
        if (!rule.calls) {
            return rule;
        }
        if (call < *rule.calls) {
            return rule;
        }
        call -= *rule.calls;
    }
    // Reached only when every rule has a count and all are used up, for example call 2 of
    // [{"calls": 2}]; from then on the path is answered as usual.
    return std::nullopt;
}

std::expected<Rules, std::string> parseFailureScript(std::string_view json) {
    // With exceptions off, a syntax error gives a discarded value instead of throwing.
    const nlohmann::json script = nlohmann::json::parse(json, nullptr, false);
    if (script.is_discarded() || !script.is_object()) {
        return std::unexpected("a script must be a JSON object of paths");
    }
    Rules rules;
    for (const auto& [path, value] : script.items()) {
        if (!path.starts_with('/')) {
            return std::unexpected("\"" + path + "\": a path starts with /");
        }
        // A lone rule object is treated as a list of one. An empty array adds no entry for the
        // path, so that path is answered as usual.
        const nlohmann::json list = value.is_array() ? value : nlohmann::json::array({value});
        for (const nlohmann::json& object : list) {
            auto rule = parseRule(path, object);
            if (!rule) {
                return std::unexpected(rule.error());
            }
            rules[path].push_back(std::move(*rule));
        }
    }
    return rules;
}

std::expected<Rules, std::string> readFailureScript(const std::string& file) {
    // Reading in binary keeps the bytes exactly as they are in the file.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::unexpected("cannot read " + file);
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto rules = parseFailureScript(text.str());
    if (!rules) {
        // The path is already part of the message, so errors read as "file: /path: reason".
        return std::unexpected(file + ": " + rules.error());
    }
    return rules;
}

} // namespace idsvc
