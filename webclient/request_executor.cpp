/*
 * Sends a Request through a shared network manager, waits for its reply synchronously and turns
 * the outcome into a Response or an exception. perform sets the content type, marks the Qt request
 * with a per-call originating object and writes the authentication, then runs a Call. Call::send
 * makes one attempt: it checks for a stop and the deadline, attaches per-reply hooks for TLS
 * errors, the size limit and an abort timer, then waits and raises for oversized replies,
 * untrusted certificates and refused proxy credentials. Call::run resends for the NTLM handshake
 * and then retries as the error policy says, and finish judges the last reply.
 */
#include "webclient/request_executor.h"

#include "common/str_encoding.h"
#include "common/wexception.h"
#include "system/u_CreateLogger.h"
#include "webclient/call_deadline.h"
#include "webclient/certificate_trust.h"
#include "webclient/error_handling_retrier.h"
#include "webclient/error_policies.h"
#include "webclient/limited_reply_body.h"
#include "webclient/net_utils.h"
#include "webclient/proxy_challenge_gate.h"
#include "webclient/proxy_user.h"
#include "webclient/reply_text.h"
#include "webclient/service_unreachable.h"
#include "webclient/signal_awaiter.h"
#include "webclient/stop_request.h"

#include <QAuthenticator>
#include <QSslError>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cwctype>
#include <fmt/format.h>
#include <fmt/xchar.h>
#include <memory>
#include <optional>
#include <spdlog/spdlog.h>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace webNew {

namespace {

// A message of the error texts' form: its first letter a capital, a line of its own.
std::wstring sentenceOf(std::string_view text) {
    // Used for proxyRefusesText, so that exception's message reads like the other error texts.
    std::wstring sentence = str::u2w(text);
    sentence.front() = std::towupper(sentence.front());
    return sentence + L"\n";
}

// NTLM answers its challenge with 401 until the handshake is through: resend at once.
class NtlmAuthRetrier : public net::RequestRetrier {
public:
    // At most 3 resends. If every reply is 401, the first send and three resends are made, and the
    // fourth 401 goes on to the error policy. A period of 0 makes retry skip both the wait and its
    // deadline trimming.
    NtlmAuthRetrier() : RequestRetrier(3) {}
    bool needRetry(const QNetworkReply& reply) const override {
        return retriesDone() < maxRetries() && net::getCode(reply) == 401;
    }
    std::int64_t retryPeriod(const QNetworkReply&) const override { return 0; }
};

// The whole URL, query included, is used for warning and debug lines; errors and exceptions use
// callOf instead.
std::string urlOf(const Request& request) {
    return request.request().url().toString().toStdString();
}

// The call as errors name it: the address without its query.
std::string callOf(const Request& request) {
    return addressWithoutQuery(request.request().url().toString().toStdString());
}

std::wstring sizeText() {
    // Integer division, so a limit that is not a whole number of MiB is shown rounded down.
    return fmt::format(L"{} MiB", maxReplyBytes / (1024 * 1024));
}

// Logs nothing.
LoggerWrapper silentWrapper() {
    // The null logger is created once and kept alive by the static pointer, so the raw pointer in
    // every wrapper stays valid. No onResponse hook is set.
    static const std::shared_ptr<spdlog::logger> silent = utils::getNullLogger();
    return {silent.get(), nullptr};
}

// Lets the handshake through when every reported error is one the request may ignore.
void acceptIgnorableSslErrors(QNetworkReply& reply, const SslErrorSet& ignorable) {
    // A direct connection runs the handler on the reply's thread while the handshake waits, which
    // is where ignoreSslErrors takes effect. The errors are recorded first in every case, so send
    // can explain a failed handshake later. One error outside the set, such as CertificateRevoked,
    // leaves the handshake to fail.
    QObject::connect(
        &reply, &QNetworkReply::sslErrors, &reply,
        [reply = &reply, ignorable](const QList<QSslError>& errors) {
            recordSslErrors(*reply, errors);
            for (const QSslError& error : errors) {
                const bool ignored = ignorable.contains(error.error());
                spdlog::info("SSL error occurred. Code: {}. Message: {}. Error ignored: {}",
                             static_cast<int>(error.error()), error.errorString().toStdString(),
                             ignored);
                if (!ignored) {
                    return;
                }
            }
            spdlog::info("All SSL errors were ignored.");
            reply->ignoreSslErrors();
        },
        Qt::DirectConnection);
}

// How long one attempt may take in all: the request's transfer time-out, else the manager's, at
// most the time left before the deadline; nothing when neither bounds it. Qt's own transfer
// time-out restarts with every byte that arrives, so it cannot bound a reply that trickles.
std::optional<std::chrono::milliseconds>
attemptLimit(const QNetworkRequest& request, const QNetworkAccessManager& manager,
             std::optional<std::chrono::milliseconds> left) {
    // A transferTimeout of 0 or less means none. For example, request 0, manager 30000 and 12000
    // left gives 12000; request 5000 with no deadline gives 5000; both 0 with no deadline gives
    // nothing.
    const int own =
        request.transferTimeout() > 0 ? request.transferTimeout() : manager.transferTimeout();
    if (own <= 0) {
        return left;
    }
    const std::chrono::milliseconds limit(own);
    return left ? std::min(limit, *left) : limit;
}

// Aborts the reply, on its own thread, once the limit has passed; the reply then ends with
// OperationCanceledError, as Qt's transfer time-out ends it.
void abortAfter(QNetworkReply& reply, std::chrono::milliseconds limit) {
    // The timer is the reply's child, so it is deleted with the reply. Using the reply as context
    // runs abort on the reply's thread, and finished stops the timer so a completed reply is not
    // aborted. The limit is clamped to 1..INT_MAX ms for QTimer's int, so a zero limit aborts
    // almost at once.
    auto* timer = new QTimer(&reply);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, &reply, &QNetworkReply::abort);
    QObject::connect(&reply, &QNetworkReply::finished, timer, &QTimer::stop);
    timer->start(static_cast<int>(std::clamp<long long>(limit.count(), 1, INT_MAX)));
}

