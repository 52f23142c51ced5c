#pragma once
// The policy of the request that creates a tenant API token. Creation is not idempotent: a 5xx
// may come after the service made the token, and a retry would leave a second live token. Only
// a 503 with "Retry-After", by which the service says that it did not take the request, is
// retried; 429 and transport failures are retried as for every identity request.

#include "identity/frontegg_error_handler.h"

namespace frontegg {

class TenantTokenCreationErrorHandler : public FronteggErrorHandler {
public:
    static const TenantTokenCreationErrorHandler INST;

    TenantTokenCreationErrorHandler() = default;

    bool needThrowOnHttpError(int code) const override;
    bool wantRetry(const webNew::Response& response) const override;
};

} // namespace frontegg
