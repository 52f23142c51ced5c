#pragma once
// Building and sending one identity request. HTTP failures come back as RequestError values;
// failures below HTTP and malformed success bodies stay exceptions.

#include "identity/frontegg_request_error.h"
#include "webclient/request.h"
#include "webclient/request_method.h"
#include "webclient/response.h"

#include <chrono>
#include <memory>
#include <spdlog/logger.h>
#include <string_view>

namespace frontegg {

class FronteggErrorHandler;

inline constexpr std::chrono::milliseconds REQUEST_TRANSFER_TIMEOUT{120000};

// JSON body format, the identity error policy, the program folder's certificate authorities and
// a transfer time-out of 120 s.
webNew::Request prepareRequest(std::string_view url);
// The same with "Authorization: Bearer <token>".
webNew::Request prepareRequest(std::string_view url, std::string_view bearerToken);
// The same with a policy of its own, which refines the identity policy.
webNew::Request prepareRequest(std::string_view url, std::string_view bearerToken,
                               const FronteggErrorHandler& policy);

// Through the process's request executor, on the calling thread. EHttp becomes a RequestError
// (logged with the method, URL, status, body and execution time); its body keeps no access
// token, refresh token or secret. Other exceptions pass.
Expected<webNew::Response> performRequestWithOutcome(webNew::Request& request,
                                                     net::RequestMethod method,
                                                     std::string_view body);

// The default logger.
std::shared_ptr<spdlog::logger> logger();

} // namespace frontegg