// The deadline that comes first; null when there is none.
const Deadline* earlier(const Deadline* a, const Deadline* b) {
    // On a tie, a is kept.
    if (a == nullptr || b == nullptr) {
        return a != nullptr ? a : b;
    }
    return b->left() < a->left() ? b : a;
}

// One call of performRequest: its attempts and the response they fill.
class Call {
public:
    // Holds references to the manager, the wait, the request and the wrapper. A Call lives only as
    // the temporary in perform, which keeps it inside their lifetimes.
    Call(net::NetworkAccessManager& manager, const RetryWait& wait, Request& request,
         LoggerWrapper& wrapper, net::RequestMethod method, RequestBody body,
         const Deadline* deadline)
        : manager_(manager), wait_(wait), request_(request), wrapper_(wrapper), method_(method),
          body_(std::move(body)), deadline_(deadline) {}

    Response run();

private:
    void send();
    // Waits for the period, when there is one, and sends again.
    void retry(utils::Retrier<QNetworkReply>& retrier, std::int64_t period);
    Response finish(const ErrorHandlingRetrier& retrier);

    spdlog::logger& log() { return *wrapper_.logger; }
    // The time left before the deadline; raises DeadlinePassed once it has come. Without a
    // deadline, nothing.
    std::optional<std::chrono::milliseconds> requireTimeLeft() const;
    // The least time left with which an attempt starts: the deadline's margin, or the
    // attempt's own time-out when shorter.
    std::chrono::milliseconds attemptNeed() const;

    net::NetworkAccessManager& manager_;
    const RetryWait& wait_;
    Request& request_;
    LoggerWrapper& wrapper_;
    net::RequestMethod method_;
    RequestBody body_;
    const Deadline* deadline_; // null: none
    // Replaced by each attempt, so run and finish judge the latest one.
    Response response_;
    // The last attempt's network proxy carries a user name, which Qt answers its challenge with.
    bool proxyUser_ = false;
};

Response Call::run() {
    send();
    // NTLM's 401 replies are resent before the policy sees anything, so the policy judges the
    // reply that comes after the handshake.
    if (std::holds_alternative<NtlmAuthData>(request_.getAuthData())) {
        NtlmAuthRetrier ntlm;
        while (ntlm.needRetry(response_.reply())) {
            retry(ntlm, ntlm.retryPeriod(response_.reply()));
        }
    }
    const ErrorHandler& policy = request_.getErrorHandler();
    // A status the policy ignores is returned as it stands, even an error code, without retries or
    // finish.
    if (policy.wantIgnoreHttpCode(response_.httpCode())) {
        return std::move(response_);
    }
    ErrorHandlingRetrier retrier(policy, response_);
    while (retrier.needRetry(response_.reply())) {
        const std::int64_t period = retrier.retryPeriod(response_.reply());
        // A reply cut at its time-out may carry the status it had begun with: the cut is named.
        const bool cut = response_.reply().error() == QNetworkReply::OperationCanceledError;
        log().warn(
            "Request to {} failed with code {}{}. Wait for {}ms and retry it. Attempt {}/{}.",
            urlOf(request_), response_.httpCode(), cut ? " (timed out)" : "", period,
            retrier.retriesDone() + 1, retrier.maxRetries());
        retry(retrier, period);
    }
    return finish(retrier);
}

