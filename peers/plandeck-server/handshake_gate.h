#pragma once
// Looks at every opening request before the WebSocket server sees it: a request without the
// expected "Authorization" header or without "X-Proxy-Type: QBD" is refused with an HTTP error
// and never becomes a WebSocket. The failure modes hold the first connections instead: their
// handshake never answered, or answered and nothing read or sent after it.

#include "peers/plandeck-server/server_options.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <map>
#include <memory>
#include <optional>

class QTcpSocket;

namespace plandeck {

// Header names in lower case, values trimmed.
using HandshakeHeaders = std::map<QByteArray, QByteArray>;

// The header fields of an HTTP request head (request line first, lines ending in CR LF).
HandshakeHeaders parseHandshakeHeaders(const QByteArray& head);

// The "Sec-WebSocket-Accept" value that answers a "Sec-WebSocket-Key".
QByteArray webSocketAccept(const QByteArray& key);

// Why the request is refused; nothing when it passes. Without an expected value any
// "Authorization" header passes, but there must be one.
std::optional<QByteArray> handshakeRejection(const HandshakeHeaders& headers,
                                             const std::optional<QByteArray>& authorization);

class HandshakeGate : public QObject {
    Q_OBJECT

public:
    explicit HandshakeGate(std::optional<QByteArray> authorization, FailureModes failures = {});

    bool listen(const QHostAddress& host, quint16 port);
    quint16 port() const { return tcp_.serverPort(); }
    QString errorString() const { return tcp_.errorString(); }
    // The next accepted WebSocket, or nothing.
    std::unique_ptr<QWebSocket> nextPendingConnection();

signals:
    void newConnection();
    void rejected(const QByteArray& reason);
    // A connection held by a failure mode: "connection 2: ...".
    void held(const QString& what);

private:
    void acceptTcp();
    void readHead(QTcpSocket* socket, int number);
    // Answers the handshake and reads nothing more.
    void goSilent(QTcpSocket* socket, const HandshakeHeaders& headers, int number);

    std::optional<QByteArray> authorization_;
    FailureModes failures_;
    int accepted_ = 0;
    int stalled_ = 0;
    int silenced_ = 0;
    QTcpServer tcp_;
    QWebSocketServer ws_;
};

} // namespace plandeck
