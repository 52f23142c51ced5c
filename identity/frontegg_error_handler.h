#pragma once
// The error and retry policy of every identity request.

#include "webclient/error_policies.h"

#include <cstdint>
#include <string>

namespace webNew {
class Response;
}

namespace frontegg {

class FronteggErrorHandler : public webNew::ErrorHandler {
public:
    static const FronteggErrorHandler INST;

    FronteggErrorHandler() = default;

    // The body by the rule of webclient/reply_text.h (shownBody).
    std::wstring extract(const webNew::Response& response) const override;
    std::wstring extractBadRequest(const webNew::Response& response) const override;
    // A 2xx body that is a JSON object with "errors" is a failure; an empty body is not; any
    // other body that is not JSON throws nlohmann-json's parse error.
    bool containsError(const webNew::Response& response) const override;
    // 429 and 5xx are retried, every other failure ends the request.
    bool needThrowOnHttpError(int code) const override;
    // 500 ms after a transport failure; else until "x-rate-limit-reset"; else "Retry-After";
    // a server-set wait is at most webNew::maxServerSetWait.
    std::int64_t retryPeriod(const webNew::Response& response) const override;
    std::uint64_t maxRetryCount() const override;
};

} // namespace frontegg
