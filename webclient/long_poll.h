#pragma once
// Long polling: asks again at once while the server answers that the result is not ready yet,
// for up to 5 minutes.

#include "webclient/request_executor.h"

#include <chrono>
#include <functional>
#include <string_view>

namespace webNew {

inline constexpr std::chrono::milliseconds longPollDeadline{300000};

using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

// The first response that is not a not-ready answer (a status of longPollErrorsToIngore()),
// through the process's executor, logging nothing. Past the deadline, checked between
// attempts, raises ErrorWithCodeImpl<api::ErrorCode::oauth_timeout_error>.
Response performLongPollRequest(Request& request, net::RequestMethod method, std::string_view body);
// The same through the given executor and clock.
Response performLongPollRequest(RequestExecutor& executor, Request& request,
                                net::RequestMethod method, std::string_view body,
                                const SteadyNow& now);

} // namespace webNew
