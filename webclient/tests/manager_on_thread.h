#pragma once
// A net::NetworkAccessManager created on, used from and destroyed on a thread of its own, for
// tests that must not depend on the process-wide network thread; and the requests those tests
// send through a manager.

#include "webclient/network_access_manager.h"
#include "webclient/signal_awaiter.h"

#include <QMetaObject>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QThread>
#include <QUrl>
#include <memory>
#include <string>
#include <string_view>

// A GET of the address, without body or hook.
inline net::RequestData getRequest(const std::string& url) {
    return {QNetworkRequest(QUrl(QString::fromStdString(url))),
            net::RequestMethod::Get,
            std::string_view(),
            {}};
}

// Sends through the manager from the calling thread and waits, in a local loop, for the reply.
inline net::NetworkReplyPtr fetchThrough(net::NetworkAccessManager& manager,
                                         const net::RequestData& data) {
    EnhancedSignalAwaiter awaiter;
    net::NetworkReplyPtr reply = manager.makeRequest(data, awaiter);
    awaiter.await();
    return reply;
}

class ManagerOnThread {
public:
    ManagerOnThread() {
        context_.moveToThread(&thread_);
        thread_.start();
        runThere([this] { manager_ = std::make_unique<net::NetworkAccessManager>(); });
    }
    ~ManagerOnThread() {
        runThere([this] { manager_.reset(); });
        thread_.quit();
        thread_.wait();
    }
    ManagerOnThread(const ManagerOnThread&) = delete;
    ManagerOnThread& operator=(const ManagerOnThread&) = delete;

    net::NetworkAccessManager& manager() { return *manager_; }
    QThread& thread() { return thread_; }

    // Sends from the calling thread and waits for the reply.
    net::NetworkReplyPtr fetch(const net::RequestData& data) {
        return fetchThrough(*manager_, data);
    }

    // Runs the function on the manager's thread and waits for it.
    template <typename F>
    void runThere(F function) {
        QMetaObject::invokeMethod(&context_, std::move(function), Qt::BlockingQueuedConnection);
    }

private:
    QThread thread_;
    QObject context_;
    std::unique_ptr<net::NetworkAccessManager> manager_;
};
