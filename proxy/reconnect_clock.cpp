/*
 * Supplies the steady-clock ReconnectClock and the wait owed before the next connection attempt,
 * given the time since the last one.
 */
#include "proxy/reconnect_clock.h"

#include <QThread>

namespace {

class SteadyReconnectClock final : public ReconnectClock {
public:
    time_point now() const override { return std::chrono::steady_clock::now(); }
    void sleep(std::chrono::seconds duration) override {
        QThread::sleep(static_cast<unsigned long>(duration.count()));
    }
};

} // namespace

std::shared_ptr<ReconnectClock> steadyReconnectClock() {
    return std::make_shared<SteadyReconnectClock>();
}

std::chrono::seconds reconnectDelay(std::chrono::nanoseconds elapsed) noexcept {
    if (elapsed >= reconnectSpacing) {
        return std::chrono::seconds{0};
    }
    if (elapsed < std::chrono::nanoseconds{0}) {
        return reconnectSpacing;
    }
    // Elapsed time is truncated to whole seconds: 3.7 s waits 7 s, 9.5 s waits 1 s.
    return reconnectSpacing - std::chrono::duration_cast<std::chrono::seconds>(elapsed);
}
