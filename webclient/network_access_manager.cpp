#include "webclient/network_access_manager.h"

#include "webclient/http_thread_hold.h"
#include "webclient/network_proxy_choice.h"
#include "webclient/one_shot_body.h"
#include "webclient/signal_awaiter.h"
#include "webclient/tunnel_gates.h"

#include <QByteArray>
#include <QMetaObject>
#include <QThread>
#include <exception>
#include <stdexcept>

namespace net {

NetworkAccessManager::NetworkAccessManager(QObject* parent)
    : manager_(new QNetworkAccessManager(parent)) {
    manager_->setTransferTimeout(TRANSFER_TIMEOUT_MS);
    // The network proxy from the environment as the proxy program takes it; Qt's own answer
    // would pass a socks5:// proxy written with "h" by. The manager owns the factory.
    manager_->setProxyFactory(new EnvironmentProxyFactory);
}

NetworkAccessManager::~NetworkAccessManager() {
    delete manager_.data();
}

QNetworkAccessManager& NetworkAccessManager::manager() const {
    return *manager_;
}

std::unique_lock<std::mutex> NetworkAccessManager::lockForInvocation() const {
    return std::unique_lock<std::mutex>(invocationMutex_);
}

NetworkReplyPtr NetworkAccessManager::makeRequest(const RequestData& data,
                                                  EnhancedSignalAwaiter& awaiter) {
    if (manager_->thread() == QThread::currentThread()) {
        return NetworkReplyPtr(makeRequestInternal(data, awaiter));
    }
    QNetworkReply* reply = nullptr;
    std::exception_ptr failure;
    // An exception must not cross the network thread's event loop: carry it back instead.
    QMetaObject::invokeMethod(
        manager_.data(),
        [&] {
            try {
                reply = makeRequestInternal(data, awaiter);
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) {
        std::rethrow_exception(failure);
    }
    return NetworkReplyPtr(reply);
}

QNetworkReply* NetworkAccessManager::sendOnce(QNetworkRequest request, RequestMethod method,
                                              const QByteArray& bytes) {
    // Unbuffered and of a known length, the body is read straight from the device.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
    auto* body = new OneShotBody(bytes);
    QNetworkReply* reply = method == RequestMethod::Post ? manager_->post(request, body)
                                                         : manager_->put(request, body);
    body->setParent(reply);
    return reply;
}

QNetworkReply* NetworkAccessManager::makeRequestInternal(const RequestData& data,
                                                         EnhancedSignalAwaiter& awaiter) {
    if (static_cast<int>(data.method) < 0 || static_cast<int>(data.method) > 3) {
        throw std::runtime_error("RequestMethod not implemented");
    }
    QNetworkAccessManager& qnam = *manager_;
    // Released once a read buffer size that onReplyCreated sets has followed the request's start.
    auto hold = std::make_shared<HttpThreadHold>(qnam);
    QNetworkRequest request = data.request;
    // Asked for, a coded body would be inflated by Qt's HTTP thread past any limit read here.
    request.setRawHeader("Accept-Encoding", "identity");
    NetworkReplyPtr reply;
    if (const auto* multipart = std::get_if<std::shared_ptr<QHttpMultiPart>>(&data.body)) {
        switch (data.method) {
        case RequestMethod::Get:
            reply.reset(qnam.get(request));
            break;
        case RequestMethod::Post:
            reply.reset(qnam.post(request, multipart->get()));
            break;
        case RequestMethod::Put:
            reply.reset(qnam.put(request, multipart->get()));
            break;
        case RequestMethod::Delete:
            reply.reset(qnam.deleteResource(request));
            break;
        }
    } else {
        const std::string_view view = std::get<std::string_view>(data.body);
        const QByteArray bytes(view.data(), int(view.size()));
        const bool upload = data.method == RequestMethod::Post || data.method == RequestMethod::Put;
        if (data.sendOnce && upload) {
            reply.reset(sendOnce(request, data.method, bytes));
        } else {
            switch (data.method) {
            case RequestMethod::Get:
                reply.reset(qnam.get(request));
                break;
            case RequestMethod::Post:
                reply.reset(qnam.post(request, bytes));
                break;
            case RequestMethod::Put:
                reply.reset(qnam.put(request, bytes));
                break;
            case RequestMethod::Delete:
                reply.reset(qnam.deleteResource(request));
                break;
            }
        }
    }
    if (data.onReplyCreated) {
        data.onReplyCreated(*reply);
    }
    // A request without body started inside its creation, and a size set since has followed
    // it. Qt starts one with a body from this thread's event loop, posted at its creation,
    // before this step: here the size is sent again, behind that start, and the tunnels of the
    // connection that carries it are gated. The caller deletes the reply later, never before.
    QNetworkReply* created = reply.get();
    QMetaObject::invokeMethod(
        created,
        [created, hold] {
            if (const qint64 size = created->readBufferSize(); size > 0) {
                created->setReadBufferSize(size);
            }
            gateTunnelsOfConnection(*created);
            hold->release();
        },
        Qt::QueuedConnection);
    // Armed before this thread's event loop runs again, so the reply cannot finish unobserved.
    awaiter.init(reply.get(), &QNetworkReply::finished);
    return reply.release();
}

} // namespace net
