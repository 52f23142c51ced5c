/*
 * Each thread keeps its innermost stop in one pointer, which StopScope objects set and restore in
 * nesting order.
 */
#include "webclient/stop_request.h"

namespace webNew {

namespace {

thread_local StopRequest* innermostStop = nullptr;

} // namespace

void StopRequest::request() {
    // exchange returns the previous value, so only the first of concurrent calls emits.
    if (!requested_.exchange(true)) {
        emit requested();
    }
}

StopScope::StopScope(StopRequest& stop) : outer_(innermostStop) {
    innermostStop = &stop;
}

StopScope::~StopScope() {
    innermostStop = outer_;
}

StopRequest* StopScope::current() {
    return innermostStop;
}

void StopScope::throwIfRequested() {
    if (innermostStop != nullptr && innermostStop->isRequested()) {
        throw RequestStopped();
    }
}

} // namespace webNew
