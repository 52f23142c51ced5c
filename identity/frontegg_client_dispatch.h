#pragma once
// How every public call of the identity client reaches the network thread. Only the files that
// implement the calls include this.

#include "identity/frontegg_client.h"
#include "webclient/call_deadline.h"
#include "webclient/network_access_manager.h"
#include "webclient/request_executor.h"
#include "webclient/task_on_thread.h"

#include <QNetworkAccessManager>
#include <QThread>
#include <boost/thread/future.hpp>
#include <exception>
#include <mutex>
#include <optional>
#include <type_traits>

namespace frontegg {

namespace detail {

// The network manager's invocation lock for one public call. A thread that holds it already
// (a call made from the event loop in which an earlier call of that thread waits) would wait
// for itself: the call fails with ClientBusy instead.
class InvocationLock {
public:
    explicit InvocationLock(const net::NetworkAccessManager& manager);
    ~InvocationLock();
    InvocationLock(const InvocationLock&) = delete;
    InvocationLock& operator=(const InvocationLock&) = delete;

private:
    std::unique_lock<std::mutex> lock_;
};

} // namespace detail

template <typename Work>
auto FronteggClient::dispatch(Work work) const {
    using Result = std::invoke_result_t<Work&>;
    // A call made on the GUI thread holds it, the network thread's part included: all its
    // requests end within the call time limit, counted from here.
    std::optional<webNew::Deadline> bound;
    if (webNew::onApplicationThread()) {
        bound = webNew::callDeadline();
    }
    const auto boundedWork = [&work, &bound]() -> Result {
        std::optional<webNew::DeadlineScope> scope;
        if (bound) {
            scope.emplace(*bound);
        }
        return work();
    };
    net::NetworkAccessManager& manager =
        webNew::RequestExecutor::getInstance().networkAccessManager();
    QNetworkAccessManager& qnam = manager.manager();
    const detail::InvocationLock lock(manager);
    if (QThread::currentThread() == qnam.thread()) {
        return boundedWork();
    }
    // Boost's own capture slices the standard exception classes down to their base; the
    // std::exception_ptr keeps the exact type for the caller.
    std::exception_ptr raised;
    boost::packaged_task<Result> task([&boundedWork, &raised]() -> Result {
        try {
            return boundedWork();
        } catch (...) {
            raised = std::current_exception();
            throw;
        }
    });
    auto future = task.get_future();
    // The caller waits until the task has run, so the task and the work may live on its stack.
    // Within a stop scope it waits as the long poll does: a person can end the call at once.
    webNew::runOnThreadOf(qnam, [&task] { task(); });
    try {
        return future.get();
    } catch (...) {
        if (raised) {
            std::rethrow_exception(raised);
        }
        throw;
    }
}

} // namespace frontegg
