/*
 * The default error policy for requests. ErrorHandler retries on 429 and 5xx up to five times,
 * waits as Retry-After says, and builds an EHttp's text. That text comes from a status table or
 * Qt's network error words, plus the reply body when it is JSON. Methods returning constants
 * (containsError, needThrowOnHttpError, wantIgnoreHttpCode, mayResendAfterTransportFailure) give
 * the default answers of the policy.
 */
#include "webclient/error_policies.h"

#include "common/str_encoding.h"
#include "webclient/json_reply.h"
#include "webclient/reply_text.h"
#include "webclient/response.h"
#include "webclient/service_unreachable.h"

#include <charconv>
#include <cmath>
#include <cwctype>
#include <fmt/format.h>
#include <fmt/xchar.h>
#include <optional>
#include <rapidjson/document.h>
#include <spdlog/spdlog.h>
#include <stdexcept>
#include <string_view>

namespace webNew {

const ErrorHandler ErrorHandler::INST;

// Text per HTTP status for buildErrorMessage; a status absent here, such as 418 or 599, falls back
// to the unknown-code text.
const std::map<int, std::wstring> errorMessages = {
    {400, L"The server could not understand the request due to incorrect syntax. Please check "
          L"the input data and try again"},
    {401, L"Access denied. Authentication has failed"},
    {402, L"Payment is required to access this resource"},
    {403, L"Access denied. You do not have permission to access this resource."},
    {404, L"The requested resource was not found. It might have been moved or is temporarily "
          L"unavailable."},
    {405, L"The method specified in the request is not allowed for the resource"},
    {406, L"The server cannot produce a response matching your requested content type"},
    {407, L"You must authenticate with the proxy server before proceeding"},
    {408, L"The server took too long to respond. Please check your network connection and try "
          L"again"},
    {409, L"The request could not be completed due to a conflict with the current state of the "
          L"resource"},
    {410, L"The requested resource is no longer available and won't be available again"},
    {411, L"The request did not specify the required content length"},
    {412, L"The server does not meet one of the preconditions specified in your request"},
    {413, L"The request is too large for the server to process"},
    {414, L"The URI provided in the request is too long for the server to process"},
    {415, L"The server does not support the media type in the request"},
    {416, L"The server cannot supply the requested range of the file"},
    {417, L"The server cannot meet the requirements specified in the Expect header"},
    {419, L"Your authentication has expired"},
    {422, L"The request was well-formed but cannot be processed due to semantic errors"},
    {423, L"The resource you are trying to access is locked"},
    {424, L"The request failed due to the failure of a previous request"},
    {426, L"The client should switch to a different protocol"},
    {428, L"The server requires the request to be conditional"},
    {429, L"Too many requests in a given amount of time. Please wait and try again later."},
    {431, L"The request headers are too large for the server to process"},
    {451, L"The resource is unavailable for legal reasons"},
    {500, L"Something went wrong on the server. Try again later"},
    {501, L"The server does not support the functionality required to fulfill your request"},
    {502, L"The server is currently unreachable. Please check if the URL is correct and try "
          L"again later"},
    {503, L"The server is currently overloaded or undergoing maintenance. Please try again "
          L"later."},
    {504, L"The server is currently unreachable. Please check if the URL is correct and try "
          L"again later"},
    {505, L"The HTTP version used in the request is not supported by the server"},
    {506, L"Transparent content negotiation for the request results in a circular reference"},
    {507, L"The server is unable to store the representation needed to complete the request"},
    {508, L"The server detected an infinite loop while processing the request"},
    {509, L"The server has exceeded the bandwidth limit that the system administrator imposed"},
    {510, L"Further extensions to the request are required for the server to fulfill it"},
    {511, L"You need to authenticate to gain network access"},
    {520, L"The server returned an unexpected response. This might be a temporary issue, so "
          L"please try again later."},
    {521, L"The server appears to be offline or not responding. Please try again later."},
    {522, L"The server took too long to respond due to a network issue or server overload. "
          L"Please check your network or try again later."},
    {523, L"The server can't be reached at the moment. It may be temporarily offline or having "
          L"connection issues."},
    {524, L"The server was unable to process the request in time. This is typically caused by a "
          L"delay in the server's upstream resources. Please try again later."},
    {525, L"We couldn't establish a secure connection. Please ensure your connection is stable "
          L"and try again."},
    {526, L"The security certificate for this connection is not valid."},
    {530, L"The server couldn't be found. It may be misconfigured or temporarily unavailable."},
};

const std::wstring& httpStatusText(int code) {
    // A function-local static keeps the returned reference valid for codes missing from the table.
    static const std::wstring unknown = L"Unknown error code";
    const auto found = errorMessages.find(code);
    return found != errorMessages.end() ? found->second : unknown;
}

const std::set<int>& longPollErrorsToIngore() {
    // The statuses a long-polling caller passes over: 0 beside the gateway and time-out statuses
    // 502, 504, 522 and 524.
    static const std::set<int> statuses = {0, 502, 504, 522, 524};
    return statuses;
}

std::wstring buildErrorMessage(int code, const std::wstring& detail) {
    // A reply without a status carries Qt's error instead, which is no status of the service.
    if (const auto words = networkErrorText(code)) {
        std::wstring text = str::u2w(*words);
        text.front() = std::towupper(text.front());
        return detail.empty() ? fmt::format(L"{}\n", text)
                              : fmt::format(L"{}\nInfo: {}\n", text, detail);
    }
    const std::wstring& text = httpStatusText(code);
    // Example: 404 with detail X gives the table's 404 text, then Code: 404, then Info: X, each
    // line ending in a newline; without detail the Info line is left out.
    if (detail.empty()) {
        return fmt::format(L"{}\nCode: {}\n", text, code);
    }
    return fmt::format(L"{}\nCode: {}\nInfo: {}\n", text, code, detail);
}

namespace {

// isJson is true exactly when parseReply returns false.
bool isJson(const std::string& body) {
    rapidjson::Document document;
    return !json::parseReply(body, document);
}

// Only spaces and tabs are stripped, the blanks allowed around a header value.
std::string_view trimBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Seconds as a positive decimal number, rounded up to whole seconds, in milliseconds, at
// most maxServerSetWait.
std::optional<std::int64_t> parseRetryAfter(std::string_view value) {
    // from_chars does not skip leading blanks, so they are trimmed first.
    value = trimBlanks(value);
    double seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // Rejected are empty text, trailing text such as 120s, infinities, NaN, zero and negatives.
    // The HTTP-date form of Retry-After fails here too and gives nothing.
    if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
        !std::isfinite(seconds) || seconds <= 0) {
        return std::nullopt;
    }
    // Example: 1.2 seconds rounds up to 2 and becomes 2000 ms; any result at or above
    // maxServerSetWait is capped to it.
    const double ms = std::ceil(seconds) * 1000;
    const auto maxMs = maxServerSetWait.count();
    return ms >= static_cast<double>(maxMs) ? maxMs : static_cast<std::int64_t>(ms);
}

} // namespace

