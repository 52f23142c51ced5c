/*
 * Decides, for each reply the executor receives, whether to retry, stop or throw EHttp. It asks
 * the request's ErrorHandler at each step and reads status and body through the shared Response.
 * retryPeriod prefers the handler's wait over the base retrier's.
 */
#include "webclient/error_handling_retrier.h"

#include "common/wexception.h"
#include "webclient/error_policies.h"
#include "webclient/net_utils.h"
#include "webclient/response.h"

#include <stdexcept>

namespace webNew {

namespace {

// Transport failures that may pass: time-outs and transient network trouble.
bool isRetryableNetworkError(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}

} // namespace

ErrorHandlingRetrier::ErrorHandlingRetrier(const ErrorHandler& handler, const Response& response)
    : RequestRetrier(handler.maxRetryCount()), handler_(&handler), response_(&response) {}

bool ErrorHandlingRetrier::needRetry(const QNetworkReply& reply) const {
    if (!response_->hasReply()) {
        throw std::logic_error("Reply is nullptr.");
    }
    // Once retriesDone reaches maxRetries the reply is neither retried nor raised; exhausted()
    // lets the caller tell this stop from a success.
    if (exhausted()) {
        return false;
    }
    // The connection closed before the reply and the body could not be sent again: the policy
    // forbids a resend.
    if (reply.error() == QNetworkReply::ContentReSendError) {
        return false;
    }
    // Asked before any status check, so a status the policy wants retried (429 or any 5xx by
    // default) is retried before needThrowOnHttpError is consulted.
    if (handler_->wantRetry(*response_)) {
        return true;
    }
    const QNetworkReply::NetworkError error = reply.error();
    if (net::isNetworkLayerError(error)) {
        if (isRetryableNetworkError(error)) {
            // Not resent: the last reply's failure is reported as it is.
            return handler_->mayResendAfterTransportFailure();
        }
        throw EHttp(static_cast<int>(error), reply.errorString().toStdWString());
    }
    const int code = net::getCode(reply);
    // A 2xx is a success unless the policy finds an error in its body, which the default
    // containsError never does.
    if (code >= 200 && code <= 299) {
        if (handler_->containsError(*response_)) {
            throw EHttp(code, response_->data(), handler_->getErrorMessage(*response_));
        }
        return false;
    }
    if (code == 400) {
        throw EHttp(code, response_->data(), handler_->getErrorMessageOnBadRequest(*response_));
    }
    // A handler that does not throw for this status gets another attempt instead.
    if (!handler_->needThrowOnHttpError(code)) {
        return true;
    }
    throw EHttp(code, response_->data(), handler_->getErrorMessage(*response_));
}

std::int64_t ErrorHandlingRetrier::retryPeriod(const QNetworkReply& reply) const {
    const std::int64_t period = handler_->retryPeriod(*response_);
    return period != 0 ? period : RequestRetrier::retryPeriod(reply);
}

} // namespace webNew
