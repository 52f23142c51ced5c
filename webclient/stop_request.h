#pragma once
// Stopping the requests and waits that a thread makes for something a person may give up on
// (the browser sign-in's long poll): the owner asks for the stop, and whatever of them runs or
// comes next ends at once with RequestStopped.

#include <QObject>
#include <atomic>
#include <stdexcept>

namespace webNew {

// Asked for once; seen by the requests and waits of the threads in its scope.
class StopRequest : public QObject {
    Q_OBJECT

public:
    // Safe from any thread; only the first call signals.
    void request();
    bool isRequested() const { return requested_.load(); }

signals:
    void requested();

private:
    std::atomic<bool> requested_{false};
};

// A request or wait ended by a stop request; an attempt that was in flight was aborted.
class RequestStopped : public std::runtime_error {
public:
    RequestStopped() : std::runtime_error("The request was stopped.") {}
};

// While it lives, the requests and waits of this thread end with RequestStopped as soon as the
// stop is asked for, and their local event loops let user input through, so that a person can
// ask for it. Scopes nest; the innermost counts.
class StopScope {
public:
    explicit StopScope(StopRequest& stop);
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

    // The innermost scope's stop request on this thread, or null.
    static StopRequest* current();
    // Throws RequestStopped when this thread's stop has been asked for.
    static void throwIfRequested();

private:
    StopRequest* outer_;
};

} // namespace webNew