std::wstring ErrorHandler::getErrorMessage(const Response& response) const {
    return buildErrorMessage(response.httpCode(), extract(response));
}

std::wstring ErrorHandler::getErrorMessageOnBadRequest(const Response& response) const {
    return buildErrorMessage(response.httpCode(), extractBadRequest(response));
}

std::wstring ErrorHandler::extract(const Response& response) const {
    const std::string shown = shownBody(response);
    // A reply without a body (a proxy's refusal, say) ends the line at the cause.
    const std::string body = shown.empty() ? std::string() : ": " + shown;
    // Codes that networkErrorText knows are logged as a failed request, every other code as an
    // HTTP status.
    if (const auto words = networkErrorText(response.httpCode())) {
        spdlog::info("The request failed: {}{}", *words, body);
    } else {
        spdlog::info("HTTP error occured. Server responded with code {}{}", response.httpCode(),
                     body);
    }
    // The body becomes the Info detail only when it parses as JSON; any other body, an HTML error
    // page for one, is only logged.
    return isJson(response.data()) ? str::u2w(shown) : std::wstring();
}

// needRetry calls this only for a 400; by default it builds the same detail as for any other
// status.
std::wstring ErrorHandler::extractBadRequest(const Response& response) const {
    return extract(response);
}

// By default a 2xx reply is never an error, so needRetry accepts it.
bool ErrorHandler::containsError(const Response&) const {
    return false;
}

// Returning true makes needRetry throw on any status it has neither retried nor accepted.
bool ErrorHandler::needThrowOnHttpError(int) const {
    return true;
}

// 0 means the server set no wait, in which case ErrorHandlingRetrier falls back to the base
// retrier's period.
std::int64_t ErrorHandler::retryPeriod(const Response& response) const {
    if (!response.hasReply()) {
        throw std::logic_error("Reply is nullptr.");
    }
    const std::optional<std::string> header = response.getHeader("Retry-After");
    if (!header) {
        return 0;
    }
    if (const auto period = parseRetryAfter(*header)) {
        return *period;
    }
    // A header that is present but unusable still gives a one-second wait rather than the
    // executor's default period.
    spdlog::warn("Could not parse Retry-After header (equals to {}).", *header);
    return 1000;
}

std::uint64_t ErrorHandler::maxRetryCount() const {
    // Passed to the RequestRetrier at construction, so the default allows up to five retries.
    return 5;
}

bool ErrorHandler::wantRetry(const Response& response) const {
    const int code = response.httpCode();
    // 429 and the whole 5xx range, 500 through 599, are worth another attempt.
    return code == 429 || (code >= 500 && code <= 599);
}

bool ErrorHandler::wantIgnoreHttpCode(int) const {
    return false;
}

bool ErrorHandler::mayResendAfterTransportFailure() const {
    // By default a time-out or transient network failure is retried as a 5xx is.
    return true;
}

} // namespace webNew
