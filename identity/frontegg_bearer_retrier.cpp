/*
 * Sends a bearer request and, each time it is answered 401, puts the identity client's current
 * access token into it and sends it again. It stops when an attempt succeeds, fails another way,
 * or the attempts run out.
 */
#include "identity/frontegg_bearer_retrier.h"

#include "common/wexception.h"
#include "identity/frontegg_client.h"
#include "webclient/request_executor.h"

#include <spdlog/spdlog.h>

namespace frontegg::utility {

// Takes the token through a public call of the client: never call this from inside one.
webNew::Response performRequestWithBearerAuthRetrier(webNew::Request& request,
                                                     net::RequestMethod method,
                                                     std::string_view body) {
    for (int attempt = 0;; ++attempt) {
        spdlog::info("[Auth Retrier] Retrying attempt: {}.", attempt);
        try {
            return webNew::performRequest(request, method, body);
        } catch (const EHttp& e) {
            if (e.status() != 401) {
                throw;
            }
            spdlog::info("[Auth Retrier] Authorization failed. Trying again...");
            // When the client has no token to give, the request keeps its old one and is still
            // sent again.
            if (Expected<std::string> token =
                    FronteggClient::getInstance().lastObtainedAccessToken()) {
                request.setBearerAuthentication(std::move(*token));
            }
            // With REPEATS_COUNT 3, attempts 0 and 1 loop on and attempt 2 rethrows, so the
            // request is sent three times in all.
            if (attempt + 1 >= REPEATS_COUNT) {
                spdlog::error("[Auth Retrier] Authorization failed with {} attempts.",
                              REPEATS_COUNT);
                throw;
            }
        }
    }
}

} // namespace frontegg::utility
