// The awaiter's link to a sender on another thread, as a call's link to its reply on Qt's HTTP
// thread: what the sender's thread queues reaches the waiting thread, and an awaiter destroyed
// while that thread emits leaves nothing behind (LeakSanitizer tells at the program's exit).

#include "webclient/signal_awaiter.h"

#include <QObject>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Many awaiters armed on a signal that another thread emits without pause, each destroyed at once
// as a stopped call's is, every hundredth after its wait: each wait ends with a signal from that
// thread, and the links of those destroyed while it emitted are gone with them.
TEST(SignalAwaiter, GoneWhileAnotherThreadEmitsLeavesNothingBehind) {
    utils::Signaller sender;
    std::atomic<bool> done{false};
    const std::unique_ptr<QThread> emitting(QThread::create([&] {
        while (!done.load()) {
            emit sender.signalEmitted();
        }
    }));
    emitting->start();
    // Ends a wait that nothing reaches, instead of the test.
    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&] {
        timedOut = true;
        emit sender.signalEmitted();
    });
    constexpr int awaiters = 20000;
    for (int i = 1; i <= awaiters && !timedOut; ++i) {
        EnhancedSignalAwaiter awaiter;
        awaiter.init(&sender, &utils::Signaller::signalEmitted);
        if (i % 100 == 0) {
            limit.start(10s);
            awaiter.await();
            limit.stop();
        }
    }
    done = true;
    emitting->wait();
    EXPECT_FALSE(timedOut) << "a wait was not reached by the other thread's signal";
}

} // namespace
