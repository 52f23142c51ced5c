#include "identity/frontegg_reply_body.h"

#include "identity/frontegg_json_keys.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace frontegg {

namespace {

constexpr std::string_view REDACTED = "<redacted>";

// Replaces the secrets in place; true when there was one.
bool redact(nlohmann::json& value) {
    bool found = false;
    if (value.is_object()) {
        for (auto& [key, member] : value.items()) {
            if (key == jsonkeys::accessToken || key == jsonkeys::refreshToken ||
                key == jsonkeys::secret) {
                member = REDACTED;
                found = true;
            } else {
                found |= redact(member);
            }
        }
    } else if (value.is_array()) {
        for (nlohmann::json& element : value) {
            found |= redact(element);
        }
    }
    return found;
}

} // namespace

std::vector<std::string> errorTexts(std::string_view body) {
    const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
    if (reply.is_discarded() || !reply.is_object()) {
        return {};
    }
    const auto errors = reply.find(jsonkeys::errors);
    if (errors == reply.end() || !errors->is_array()) {
        return {};
    }
    std::vector<std::string> texts;
    for (const nlohmann::json& error : *errors) {
        texts.push_back(error.is_string() ? error.get<std::string>() : error.dump());
    }
    return texts;
}

const std::string& requiredBody(const webNew::Response& response, std::string_view call) {
    if (response.data().empty()) {
        throw std::runtime_error(
            fmt::format("The identity service answered {} with status {} and no body.", call,
                        response.httpCode()));
    }
    return response.data();
}

std::string redactedBody(std::string body) {
    nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
    if (reply.is_discarded() || !redact(reply)) {
        return body;
    }
    return reply.dump();
}

} // namespace frontegg