// Deadline::left never goes below zero, so zero stands for a passed deadline.
std::optional<std::chrono::milliseconds> Call::requireTimeLeft() const {
    if (deadline_ == nullptr) {
        return std::nullopt;
    }
    const std::chrono::milliseconds left = deadline_->left();
    if (left <= std::chrono::milliseconds::zero()) {
        throw DeadlinePassed();
    }
    return left;
}

// Only the request's or the manager's own time-out counts here, not the time left. For example, a
// margin of 2000 ms with an own limit of 30000 ms needs 2000; an own limit of 500 ms needs 500;
// with no deadline and no time-out, the need is 0.
std::chrono::milliseconds Call::attemptNeed() const {
    const std::chrono::milliseconds margin =
        deadline_ != nullptr ? deadline_->attemptMargin : std::chrono::milliseconds::zero();
    const std::optional<std::chrono::milliseconds> own =
        attemptLimit(request_.request(), manager_.manager(), std::nullopt);
    return own ? std::min(*own, margin) : margin;
}

void Call::send() {
    StopScope::throwIfRequested();
    // A copy per attempt, so the credentials kept for the reply's policies stay off the stored
    // request.
    QNetworkRequest qtRequest = request_.request();
    const std::optional<std::chrono::milliseconds> left = requireTimeLeft();
    // For example, with 1500 ms left and an attempt that may need 2000 ms, nothing is sent and
    // DeadlinePassed is raised.
    if (const auto need = attemptNeed(); left && *left < need) {
        log().warn("Request to {} not sent: {}ms left before the call's deadline, an attempt "
                   "may need {}ms.",
                   urlOf(request_), left->count(), need.count());
        throw DeadlinePassed();
    }
    const std::optional<std::chrono::milliseconds> limit =
        attemptLimit(qtRequest, manager_.manager(), left);
    // Only a body held as text is scanned for credential members; with other body kinds, only the
    // Authorization header is looked at.
    const std::string_view* bytes = std::get_if<std::string_view>(&body_);
    keepSentCredentials(qtRequest,
                        sentCredentials(qtRequest, bytes != nullptr ? *bytes : std::string_view()));
    log().debug("Making request to {}. Ignore SSL errs mode: {}", urlOf(request_),
                request_.wantIgnoreSelfSignedSslErrors());
    // Restarted per attempt, so recordExecutionTime below measures this attempt, including the
    // wait for its reply.
    request_.startExecutionTimer();
    // Filled on the reply's thread; read here once the reply has finished.
    std::shared_ptr<net::LimitedReplyBody> replyBody;
    // The hook runs on the reply's thread as the reply is created. Everything its handlers use is
    // captured by value, except the two outputs that are read after the wait.
    net::RequestData data{std::move(qtRequest), method_, body_,
                          [ignorable = request_.ignorableSslErrors(), limit, &replyBody,
                           &proxyUser = proxyUser_](QNetworkReply& reply) {
                              acceptIgnorableSslErrors(reply, ignorable);
                              proxyUser = reply.manager() != nullptr &&
                                          net::proxyCarriesUser(*reply.manager(), reply.url());
                              replyBody = net::LimitedReplyBody::attach(reply, maxReplyBytes);
                              if (limit) {
                                  abortAfter(reply, *limit);
                              }
                          }};
    // sendOnce is set when the policy does not allow resending after a transport failure. A reply
    // that then ends with ContentReSendError is reported by finish as a lost connection.
    data.sendOnce = !request_.getErrorHandler().mayResendAfterTransportFailure();
    EnhancedSignalAwaiter awaiter;
    net::NetworkReplyPtr reply = manager_.makeRequest(data, awaiter);
    awaiter.await();
    // A stop requested during the wait wins over the reply's outcome: the reply is aborted and
    // nothing of it is read.
    if (const StopRequest* stop = StopScope::current(); stop != nullptr && stop->isRequested()) {
        if (reply) {
            // On the reply's own thread, before its deletion there.
            QMetaObject::invokeMethod(reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
        }
        throw RequestStopped();
    }
    request_.recordExecutionTime();
    // The size limit is checked before the TLS error and the status, so an oversized reply raises
    // ReplyTooLarge. abortedAtLimit tells whether the reply was cut while arriving or refused.
    if (replyBody && replyBody->passedLimit()) {
        log().error(
            "The reply to {} passed the limit of {} bytes and was {}, execution time: {} ms",
            callOf(request_), maxReplyBytes, replyBody->abortedAtLimit() ? "aborted" : "refused",
            request_.executionTime().count());
        throw ReplyTooLarge(callOf(request_));
    }
    // A failed handshake for which untrustedCertificateReason gives no reason falls through and is
    // judged by finish like other failures.
    if (reply && reply->error() == QNetworkReply::SslHandshakeFailedError) {
        // No attempt changes the certificate: the refusal is final and told as such.
        if (const auto reason = untrustedCertificateReason(recordedSslErrors(*reply))) {
            log().error("The certificate of {} is not trusted: {}", callOf(request_), *reason);
            throw UntrustedCertificate(static_cast<int>(reply->error()), *reason,
                                       reply->errorString().toStdWString());
        }
    }
    // An aborted reply's body is not the server's answer: none is kept.
    std::string bodyRead =
        reply && reply->isOpen() && replyBody ? replyBody->take() : std::string();
    // Only a warning is logged; the response is still built from the bytes that were read.
    if (const auto announced = replyBody ? replyBody->announcedBeyondRead() : std::nullopt;
        announced && reply && reply->isOpen()) {
        log().warn("The {} reply to {} announced {} bytes; the network layer handed on only the "
                   "first {}.",
                   net::getCode(*reply), callOf(request_), *announced, bodyRead.size());
    }
    response_ = Response(std::move(reply), std::move(bodyRead));
    // The wrapper's hook sees every attempt's response, including the ones that are retried.
    if (wrapper_.onResponse != nullptr) {
        wrapper_.onResponse(log(), response_);
    }
    log().debug("Response http code - {}", response_.httpCode());
    // Final, as the proxy's challenge is: no attempt changes the credentials.
    if (const int code = response_.httpCode(); proxyUser_ && isProxyChallenge(code)) {
        log().error("Failed, message: {}, execution time: {} ms", net::proxyRefusesText,
                    request_.executionTime().count());
        throw ProxyRefusesCredentials(code, response_.data());
    }
    // Replies carry tokens and client secrets: the log gets the size, never the text.
    log().trace("  response body - {} bytes", response_.data().size());
}

void Call::retry(utils::Retrier<QNetworkReply>& retrier, std::int64_t period) {
    if (period > 0) {
        std::chrono::milliseconds wait(period);
        if (const auto left = requireTimeLeft()) {
            // A wait after which no attempt may start is not begun.
            if (const auto need = attemptNeed(); *left - std::min(wait, *left) < need) {
                log().warn("Request to {} not retried: {}ms left before the call's deadline, "
                           "a wait of {}ms and an attempt that may need {}ms.",
                           urlOf(request_), left->count(), wait.count(), need.count());
                throw DeadlinePassed();
            }
            wait = std::min(wait, *left);
        }
        // The logged time is measured around wait_, so it shows the real wait rather than the one
        // asked for.
        const auto begin = std::chrono::steady_clock::now();
        wait_(wait);
        log().info("Waited {}ms before attempt {}/{} of the request to {}.",
                   std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - begin)
                       .count(),
                   retrier.retriesDone() + 1, retrier.maxRetries(), urlOf(request_));
    }
    send();
    // Counted only after the attempt is made, so a send that throws leaves the count unchanged.
    retrier.countRetry();
}

