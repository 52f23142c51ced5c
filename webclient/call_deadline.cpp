/*
 * Keeps the call time limit in an atomic so it can be changed from any thread, and builds
 * steady-clock deadlines from it. Keeps a per-thread chain of DeadlineScope objects, whose
 * innermost deadline current() returns. Scopes must end in reverse order of construction, as
 * automatic variables do.
 */
#include "webclient/call_deadline.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>

namespace webNew {

namespace {

std::atomic<std::chrono::milliseconds::rep> limitMs{defaultCallTimeLimit.count()};

thread_local const Deadline* innermost = nullptr;

} // namespace

std::chrono::milliseconds callTimeLimit() {
    return std::chrono::milliseconds(limitMs.load());
}

void setCallTimeLimit(std::chrono::milliseconds limit) {
    limitMs.store(limit.count());
}

Deadline callDeadline() {
    const std::chrono::milliseconds limit = callTimeLimit();
    // The margin is a twentieth of the limit, capped: 120000 ms gives 6000, cut to 5000, while
    // 40000 ms gives 2000.
    return Deadline{std::chrono::steady_clock::now() + limit, &std::chrono::steady_clock::now,
                    std::min(maxAttemptMargin, limit / 20)};
}

bool onApplicationThread() {
    const QCoreApplication* const app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

DeadlineScope::DeadlineScope(Deadline deadline)
    : deadline_(std::move(deadline)), outer_(innermost) {
    if (outer_ != nullptr && outer_->left() < deadline_.left()) {
        deadline_ = *outer_;
    }
    innermost = &deadline_;
}

DeadlineScope::~DeadlineScope() {
    innermost = outer_;
}

const Deadline* DeadlineScope::current() {
    return innermost;
}

} // namespace webNew
