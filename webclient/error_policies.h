#pragma once
// Error-handling policies: what the request executor does with each reply (retry, wait, accept
// or raise) and the user-facing message of a failed reply. Policies are stateless and used
// through their constant instances INST.

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace webNew {

class Response;

// The longest wait a server may ask for between attempts ("Retry-After", a rate limit's
// reset): every wait blocks the calling thread, often the GUI thread.
inline constexpr std::chrono::milliseconds maxServerSetWait{60000};

class ErrorHandler {
public:
    static const ErrorHandler INST;

    ErrorHandler() = default;
    ErrorHandler(const ErrorHandler&) = delete;
    ErrorHandler& operator=(const ErrorHandler&) = delete;

    // The status text, the code and, when extract() finds one, the detail.
    virtual std::wstring getErrorMessage(const Response& response) const;
    // As getErrorMessage, with the detail of extractBadRequest().
    virtual std::wstring getErrorMessageOnBadRequest(const Response& response) const;
    // The detail taken from the body: a JSON body redacted and bounded (shownBody), else
    // nothing; the body is logged by the same rule.
    virtual std::wstring extract(const Response& response) const;
    virtual std::wstring extractBadRequest(const Response& response) const;
    // Whether a 2xx reply is an error all the same.
    virtual bool containsError(const Response& response) const;
    // Whether a status that is not retried ends the request (true) or is retried (false).
    virtual bool needThrowOnHttpError(int code) const;
    // Milliseconds to wait before the next attempt, from "Retry-After" (at most
    // maxServerSetWait); 0 gives no advice.
    virtual std::int64_t retryPeriod(const Response& response) const;
    // Retries allowed after the first attempt.
    virtual std::uint64_t maxRetryCount() const;
    // Whether this reply is retried whatever else it shows: 429 and 5xx.
    virtual bool wantRetry(const Response& response) const;
    // Whether the first reply is handed back without any judgement.
    virtual bool wantIgnoreHttpCode(int code) const;
    // Whether a request whose reply failed below HTTP with a retryable error (a time-out, a
    // transient network failure) may be sent again; it may have reached the server. Yes here.
    // When it may not, the body is also sent so that the network layer cannot send it again on
    // its own after losing the connection.
    virtual bool mayResendAfterTransportFailure() const;

    virtual ~ErrorHandler() = default;
};

// HTTP status to its user-facing text.
extern const std::map<int, std::wstring> errorMessages;
// The status's text, "Unknown error code" for one the table does not hold.
const std::wstring& httpStatusText(int code);

// The statuses long polling takes for "not ready yet": 0 (neither status nor network error),
// 502, 504, 522 and 524.
const std::set<int>& longPollErrorsToIngore();

// "<text>\nCode: <code>\n", with "Info: <detail>\n" added for a non-empty detail; for a code
// that is no status of the service (see networkErrorText), its words in place of both.
std::wstring buildErrorMessage(int code, const std::wstring& detail);

} // namespace webNew
