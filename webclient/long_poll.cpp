/*
 * Polls through a RequestExecutor until an answer is not a not-ready status, pausing between
 * attempts, with one deadline taken from the clock bounding everything. Each pass first checks for
 * a stop, then for an expired deadline, and only then sends. A not-ready status may come back
 * either as a response or as an EHttp; both are noted by NotReadyLog and lead to another pause. A
 * DeadlinePassed from the executor becomes the same time-out error as the expired check.
 */
#include "webclient/long_poll.h"

#include "common/wexception.h"
#include "webclient/error_policies.h"
#include "webclient/error_with_code.h"
#include "webclient/stop_request.h"

#include <algorithm>
#include <fmt/format.h>
#include <set>
#include <spdlog/spdlog.h>

namespace webNew {

namespace {

bool isNotReady(int code) {
    return longPollErrorsToIngore().contains(code);
}

// Written out: fmt versions differ in how they print a minutes duration.
std::string minutesText(std::chrono::minutes minutes) {
    return fmt::format("{}min", minutes.count());
}

[[noreturn]] void throwTimedOut() {
    throw ErrorWithCodeImpl<api::ErrorCode::oauth_timeout_error>(
        "The request was not processed within {}.",
        minutesText(std::chrono::duration_cast<std::chrono::minutes>(longPollDeadline)));
}

// A poll may wait minutes for the user: the first not-ready answer of each status is worth a
// line, the same answer again is not.
class NotReadyLog {
public:
    void note(int code) {
        // insert reports whether the code is new, and that picks between the info line and the
        // debug line.
        if (seen_.insert(code).second) {
            spdlog::info("Long poll: not ready yet (code {}), asking again every {} ms.", code,
                         longPollPause.count());
        } else {
            spdlog::debug("Long poll: not ready yet (code {}).", code);
        }
    }

private:
    std::set<int> seen_;
};

} // namespace

Response performLongPollRequest(Request& request, net::RequestMethod method,
                                std::string_view body) {
    return performLongPollRequest(RequestExecutor::getInstance(), request, method, body,
                                  LongPollClock{});
}

Response performLongPollRequest(RequestExecutor& executor, Request& request,
                                net::RequestMethod method, std::string_view body,
                                const LongPollClock& clock) {
    // The deadline reads the time through the clock's own now function, so a test clock drives
    // both the start and each later left().
    const Deadline deadline{clock.now() + longPollDeadline, clock.now};
    NotReadyLog notReady;
    for (;;) {
        StopScope::throwIfRequested();
        if (deadline.left() == std::chrono::milliseconds::zero()) {
            throwTimedOut();
        }
        try {
            Response response = executor.performRequest(request, method, body, deadline);
            if (!isNotReady(response.httpCode())) {
                return response;
            }
            notReady.note(response.httpCode());
        } catch (const DeadlinePassed&) {
            throwTimedOut();
        } catch (const EHttp& e) {
            if (!isNotReady(e.status())) {
                throw;
            }
            notReady.note(e.status());
        }
        // The pause never outlasts the deadline: with 400 ms left it waits 400 ms, not 1000, and
        // with none left it skips the wait.
        if (const auto left = deadline.left(); left > std::chrono::milliseconds::zero()) {
            clock.wait(std::min(longPollPause, left));
        }
    }
}

} // namespace webNew