// Checks in this order: lost connection, success, network-layer failure, then HTTP error. Each
// failure is logged and thrown.
Response Call::finish(const ErrorHandlingRetrier& retrier) {
    const ErrorHandler& policy = request_.getErrorHandler();
    const QNetworkReply& reply = response_.reply();
    const int code = response_.httpCode();
    const QNetworkReply::NetworkError error = reply.error();
    const long long ms = request_.executionTime().count();
    // A reply cut at its time-out has timed out, whatever status it had begun with.
    const bool timedOut = error == QNetworkReply::OperationCanceledError;

    if (error == QNetworkReply::ContentReSendError) {
        log().error("Connection closed before the reply, request not sent again, execution "
                    "time: {} ms",
                    ms);
        throw ClientError(connectionLostText);
    }
    if (code >= 200 && code <= 299 && !timedOut) {
        if (error == QNetworkReply::NoError) {
            // The last attempt, reached with no retries left, was not judged yet: a reply the
            // policy calls an error must not pass as a success.
            if (retrier.exhausted() && policy.containsError(response_)) {
                throw EHttp(code, response_.data(), policy.getErrorMessage(response_));
            }
            return std::move(response_);
        }
        // A 2xx status that comes with a reply error is raised as a plain runtime_error carrying
        // Qt's text.
        log().error("Http code: {}, reply error code: {}, message: {}, execution time: {}ms", code,
                    static_cast<int>(error), reply.errorString().toStdString(), ms);
        throw std::runtime_error(reply.errorString().toStdString());
    }
    if (net::isNetworkLayerError(error)) {
        // A transfer cut at the deadline is the deadline's failure.
        (void)requireTimeLeft();
        // A cut transfer gets timedOutText rather than Qt's own text for an aborted operation.
        const std::wstring description =
            timedOut ? std::wstring(timedOutText) : reply.errorString().toStdWString();
        log().error("Network layer error: {}, message: {}, execution time: {} ms. Description: {}",
                    static_cast<int>(error), reply.errorString().toStdString(), ms,
                    str::w2u(description));
        throw TransportFailure(static_cast<int>(error), description);
    }
    std::wstring message = policy.getErrorMessage(response_);
    // The count is the policy's maximum; for example, 3 gives "The request was failed in 3
    // attempts: …".
    if (policy.maxRetryCount() != 0) {
        message = fmt::format(L"The request was failed in {} attempts: {}", policy.maxRetryCount(),
                              message);
    }
    // Codes that have a network error text are logged without the code.
    if (networkErrorText(code)) {
        log().error("Failed, message: {}, execution time: {} ms", str::w2u(message), ms);
    } else {
        log().error("Error code: {}, message: {}, execution time: {} ms", code, str::w2u(message),
                    ms);
    }
    throw EHttp(code, response_.data(), message);
}

} // namespace

