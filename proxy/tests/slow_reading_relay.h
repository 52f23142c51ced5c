#pragma once
// A TCP relay on loopback that puts a slow uplink between a client and its server: what the
// server sends goes on at once, what the client sends is taken in a few hundred bytes at a time
// through a small receive buffer, so the client's bytes queue up on its side as they would
// before a link that drains slowly. It can stop taking in and passing on anything at all.

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>
#include <memory>
#include <vector>

namespace e2etest {

class SlowReadingRelay {
public:
    SlowReadingRelay(quint16 serverPort, int bytesPerRead, std::chrono::milliseconds readEvery);
    ~SlowReadingRelay();
    SlowReadingRelay(const SlowReadingRelay&) = delete;
    SlowReadingRelay& operator=(const SlowReadingRelay&) = delete;

    // 0 when it could not listen.
    quint16 port() const { return listener_.serverPort(); }
    // Connections of clients taken so far.
    int connections() const { return static_cast<int>(links_.size()); }
    // Connections of clients taken when the server first ended one, before that client could
    // hear of it and come again; 0 while the server has ended none.
    int connectionsWhenTheServerFirstClosed() const { return connectionsWhenServerClosed_; }
    // Bytes of the clients passed on to the server so far.
    qint64 passedOn() const { return passedOn_; }
    // Takes in nothing more from the clients and passes nothing more on to them.
    void stop();

private:
    struct Link {
        std::unique_ptr<QTcpSocket> client;
        std::unique_ptr<QTcpSocket> server;
    };
    void accept();
    void readSome();

    quint16 serverPort_;
    int bytesPerRead_;
    QTcpServer listener_;
    QTimer reader_;
    std::vector<Link> links_;
    qint64 passedOn_ = 0;
    int connectionsWhenServerClosed_ = 0;
    bool stopped_ = false;
};

} // namespace e2etest
