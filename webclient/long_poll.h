#pragma once
// Long polling: asks again, about once a second, while the server answers that the result is
// not ready yet, for up to 5 minutes.

#include "webclient/request_executor.h"

#include <chrono>
#include <string_view>

namespace webNew {

inline constexpr std::chrono::milliseconds longPollDeadline{300000};
// Between a not-ready answer and the next poll.
inline constexpr std::chrono::milliseconds longPollPause{1000};

// Where long polling reads the time and how it pauses between polls; tests replace both.
struct LongPollClock {
    SteadyNow now = &std::chrono::steady_clock::now;
    RetryWait wait = waitOnTimer;
};

// The first response that is not a not-ready answer (a status of longPollErrorsToIngore()),
// through the process's executor. The first not-ready answer of each status is logged at info
// level, later ones at debug level.
// The deadline bounds every attempt, retry and wait; once it has come, raises
// ErrorWithCodeImpl<api::ErrorCode::oauth_timeout_error>. Within a StopScope, the stop ends the
// poll at once with RequestStopped, in its pause as in an attempt.
Response performLongPollRequest(Request& request, net::RequestMethod method, std::string_view body);
// The same through the given executor and clock.
Response performLongPollRequest(RequestExecutor& executor, Request& request,
                                net::RequestMethod method, std::string_view body,
                                const LongPollClock& clock);

} // namespace webNew
