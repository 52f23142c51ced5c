/*
 * Implements the reply readers. errorTexts redacts a body and lists its error entries without ever
 * throwing. replyJson and replyPocoJson run json::requireReadable before giving the body to
 * nlohmann-json or POCO, and turn any parser failure into json::UnreadableReply. callOf derives
 * the call name used in those errors from the reply's URL path.
 */
#include "identity/frontegg_reply_body.h"

#include "identity/frontegg_json_keys.h"
#include "webclient/json_reply.h"
#include "webclient/reply_text.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Parser.h>
#include <QUrl>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace frontegg {

namespace {

constexpr std::string_view RESOURCES_PATH = "/identity/resources/";
// A body that the check let through and the parser refused all the same.
constexpr std::string_view REFUSED = "Refused by the JSON parser.";

} // namespace

std::vector<std::string> errorTexts(std::string_view body) {
    // An absent redaction ends with an empty list before any parsing is done.
    const std::optional<std::string> redacted = webNew::redactedJson(body);
    if (!redacted) {
        return {};
    }
    // The non-throwing parse marks a bad body as discarded instead of raising an exception.
    const nlohmann::json reply = nlohmann::json::parse(*redacted, nullptr, false);
    if (reply.is_discarded() || !reply.is_object()) {
        return {};
    }
    const auto errors = reply.find(jsonkeys::errors);
    if (errors == reply.end() || !errors->is_array()) {
        return {};
    }
    std::vector<std::string> texts;
    for (const nlohmann::json& error : *errors) {
        texts.push_back(
            webNew::boundedText(error.is_string() ? error.get<std::string>() : error.dump()));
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
        // No callback, exceptions enabled and comments refused, as the header requires.
        return nlohmann::json::parse(body, nullptr, true, false);
    } catch (const nlohmann::json::parse_error& e) {
        // Only the byte offset is kept, because the exception's own message would quote body text.
        throw json::UnreadableReply(call, {e.byte, std::string(REFUSED)});
    } catch (const nlohmann::json::exception&) {
        throw json::UnreadableReply(call, {0, std::string(REFUSED)});
    }
}

Poco::Dynamic::Var replyPocoJson(std::string_view body, std::string_view call) {
    json::requireReadable(body, call);
    Poco::JSON::Parser parser;
    // Nesting is also capped inside the parser itself, at json::maxReplyDepth.
    parser.setDepth(json::maxReplyDepth);
    try {
        return parser.parse(std::string(body));
    } catch (const std::exception&) {
        // POCO's exceptions derive from std::exception and tell no position.
        throw json::UnreadableReply(call, {0, std::string(REFUSED)});
    }
}

std::string callOf(const webNew::Response& response) {
    std::string path = response.reply().url().path().toStdString();
    // For example, the path "/identity/resources/users/v2" gives "users/v2"; any other path is
    // returned whole.
    if (path.starts_with(RESOURCES_PATH)) {
        path.erase(0, RESOURCES_PATH.size());
    }
    return path;
}

} // namespace frontegg
