#include "identity/frontegg_reply_body.h"

#include "identity/frontegg_json_keys.h"
#include "webclient/json_reply.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Parser.h>
#include <QUrl>
#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace frontegg {

namespace {

constexpr std::string_view REDACTED = "<redacted>";
constexpr std::string_view RESOURCES_PATH = "/identity/resources/";
// A body that the check let through and the parser refused all the same.
constexpr std::string_view REFUSED = "Refused by the JSON parser.";

std::array<std::string_view, 3> secretKeys() {
    return {jsonkeys::accessToken, jsonkeys::refreshToken, jsonkeys::secret};
}

bool isSecretKey(std::string_view key) {
    return std::ranges::any_of(secretKeys(),
                               [key](std::string_view secret) { return key == secret; });
}

// Replaces the secrets in place; true when there was one. The body has passed the nesting
// limit, which bounds the recursion.
bool redact(nlohmann::json& value) {
    bool found = false;
    if (value.is_object()) {
        for (auto& [key, member] : value.items()) {
            if (isSecretKey(key)) {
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

// A body that is not JSON may still be a cut-off reply that held a secret.
bool namesSecretKey(std::string_view body) {
    return std::ranges::any_of(secretKeys(), [body](std::string_view key) {
        return body.find(key) != std::string_view::npos;
    });
}

std::string notShown(const json::ReplyFault& fault) {
    return fmt::format("<body not shown: {} at byte {}>", fault.kind, fault.offset);
}

} // namespace

std::vector<std::string> errorTexts(std::string_view body) {
    if (json::replyFault(body)) {
        return {};
    }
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

nlohmann::json replyJson(std::string_view body, std::string_view call) {
    json::requireReadable(body, call);
    try {
        return nlohmann::json::parse(body, nullptr, true, false);
    } catch (const nlohmann::json::parse_error& e) {
        throw json::UnreadableReply(call, {e.byte, std::string(REFUSED)});
    }
}

Poco::Dynamic::Var replyPocoJson(std::string_view body, std::string_view call) {
    json::requireReadable(body, call);
    Poco::JSON::Parser parser;
    parser.setDepth(json::maxReplyDepth);
    try {
        return parser.parse(std::string(body));
    } catch (const Poco::Exception&) {
        // POCO tells no position.
        throw json::UnreadableReply(call, {0, std::string(REFUSED)});
    }
}

std::string callOf(const webNew::Response& response) {
    std::string path = response.reply().url().path().toStdString();
    if (path.starts_with(RESOURCES_PATH)) {
        path.erase(0, RESOURCES_PATH.size());
    }
    return path;
}

std::string redactedBody(std::string body) {
    if (const std::optional<json::ReplyFault> fault = json::replyFault(body)) {
        return fault->tooDeep || namesSecretKey(body) ? notShown(*fault) : body;
    }
    nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
    if (reply.is_discarded()) {
        return namesSecretKey(body) ? notShown({0, std::string(REFUSED)}) : body;
    }
    if (!redact(reply)) {
        return body;
    }
    return reply.dump();
}

} // namespace frontegg