const wchar_t* const timedOutText = L"The operation took too long and was canceled. The target "
                                    L"resource may be temporarily overloaded. Please try again "
                                    L"later.";

const wchar_t* const connectionLostText =
    L"The connection closed before the server answered. The request was not sent again, as the "
    L"server may have taken it.";

void waitOnTimer(std::chrono::milliseconds period) {
    using Clock = std::chrono::steady_clock;
    // For example, a period of 3,000,000,000 ms first waits INT_MAX (2,147,483,647) ms and then
    // the rest. ceil turns a remainder of 0.4 ms into 1 ms, so the loop never ends early. A stop
    // is checked after each piece.
    const Clock::time_point end = Clock::now() + period;
    // QTimer takes an int: a longer period is waited for in pieces; a timer that fires early
    // is followed by another for the rest.
    for (auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
         left.count() > 0;
         left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now())) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        EnhancedSignalAwaiter awaiter;
        awaiter.init(&timer, &QTimer::timeout);
        timer.start(static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
        awaiter.await();
        StopScope::throwIfRequested();
    }
}

ProxyRefusesCredentials::ProxyRefusesCredentials(int status, std::string body)
    : EHttp(status, std::move(body), sentenceOf(net::proxyRefusesText)) {}

ReplyTooLarge::ReplyTooLarge(std::string_view call)
    : ClientError(fmt::format(L"The reply to {} is larger than the limit of {}; it was not read.",
                              str::u2w(call), sizeText())) {}

RequestExecutor& RequestExecutor::getInstance() {
    // Created on first use. The free performRequest functions all go through it and share its
    // manager and wait.
    static RequestExecutor instance;
    return instance;
}

std::chrono::milliseconds Deadline::left() const {
    // With ceil, 0.2 ms left counts as 1 ms, so the deadline passes only once it has really come.
    // The clamp makes a passed deadline give 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(at - now());
    return std::max(left, std::chrono::milliseconds::zero());
}

