#pragma once
// A TCP server of a test's own on a thread of its own, so that it answers while the test's thread
// waits in a blocking call. The server is made, listens and is deleted on that thread, with what
// it made there.

#include <QHostAddress>
#include <QMetaObject>
#include <QObject>
#include <QTcpServer>
#include <QThread>
#include <functional>
#include <stdexcept>
#include <string>

class ServerThread {
public:
    // Makes the server on the thread and has it listen on the port of the address (a free one
    // for 0); throws, naming `what`, when it cannot listen.
    ServerThread(const std::function<QTcpServer*()>& make, const QHostAddress& address,
                 const std::string& what, quint16 port = 0) {
        thread_.start();
        QObject context;
        context.moveToThread(&thread_);
        QMetaObject::invokeMethod(
            &context,
            [&] {
                server_ = make();
                if (server_->listen(address, port)) {
                    port_ = server_->serverPort();
                }
            },
            Qt::BlockingQueuedConnection);
        // The context must die on the thread it lives on.
        QMetaObject::invokeMethod(
            &context, [&context] { context.moveToThread(nullptr); }, Qt::BlockingQueuedConnection);
        if (port_ == 0) {
            stop();
            throw std::runtime_error(what + " could not listen");
        }
    }

    ~ServerThread() { stop(); }

    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    quint16 port() const { return port_; }

private:
    void stop() {
        // Deleted by the thread's last round of deferred deletions, with what it made.
        QMetaObject::invokeMethod(
            server_,
            [server = server_] {
                server->close();
                server->deleteLater();
            },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

    QThread thread_;
    QTcpServer* server_ = nullptr; // lives on thread_, deleted there
    quint16 port_ = 0;
};
