#include "webclient/task_on_thread.h"

#include "webclient/stop_request.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QScopeGuard>
#include <QThread>
#include <stdexcept>

namespace webNew {

namespace {

[[noreturn]] void throwNotPosted() {
    throw std::logic_error("Cannot post a task to the thread of its context.");
}

} // namespace

void runOnThreadOf(QObject& context, const std::function<void()>& task) {
    if (QThread::currentThread() == context.thread()) {
        task();
        return;
    }
    StopRequest* const stop = StopScope::current();
    if (stop == nullptr) {
        if (!QMetaObject::invokeMethod(
                &context, [&task] { task(); }, Qt::BlockingQueuedConnection)) {
            throwNotPosted();
        }
        return;
    }
    QEventLoop loop;
    bool ended = false;
    const QMetaObject::Connection stopped =
        QObject::connect(stop, &StopRequest::requested, &loop, &QEventLoop::quit);
    const bool posted = QMetaObject::invokeMethod(
        &context,
        [&task, &loop, &ended, stop] {
            // Posted, not emitted: once the event is queued nothing here touches the caller's
            // objects, which go as soon as it has run.
            const auto tell = qScopeGuard([&loop, &ended] {
                QMetaObject::invokeMethod(
                    &loop,
                    [&loop, &ended] {
                        ended = true;
                        loop.quit();
                    },
                    Qt::QueuedConnection);
            });
            const StopScope scope(*stop);
            task();
        },
        Qt::QueuedConnection);
    if (!posted) {
        QObject::disconnect(stopped);
        throwNotPosted();
    }
    if (!stop->isRequested()) {
        loop.exec(QEventLoop::AllEvents);
    }
    QObject::disconnect(stopped);
    // The task sees the stop in its own scope and ends within moments.
    while (!ended) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

} // namespace webNew
