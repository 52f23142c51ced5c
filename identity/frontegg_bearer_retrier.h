#pragma once
// A bearer-authenticated request that takes a fresh token from the identity client and tries
// again when answered 401, up to three attempts in all.

#include "webclient/request.h"
#include "webclient/request_method.h"
#include "webclient/response.h"

#include <string_view>

namespace frontegg::utility {

inline constexpr int REPEATS_COUNT = 3;

// Raises the last EHttp 401 after the third attempt; other errors at once.
webNew::Response performRequestWithBearerAuthRetrier(webNew::Request& request,
                                                     net::RequestMethod method,
                                                     std::string_view body);

} // namespace frontegg::utility
