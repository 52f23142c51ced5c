#include "webclient/network_thread.h"

#include "webclient/request_executor.h"

#include <cstdlib>

namespace utils {

namespace {

NetworkAccessManagerThread* runningThread = nullptr;

// Registered once the executor exists, so that it runs before the executor's destructor:
// the executor and its manager must never be destroyed while their thread runs.
void stopNetworkThread() {
    if (runningThread != nullptr) {
        runningThread->quit();
        runningThread->wait();
    }
}

} // namespace

void NetworkAccessManagerThread::init() {
    static NetworkAccessManagerThread thread;
    // A concurrent caller waits here until the first one has seen the executor created.
    [[maybe_unused]] static const bool started = [] {
        EnhancedSignalAwaiter awaiter;
        awaiter.init(&thread.ready_, &Signaller::signalEmitted);
        thread.start(QThread::InheritPriority);
        awaiter.await();
        runningThread = &thread;
        std::atexit(&stopNetworkThread);
        return true;
    }();
}

NetworkAccessManagerThread::~NetworkAccessManagerThread() {
    quit();
    wait();
}

void NetworkAccessManagerThread::run() {
    webNew::RequestExecutor::getInstance();
    emit ready_.signalEmitted();
    exec();
}

} // namespace utils
