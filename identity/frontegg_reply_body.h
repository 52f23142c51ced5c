#pragma once
// Reading identity replies safely: the error texts of a body that may be anything (an HTML
// error page, nothing at all), the body of a successful reply that a call needs, the JSON of a
// body, and a body fit for a log line. Every body passes json::replyFault (nesting limit, no
// recursion) before a parser builds a tree of it.

#include "webclient/json_reply.h"
#include "webclient/response.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace frontegg {

// The problem of a reply read by readReply.
inline constexpr std::string_view lacksMembers =
    "a member is missing or is not of the kind expected.";

// The entries of the body's "errors" array (texts, other values as JSON), redacted and each
// bounded by the rule of webclient/reply_text.h; nothing when the body is not a JSON object with
// such an array.
std::vector<std::string> errorTexts(std::string_view body);

// The body of a successful reply that the call reads; a 204 or an empty 200 throws
// std::runtime_error naming the call.
const std::string& requiredBody(const webNew::Response& response, std::string_view call);

// The body read as JSON by nlohmann-json or by POCO (comments not allowed). A body that cannot
// be read throws json::UnreadableReply naming the call, never the parser's own message, which
// quotes the text it stopped at.
nlohmann::json replyJson(std::string_view body, std::string_view call);
Poco::Dynamic::Var replyPocoJson(std::string_view body, std::string_view call);

// What read gives of a reply's JSON tree; a member missing or of another kind than read needs
// (nlohmann-json's or POCO's error while reading) makes the reply to the call unreadable.
template <typename Read>
auto readReply(std::string_view call, Read&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const nlohmann::json::exception&) {
        throw json::UnreadableReply(call, lacksMembers);
    } catch (const Poco::Exception&) {
        throw json::UnreadableReply(call, lacksMembers);
    }
}

// The call that the reply answers: its path under the identity resources.
std::string callOf(const webNew::Response& response);

} // namespace frontegg
