#pragma once
// The process's one QNetworkAccessManager, living on the network thread, and the request
// record that crosses threads to reach it.

#include "webclient/net_utils.h"
#include "webclient/request_method.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <variant>

class EnhancedSignalAwaiter;

namespace net {

// Bytes borrowed from the caller for the duration of makeRequest, or a shared multipart body.
using RequestBody = std::variant<std::string_view, std::shared_ptr<QHttpMultiPart>>;

struct RequestData {
    QNetworkRequest request;
    RequestMethod method = RequestMethod::Get;
    RequestBody body;
    // Called on the manager's thread as soon as the reply exists, before that thread's event
    // loop can deliver any of the reply's signals: the place to connect handlers that must
    // not miss one (sslErrors needs a direct connection that is in place before the
    // handshake), and to set the reply's read buffer size, which is in force from the reply's
    // first byte. Optional.
    std::function<void(QNetworkReply&)> onReplyCreated;
    // A byte body of Post or Put is sent as a OneShotBody: the network layer may not send the
    // request a second time.
    bool sendOnce = false;
};

class NetworkAccessManager {
public:
    static constexpr int TRANSFER_TIMEOUT_MS = 300000;

    // The inner manager is created on the calling thread, which then owns it. It takes its
    // network proxy as the proxy program takes its own (network_proxy_choice.h).
    explicit NetworkAccessManager(QObject* parent = nullptr);
    ~NetworkAccessManager();
    NetworkAccessManager(const NetworkAccessManager&) = delete;
    NetworkAccessManager& operator=(const NetworkAccessManager&) = delete;

    // Creates the reply on the manager's thread (blocking the caller meanwhile when that is
    // another thread) and arms the awaiter on its finished signal. Does not wait: the caller
    // then calls awaiter.await(). The body's bytes must stay alive until this returns. Every
    // request asks for its reply without content coding. Qt's HTTP thread waits from before the
    // reply exists until the manager's thread has run its event loop once more. Each tunnel
    // through a network proxy of the connection that carries the request is gated, for as long
    // as that connection lives (tunnel_gates.h).
    NetworkReplyPtr makeRequest(const RequestData& data, EnhancedSignalAwaiter& awaiter);
    // The part of makeRequest that runs on the manager's thread.
    QNetworkReply* makeRequestInternal(const RequestData& data, EnhancedSignalAwaiter& awaiter);

    QNetworkAccessManager& manager() const;

    // Held by the identity client for each of its public calls; the mutex is not recursive.
    std::unique_lock<std::mutex> lockForInvocation() const;

private:
    QNetworkReply* sendOnce(QNetworkRequest request, RequestMethod method, const QByteArray& bytes);

    mutable std::mutex invocationMutex_;
    // Guarded: a parent passed in may delete the manager first.
    QPointer<QNetworkAccessManager> manager_;
};

} // namespace net
