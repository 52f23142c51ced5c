#include "webclient/long_poll.h"

#include "common/wexception.h"
#include "webclient/error_policies.h"
#include "webclient/error_with_code.h"

#include <fmt/format.h>

namespace webNew {

namespace {

bool isNotReady(int code) {
    return longPollErrorsToIngore().contains(code);
}

// Written out: fmt versions differ in how they print a minutes duration.
std::string minutesText(std::chrono::minutes minutes) {
    return fmt::format("{}min", minutes.count());
}

} // namespace

Response performLongPollRequest(Request& request, net::RequestMethod method,
                                std::string_view body) {
    return performLongPollRequest(RequestExecutor::getInstance(), request, method, body,
                                  &std::chrono::steady_clock::now);
}

Response performLongPollRequest(RequestExecutor& executor, Request& request,
                                net::RequestMethod method, std::string_view body,
                                const SteadyNow& now) {
    const auto deadline = now() + longPollDeadline;
    for (;;) {
        if (now() > deadline) {
            throw ErrorWithCodeImpl<api::ErrorCode::oauth_timeout_error>(
                "The request was not processed within {}.",
                minutesText(std::chrono::duration_cast<std::chrono::minutes>(longPollDeadline)));
        }
        try {
            Response response = executor.performRequest(request, method, body);
            if (!isNotReady(response.httpCode())) {
                return response;
            }
        } catch (const EHttp& e) {
            if (!isNotReady(e.status())) {
                throw;
            }
        }
    }
}

} // namespace webNew
