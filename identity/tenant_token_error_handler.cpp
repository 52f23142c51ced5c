/*
 * Decides how the tenant token creation request treats failures. Every 5xx is thrown, and of these
 * only a 503 that carries "Retry-After" is retried; other codes go to the identity service's
 * general policy. Transport failures are never resent.
 */
#include "identity/tenant_token_error_handler.h"

#include "webclient/response.h"

namespace frontegg {

namespace {

bool isServerFailure(int code) {
    // Both bounds are inclusive, so 500 and 599 count as server failures.
    return code >= 500 && code <= 599;
}

} // namespace

const TenantTokenCreationErrorHandler TenantTokenCreationErrorHandler::INST;

bool TenantTokenCreationErrorHandler::needThrowOnHttpError(int code) const {
    // A 5xx throws whatever the base policy would decide for that code.
    return isServerFailure(code) || FronteggErrorHandler::needThrowOnHttpError(code);
}

bool TenantTokenCreationErrorHandler::wantRetry(const webNew::Response& response) const {
    const int code = response.httpCode();
    if (isServerFailure(code)) {
        // A 500, a 502, or a 503 without "Retry-After" is not retried; the base policy is not
        // asked about any 5xx.
        return code == 503 && response.getHeader("Retry-After").has_value();
    }
    return FronteggErrorHandler::wantRetry(response);
}

bool TenantTokenCreationErrorHandler::mayResendAfterTransportFailure() const {
    return false;
}

} // namespace frontegg
