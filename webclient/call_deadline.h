#pragma once
// The bound of a call that holds the GUI thread, over all its attempts and waits, and the scope
// that puts a deadline on every request a thread performs meanwhile.

#include "webclient/request_executor.h"

#include <chrono>

namespace webNew {

inline constexpr std::chrono::milliseconds defaultCallTimeLimit{120000};

// defaultCallTimeLimit unless a test has set another.
std::chrono::milliseconds callTimeLimit();
void setCallTimeLimit(std::chrono::milliseconds limit);

// The attempt margin of a call deadline: a twentieth of the limit, at most this.
inline constexpr std::chrono::milliseconds maxAttemptMargin{5000};

// The call time limit from now, on the steady clock, with its attempt margin.
Deadline callDeadline();

// Whether the calling thread is the one the application object lives on.
bool onApplicationThread();

// While it lives, every request that this thread performs through an executor ends by the
// deadline; an inner scope with a later deadline does not extend an outer one.
class DeadlineScope {
public:
    explicit DeadlineScope(Deadline deadline);
    ~DeadlineScope();
    DeadlineScope(const DeadlineScope&) = delete;
    DeadlineScope& operator=(const DeadlineScope&) = delete;

    // The innermost scope's deadline on this thread, or null.
    static const Deadline* current();

private:
    Deadline deadline_;
    const Deadline* outer_;
};

} // namespace webNew
