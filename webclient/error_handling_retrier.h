#pragma once
// The request executor's judgement of each reply under the request's error policy: retry,
// accept, or raise the error the reply stands for.

#include "webclient/retriers.h"

namespace webNew {

class ErrorHandler;
class Response;

class ErrorHandlingRetrier : public net::RequestRetrier {
public:
    // Both must outlive the retrier; the response is the one the attempts fill.
    ErrorHandlingRetrier(const ErrorHandler& handler, const Response& response);

    // True to retry, false to stop (a success, or no retries left); raises EHttp for a reply
    // that ends the request at once.
    bool needRetry(const QNetworkReply& reply) const override;
    // The policy's period, or the executor's own when the policy gives none.
    std::int64_t retryPeriod(const QNetworkReply& reply) const override;

    // Whether the retries ran out, so that the last reply was not judged.
    bool exhausted() const noexcept { return retriesDone() >= maxRetries(); }

private:
    const ErrorHandler* handler_;
    const Response* response_;
};

} // namespace webNew
