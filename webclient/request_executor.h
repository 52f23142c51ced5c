#pragma once
// Performs requests through the one network access manager: applies the authentication,
// accepts the TLS errors the request allows, retries under the request's error policy with
// waits between attempts, and raises every failure as an exception with a user-facing message.

#include "common/wexception.h"
#include "webclient/network_access_manager.h"
#include "webclient/request.h"
#include "webclient/request_method.h"
#include "webclient/response.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <spdlog/logger.h>
#include <string_view>

namespace webNew {

// Where the executor writes its request and retry lines, and an optional callback given the
// response of every attempt.
struct LoggerWrapper {
    spdlog::logger* logger = nullptr; // not owned, never null
    void (*onResponse)(spdlog::logger&, const Response&) = nullptr;
};

using RequestBody = net::RequestBody;

// Blocks the calling thread for the period between two attempts.
using RetryWait = std::function<void(std::chrono::milliseconds)>;

using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

// The moment by which a call must end, read on its own clock.
struct Deadline {
    std::chrono::steady_clock::time_point at;
    SteadyNow now;
    // The least time left with which an attempt starts (when its own time-out is not shorter):
    // an attempt cut at the deadline may have reached the server, and one that creates
    // something then delivers nothing.
    std::chrono::milliseconds attemptMargin{0};

    // Zero once the moment has come.
    std::chrono::milliseconds left() const;
};

// The longest reply body read. A reply that announces more is ended before its body is read;
// one whose body passes the limit is ended there, nothing past it read (net::LimitedReplyBody).
inline constexpr std::size_t maxReplyBytes = 4 * 1024 * 1024;

// The user-facing text of a request that took too long.
extern const wchar_t* const timedOutText;
// The user-facing text of a request whose policy forbids a resend, after its connection closed
// before the reply.
extern const wchar_t* const connectionLostText;

// Raised instead of another attempt or wait once a call's deadline has come: the time-out
// error, with its text.
class DeadlinePassed : public ClientError {
public:
    DeadlinePassed() : ClientError(timedOutText) {}
};

// A transport failure (a network-layer error of the reply) that persisted after the last retry.
class TransportFailure : public ClientError {
public:
    TransportFailure(int networkError, const std::wstring& description)
        : ClientError(description), networkError_(networkError) {}
    // The reply's QNetworkReply::NetworkError.
    int networkError() const noexcept { return networkError_; }

private:
    int networkError_;
};

// A network proxy's refusal of the user name and password written in its address, which Qt sent
// it: told apart from a proxy that asks for them.
class ProxyRefusesCredentials : public EHttp {
public:
    ProxyRefusesCredentials(int status, std::string body);
};

// Waits for a precise timer in a local event loop that leaves user input queued, until the
// period has passed on the steady clock. Within a StopScope it ends with RequestStopped as soon
// as the stop is asked for.
void waitOnTimer(std::chrono::milliseconds period);

// The error of a reply longer than maxReplyBytes, naming the call.
class ReplyTooLarge : public ClientError {
public:
    explicit ReplyTooLarge(std::string_view call);
};

class RequestExecutor {
public:
    // The process's executor, created on first use; the network thread makes that first use,
    // so that the executor and its manager live on it.
    static RequestExecutor& getInstance();

    // The manager is created on the calling thread. Tests pass a wait that does not sleep.
    explicit RequestExecutor(RetryWait wait = waitOnTimer);
    RequestExecutor(const RequestExecutor&) = delete;
    RequestExecutor& operator=(const RequestExecutor&) = delete;

    net::NetworkAccessManager& networkAccessManager() { return manager_; }

    // Writes the request's authentication into its Qt request.
    void authorizeRequest(Request& request);

    // Returns the successful response, or raises EHttp, ClientError, std::runtime_error or
    // std::logic_error. May run on any thread; that thread waits in local event loops. An
    // attempt lasts at most the request's transfer time-out (else the manager's) in all, however
    // its bytes trickle in, and reads at most maxReplyBytes (ReplyTooLarge, not retried).
    // Within a DeadlineScope the call also ends by the scope's deadline; within a StopScope it
    // ends with RequestStopped once the stop is asked for, aborting an attempt in flight.
    Response performRequest(Request& request, LoggerWrapper& wrapper, net::RequestMethod method,
                            RequestBody body);
    Response performRequest(Request& request, spdlog::logger& logger, net::RequestMethod method,
                            RequestBody body);
    // Logs nothing.
    Response performRequest(Request& request, net::RequestMethod method, RequestBody body);
    // Logs nothing and ends by the deadline: it is checked before every attempt and every wait,
    // a wait or an attempt lasts at most the time left (a reply still running then is
    // aborted), no attempt starts with less time left than it may need (the deadline's margin,
    // or its own time-out when shorter), a wait that would leave less is not begun, and a call
    // that fails on the network once the deadline has come raises DeadlinePassed.
    Response performRequest(Request& request, net::RequestMethod method, RequestBody body,
                            const Deadline& deadline);

private:
    Response perform(Request& request, LoggerWrapper& wrapper, net::RequestMethod method,
                     RequestBody body, const Deadline* deadline);

    net::NetworkAccessManager manager_;
    RetryWait wait_;
};

// Through the process's executor.
Response performRequest(Request& request, LoggerWrapper& wrapper, net::RequestMethod method,
                        RequestBody body);
Response performRequest(Request& request, spdlog::logger& logger, net::RequestMethod method,
                        RequestBody body);
Response performRequest(Request& request, net::RequestMethod method, RequestBody body);

} // namespace webNew
