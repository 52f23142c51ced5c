#include "webclient/signal_awaiter.h"

#include "webclient/stop_request.h"

void EnhancedSignalAwaiter::await() {
    if (arrived_) {
        return;
    }
    webNew::StopRequest* const stop = webNew::StopScope::current();
    if (stop == nullptr) {
        loop_.exec(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    // The caller sees the stop and ends; a person may ask for it meanwhile.
    const QMetaObject::Connection stopped =
        QObject::connect(stop, &webNew::StopRequest::requested, &loop_, &QEventLoop::quit);
    if (!stop->isRequested()) {
        loop_.exec(QEventLoop::AllEvents);
    }
    QObject::disconnect(stopped);
}

void EnhancedSignalAwaiter::disarm() {
    // Only the relay's outgoing connections: an earlier sender is finished and discarded.
    QObject::disconnect(&relay_, nullptr, nullptr, nullptr);
    arrived_ = false;
}
