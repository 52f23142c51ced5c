#include "webclient/signal_awaiter.h"

void EnhancedSignalAwaiter::await() {
    if (!arrived_) {
        loop_.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

void EnhancedSignalAwaiter::disarm() {
    // Only the relay's outgoing connections: an earlier sender is finished and discarded.
    QObject::disconnect(&relay_, nullptr, nullptr, nullptr);
    arrived_ = false;
}
