#pragma once
// Waiting on the calling thread for one signal of an object that may live on another thread,
// in a local event loop that leaves user input queued (outside a stop scope).

#include <QEventLoop>
#include <QMetaMethod>
#include <QObject>

namespace utils {

// Relays a signal onto the thread it lives on.
class Signaller : public QObject {
    Q_OBJECT

signals:
    void signalEmitted();
};

} // namespace utils

// Lives on the stack of the thread that waits, for one wait at a time.
class EnhancedSignalAwaiter {
public:
    EnhancedSignalAwaiter() = default;
    EnhancedSignalAwaiter(const EnhancedSignalAwaiter&) = delete;
    EnhancedSignalAwaiter& operator=(const EnhancedSignalAwaiter&) = delete;

    // Arms the awaiter on the sender's signal. An earlier arming's link to the loop is
    // dropped; its sender stays connected to the relay, being finished and discarded by then.
    // May run on any thread while the waiting thread is not inside await(). A signal emitted
    // on another thread is queued to the waiting thread, so one that fires before await() is
    // not lost.
    template <typename Sender, typename... Args>
    void init(const Sender* sender, void (Sender::*signal)(Args...)) {
        disarm();
        // By method, not by functor: Qt 5 takes a reference on a functor's slot object while it
        // queues a call on the sender's thread, and never gives it back when the relay is
        // destroyed meanwhile, as a stopped call's relay is while Qt's HTTP thread emits to it.
        QObject::connect(sender, QMetaMethod::fromSignal(signal), &relay_,
                         QMetaMethod::fromSignal(&utils::Signaller::signalEmitted));
        QObject::connect(&relay_, &utils::Signaller::signalEmitted, &loop_, [this] {
            arrived_ = true;
            loop_.quit();
        });
    }

    // Returns once the armed signal has reached this thread, or, within a webNew::StopScope,
    // once its stop is asked for; there the loop lets user input through.
    void await();

private:
    void disarm();

    utils::Signaller relay_;
    QEventLoop loop_;
    // Only touched on the waiting thread, or while it is blocked in a call that arms us. Lets
    // await() return at once for a signal that arrived before the loop ran: quitting a loop
    // that is not running has no effect on its next run.
    bool arrived_ = false;
};
