/*
 * Implements the OAuth policies on top of the base ErrorHandler. A parsed JSON string member
 * "error" becomes the message, shown bounded and redacted. The long-poll statuses are kept out of
 * both retry and message. Everything else falls back to the parent class's rule.
 */
#include "webclient/oauth_error_policies.h"

#include "common/str_encoding.h"
#include "webclient/json_reply.h"
#include "webclient/reply_text.h"
#include "webclient/response.h"

#include <optional>
#include <rapidjson/document.h>
#include <spdlog/spdlog.h>

const OAuthErrorHandler OAuthErrorHandler::INST;
const OAuthLongPollingErrorHandler OAuthLongPollingErrorHandler::INST;

std::wstring OAuthErrorHandler::extract(const webNew::Response& response) const {
    const std::string& body = response.data();
    rapidjson::Document document;
    // parseReply returns a fault only when the body does not parse; the base rule then handles the
    // body, after a warning naming the fault's kind.
    if (const std::optional<json::ReplyFault> fault = json::parseReply(body, document)) {
        spdlog::warn("[OAuthErrorHandler] Failed to parse response as JSON: {}", fault->kind);
        return ErrorHandler::extract(response);
    }
    if (document.IsObject()) {
        const auto error = document.FindMember("error");
        if (error != document.MemberEnd() && error->value.IsString()) {
            // The credentials kept on the reply's request let shownText replace an error text that
            // holds one of them with the redaction mark.
            return str::u2w(webNew::shownText(
                std::string_view(error->value.GetString(), error->value.GetStringLength()),
                webNew::keptCredentials(response.reply().request())));
        }
    }
    return ErrorHandler::extract(response);
}

bool OAuthLongPollingErrorHandler::wantRetry(const webNew::Response& response) const {
    // Checked before the base rule, so a long-poll status is never retried whatever that rule
    // says.
    if (webNew::longPollErrorsToIngore().contains(response.httpCode())) {
        return false;
    }
    return OAuthErrorHandler::wantRetry(response);
}

std::wstring OAuthLongPollingErrorHandler::extract(const webNew::Response& response) const {
    if (webNew::longPollErrorsToIngore().contains(response.httpCode())) {
        return {};
    }
    return OAuthErrorHandler::extract(response);
}
