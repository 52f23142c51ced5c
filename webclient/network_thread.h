#pragma once
// The network thread: runs the event loop that owns the request executor, its network access
// manager and every reply.

#include "webclient/signal_awaiter.h"

#include <QThread>

namespace utils {

class NetworkAccessManagerThread : public QThread {
public:
    // Starts the thread once and returns when the executor and its manager exist on it; later
    // calls return at once. Call after the Qt application object exists and before any
    // request.
    static void init();

    // Asks the thread to quit and waits for it without a time limit.
    ~NetworkAccessManagerThread() override;

protected:
    void run() override;

private:
    NetworkAccessManagerThread() = default;

    // Emitted by run() once the executor exists; QThread::started comes before run().
    Signaller ready_;
};

} // namespace utils
