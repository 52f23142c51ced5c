/*
 * Supplies the error and retry policy of identity requests to the web client through one shared
 * instance. The executor asks it whether a reply failed, whether an HTTP failure is retried, how
 * long to wait and how many times. A successful body is judged by parsing it with replyJson, which
 * can throw. The wait prefers the rate-limit reset header, read as a timestamp with an offset, and
 * otherwise falls back to the base policy.
 */
#include "identity/frontegg_error_handler.h"

#include "common/date_layout.h"
#include "common/str_encoding.h"
#include "common/u_DateParser.h"
#include "common/u_DateTime.h"
#include "identity/frontegg_json_keys.h"
#include "identity/frontegg_reply_body.h"
#include "webclient/net_utils.h"
#include "webclient/reply_text.h"
#include "webclient/response.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <spdlog/spdlog.h>

namespace frontegg {

namespace {

// Milliseconds until the moment the header names, 0 when it has passed, at most
// maxServerSetWait; nothing when the header does not read.
std::optional<std::int64_t> millisecondsUntil(const std::string& stamp) {
    // A stamp that does not parse gives nullopt, so retryPeriod logs it and falls back to the base
    // rule.
    dt::StampTz reset;
    dt::DateTimeFormat layout;
    if (!dt::parseStampTz(stamp, reset, layout, dt::DateFormat::STD)) {
        return std::nullopt;
    }
    dt::Stamp resetUtc = reset;
    // Subtracting the offset puts the stamp in UTC so it can be compared with utcNow; for example,
    // 12:00 at +02:00 becomes 10:00 UTC.
    resetUtc.addSecs(-reset.offset);
    dt::Stamp now;
    dt::utcNow(now);
    // A reset already past gives a negative difference, which the clamp below turns into 0; a
    // reset 30 s ahead yields 30000 ms.
    const long long seconds = dt::diffSecs(resetUtc, now);
    const auto maxSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(webNew::maxServerSetWait).count();
    // The clamp is applied in whole seconds before scaling, so the result never exceeds
    // maxServerSetWait expressed in milliseconds.
    return std::clamp<long long>(seconds, 0, maxSeconds) * 1000;
}

} // namespace

// The policy prepareRequest uses when no other is passed.
const FronteggErrorHandler FronteggErrorHandler::INST;

std::wstring FronteggErrorHandler::extract(const webNew::Response& response) const {
    return str::u2w(webNew::shownBody(response));
}

std::wstring FronteggErrorHandler::extractBadRequest(const webNew::Response& response) const {
    return extract(response);
}

bool FronteggErrorHandler::containsError(const webNew::Response& response) const {
    // A 204, or a 200 without body, is the success of a call that reads nothing.
    if (response.data().empty()) {
        return false;
    }
    // callOf names the call in the UnreadableReply that replyJson throws when a 2xx body is not
    // readable JSON, such as an HTML page.
    const nlohmann::json body = replyJson(response.data(), callOf(response));
    return body.is_object() && body.contains(jsonkeys::errors);
}

bool FronteggErrorHandler::needThrowOnHttpError(int code) const {
    // For example, 404 returns true and ends the request at once, while 429 and 503 return false
    // and are left to retry.
    return !(code == 429 || (code >= 500 && code <= 599));
}

std::int64_t FronteggErrorHandler::retryPeriod(const webNew::Response& response) const {
    // This check comes first, so a reply that failed below HTTP waits a fixed 500 ms whatever
    // headers it has.
    if (net::isNetworkLayerError(response.reply().error())) {
        return 500;
    }
    if (const std::optional<std::string> reset = response.getHeader("x-rate-limit-reset")) {
        if (const std::optional<std::int64_t> period = millisecondsUntil(*reset)) {
            return *period;
        }
        // The line is written only when a logger of that name is registered; the unreadable stamp
        // then falls through to the base rule.
        if (const auto log = spdlog::get("frontegg")) {
            log->error("Cannot parse Frontegg rate limit reset stamp: {}", *reset);
        }
    }
    return webNew::ErrorHandler::retryPeriod(response);
}

std::uint64_t FronteggErrorHandler::maxRetryCount() const {
    // The limit the executor applies to the retries that needThrowOnHttpError allows.
    return 10;
}

} // namespace frontegg
