#pragma once
// A net::NetworkAccessManager created on, used from and destroyed on a thread of its own, for
// tests that must not depend on the process-wide network thread.

#include "webclient/network_access_manager.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <memory>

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