RequestExecutor::RequestExecutor(RetryWait wait) : wait_(std::move(wait)) {}

void RequestExecutor::authorizeRequest(Request& request) {
    QNetworkRequest& qtRequest = request.request();
    // Basic, bearer and session data become headers or cookies of the Qt request; NoAuth writes
    // nothing.
    std::visit(
        [&](const auto& auth) {
            using Auth = std::decay_t<decltype(auth)>;
            if constexpr (std::is_same_v<Auth, BasicAuthData>) {
                net::setBasicAuth(qtRequest, {auth.user, auth.password});
            } else if constexpr (std::is_same_v<Auth, BearerAuthData>) {
                net::setBearerAuth(qtRequest, QString::fromStdString(auth.token));
            } else if constexpr (std::is_same_v<Auth, NtlmAuthData>) {
                QObject* const origin = qtRequest.originatingObject();
                QNetworkAccessManager& qnam = manager_.manager();
                // The request's previous handler is disconnected first, so repeated calls leave a
                // single handler rather than a stack of them.
                QObject::disconnect(request.authConnection());
                request.authConnection() = QObject::connect(
                    &qnam, &QNetworkAccessManager::authenticationRequired, &qnam,
                    [origin, user = QString::fromStdString(auth.user),
                     password = QString::fromStdString(auth.password)](
                        QNetworkReply* reply, QAuthenticator* authenticator) {
                        // The manager is shared, so only replies marked with this call's origin
                        // get the credentials; challenges to other requests are left alone.
                        if (reply->request().originatingObject() == origin) {
                            authenticator->setUser(user);
                            authenticator->setPassword(password);
                        }
                    },
                    Qt::DirectConnection);
            } else if constexpr (std::is_same_v<Auth, SessionAuthData>) {
                net::setCookies(qtRequest, auth.cookies);
            }
        },
        request.getAuthData());
}

Response RequestExecutor::performRequest(Request& request, LoggerWrapper& wrapper,
                                         net::RequestMethod method, RequestBody body) {
    // No deadline of its own, but a DeadlineScope's deadline still applies in perform.
    return perform(request, wrapper, method, std::move(body), nullptr);
}

Response RequestExecutor::perform(Request& request, LoggerWrapper& wrapper,
                                  net::RequestMethod method, RequestBody body,
                                  const Deadline* deadline) {
    // Only POST and PUT get a content type.
    if (method == net::RequestMethod::Post || method == net::RequestMethod::Put) {
        request.setContentTypeHeader();
    }
    // Identifies this call's replies to the NTLM authenticator.
    QObject origin;
    request.request().setOriginatingObject(&origin);
    authorizeRequest(request);
    // The earlier of the given deadline and the current scope's deadline bounds the call.
    return Call(manager_, wait_, request, wrapper, method, std::move(body),
                earlier(deadline, DeadlineScope::current()))
        .run();
}

Response RequestExecutor::performRequest(Request& request, spdlog::logger& logger,
                                         net::RequestMethod method, RequestBody body) {
    // No onResponse hook is set.
    LoggerWrapper wrapper{&logger, nullptr};
    return performRequest(request, wrapper, method, std::move(body));
}

Response RequestExecutor::performRequest(Request& request, net::RequestMethod method,
                                         RequestBody body) {
    // Nothing is logged, but the policy, retries and any scope deadline still apply.
    LoggerWrapper wrapper = silentWrapper();
    return perform(request, wrapper, method, std::move(body), nullptr);
}

Response RequestExecutor::performRequest(Request& request, net::RequestMethod method,
                                         RequestBody body, const Deadline& deadline) {
    LoggerWrapper wrapper = silentWrapper();
    return perform(request, wrapper, method, std::move(body), &deadline);
}

Response performRequest(Request& request, LoggerWrapper& wrapper, net::RequestMethod method,
                        RequestBody body) {
    // The free functions use the shared executor.
    return RequestExecutor::getInstance().performRequest(request, wrapper, method, std::move(body));
}

Response performRequest(Request& request, spdlog::logger& logger, net::RequestMethod method,
                        RequestBody body) {
    return RequestExecutor::getInstance().performRequest(request, logger, method, std::move(body));
}

Response performRequest(Request& request, net::RequestMethod method, RequestBody body) {
    return RequestExecutor::getInstance().performRequest(request, method, std::move(body));
}

} // namespace webNew
