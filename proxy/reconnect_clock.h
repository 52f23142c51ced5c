#pragma once
// Spacing of the WebSocket client's connection attempts: at least 10 seconds, counted in whole
// seconds, from one attempt to the next. The clock and the sleep are replaceable so that tests
// need not wait for real seconds.

#include <chrono>
#include <memory>

// The monotonic time of the attempts and the blocking wait between them.
class ReconnectClock {
public:
    using time_point = std::chrono::steady_clock::time_point;

    virtual ~ReconnectClock() = default;
    virtual time_point now() const = 0;
    // Blocks the calling thread.
    virtual void sleep(std::chrono::seconds duration) = 0;
};

// std::chrono::steady_clock and QThread::sleep.
std::shared_ptr<ReconnectClock> steadyReconnectClock();

inline constexpr std::chrono::seconds reconnectSpacing{10};

// How long to wait before the next attempt when `elapsed` has passed since the last one:
// 10 seconds less the whole seconds elapsed, nothing from 10 seconds on. A negative elapsed
// time waits the full 10 seconds, never more.
std::chrono::seconds reconnectDelay(std::chrono::nanoseconds elapsed) noexcept;
