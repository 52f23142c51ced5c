#include "proxy/tests/slow_reading_relay.h"

#include <QHostAddress>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace e2etest {

namespace {

// A listening socket on loopback whose connections get a receive buffer of about `size` bytes:
// set before listening, the size passes to them and limits the window the client may fill.
int listenWithReceiveBuffer(int size) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

SlowReadingRelay::SlowReadingRelay(quint16 serverPort, int bytesPerRead,
                                   std::chrono::milliseconds readEvery)
    : serverPort_(serverPort), bytesPerRead_(bytesPerRead) {
    const int fd = listenWithReceiveBuffer(bytesPerRead);
    EXPECT_GE(fd, 0) << "relay: cannot listen";
    if (fd >= 0) {
        EXPECT_TRUE(listener_.setSocketDescriptor(fd));
    }
    QObject::connect(&listener_, &QTcpServer::newConnection, &listener_, [this] { accept(); });
    QObject::connect(&reader_, &QTimer::timeout, &reader_, [this] { readSome(); });
    reader_.start(readEvery);
}

SlowReadingRelay::~SlowReadingRelay() {
    for (Link& link : links_) {
        link.client->disconnect();
        link.server->disconnect();
    }
}

void SlowReadingRelay::accept() {
    while (QTcpSocket* accepted = listener_.nextPendingConnection()) {
        Link& link = links_.emplace_back();
        link.client.reset(accepted);
        link.client->setParent(nullptr);
        // Qt would otherwise drain the kernel's buffer into its own, as fast as bytes come.
        link.client->setReadBufferSize(bytesPerRead_);
        link.server = std::make_unique<QTcpSocket>();
        QTcpSocket* client = link.client.get();
        QTcpSocket* server = link.server.get();
        QObject::connect(server, &QIODevice::readyRead, server, [this, client, server] {
            if (!stopped_) {
                client->write(server->readAll());
            }
        });
        QObject::connect(client, &QTcpSocket::disconnected, server,
                         [server] { server->disconnectFromHost(); });
        QObject::connect(server, &QTcpSocket::disconnected, client, [this, client] {
            if (connectionsWhenServerClosed_ == 0) {
                connectionsWhenServerClosed_ = connections();
            }
            client->disconnectFromHost();
        });
        server->connectToHost(QHostAddress::LocalHost, serverPort_);
    }
}

void SlowReadingRelay::readSome() {
    if (stopped_) {
        return;
    }
    for (Link& link : links_) {
        if (link.server->state() != QAbstractSocket::ConnectedState) {
            continue;
        }
        const QByteArray bytes = link.client->read(bytesPerRead_);
        link.server->write(bytes);
        passedOn_ += bytes.size();
    }
}

void SlowReadingRelay::stop() {
    stopped_ = true;
}

} // namespace e2etest
