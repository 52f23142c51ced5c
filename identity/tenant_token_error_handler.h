#pragma once
// The policy of the request that creates a tenant API token. Creation is not idempotent: a 5xx
// may come after the service made the token, and a retry would leave a second live token. Only
// a 503 with "Retry-After", by which the service says that it did not take the request, is
// retried, and 429 as for every identity request. A transport failure is never resent: a
// time-out or a connection lost after the request was written may follow a creation, and the
// failures before the request is written (no connection, no TLS handshake) end a request at
// once anyway.

#include "identity/frontegg_error_handler.h"

namespace frontegg {

class TenantTokenCreationErrorHandler : public FronteggErrorHandler {
public:
    static const TenantTokenCreationErrorHandler INST;

    TenantTokenCreationErrorHandler() = default;

    bool needThrowOnHttpError(int code) const override;
    bool wantRetry(const webNew::Response& response) const override;
    bool mayResendAfterTransportFailure() const override;
};

} // namespace frontegg
