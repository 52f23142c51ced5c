/*
 * Puts a plain QTcpServer in front of a QWebSocketServer. Each accepted socket is either left
 * stalled, or read by peeking until the blank line that ends the request head. The head's headers
 * are then checked by handshakeRejection. A refused request gets an HTTP error and is closed. A
 * passing one is either answered with a 101 and then starved through a one-byte read buffer, or
 * handed to the WebSocket server, whose newConnection this gate forwards. The stalled_ and
 * silenced_ counters limit the failure modes to the first connections that reach each check.
 */
#include "peers/plandeck-server/handshake_gate.h"

#include <QCryptographicHash>
#include <QTcpSocket>

namespace plandeck {

namespace {

// A request head larger than this is not a WebSocket handshake of ours.
constexpr qint64 maxHeadSize = 16 * 1024;

// A zero Content-Length and Connection: close let the client read the whole reply, and
// disconnectFromHost waits for the write buffer to drain before closing.
void refuse(QTcpSocket* socket, const char* status) {
    socket->write(QByteArray("HTTP/1.1 ") + status +
                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
}

} // namespace

HandshakeHeaders parseHandshakeHeaders(const QByteArray& head) {
    HandshakeHeaders headers;
    const QList<QByteArray> lines = head.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const int colon = line.indexOf(':');
        // Lines without a colon, or with an empty name, are skipped, and a repeated header keeps
        // its last value.
        if (colon <= 0) {
            continue;
        }
        headers[line.left(colon).trimmed().toLower()] = line.mid(colon + 1).trimmed();
    }
    return headers;
}

QByteArray webSocketAccept(const QByteArray& key) {
    // As the RFC 6455 opening handshake requires, the fixed GUID is appended to the key, the
    // result is hashed with SHA-1 and encoded in Base64.
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                    QCryptographicHash::Sha1)
        .toBase64();
}

std::optional<QByteArray> handshakeRejection(const HandshakeHeaders& headers,
                                             const std::optional<QByteArray>& authorization) {
    const auto auth = headers.find("authorization");
    if (auth == headers.end()) {
        return QByteArray("no Authorization header");
    }
    // Header names were lowered but values were not, so the expected value must match byte for
    // byte after trimming.
    if (authorization && auth->second != *authorization) {
        // The header carries the proxy's credentials: the reason does not repeat it.
        return QByteArray("wrong Authorization header");
    }
    const auto type = headers.find("x-proxy-type");
    if (type == headers.end()) {
        return QByteArray("no X-Proxy-Type header");
    }
    // The proxy type must be exactly QBD, case included.
    if (type->second != "QBD") {
        return "X-Proxy-Type is not QBD: " + type->second;
    }
    return std::nullopt;
}

HandshakeGate::HandshakeGate(std::optional<QByteArray> authorization, FailureModes failures)
    : authorization_(std::move(authorization)), failures_(failures),
      ws_(QStringLiteral("plandeck-server"), QWebSocketServer::NonSecureMode) {
    connect(&tcp_, &QTcpServer::newConnection, this, &HandshakeGate::acceptTcp);
    connect(&ws_, &QWebSocketServer::newConnection, this, &HandshakeGate::newConnection);
}

bool HandshakeGate::listen(const QHostAddress& host, quint16 port) {
    return tcp_.listen(host, port);
}

std::unique_ptr<QWebSocket> HandshakeGate::nextPendingConnection() {
    return std::unique_ptr<QWebSocket>(ws_.nextPendingConnection());
}

void HandshakeGate::acceptTcp() {
    while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
        // Every accepted connection is numbered from 1, stalled and refused ones included.
        const int number = ++accepted_;
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // No readyRead handler is attached, so the request is never read or answered.
        if (stalled_ < failures_.stallHandshakes) {
            // The request stays unread; the socket goes once the proxy gives up.
            ++stalled_;
            emit held(QStringLiteral("connection %1: handshake left unanswered").arg(number));
            continue;
        }
        connect(socket, &QTcpSocket::readyRead, this,
                [this, socket, number] { readHead(socket, number); });
    }
}

// Peeks, so that the WebSocket server still reads the whole request when it takes over.
void HandshakeGate::readHead(QTcpSocket* socket, int number) {
    const QByteArray data = socket->peek(maxHeadSize);
    const int end = data.indexOf("\r\n\r\n");
    // With no blank line yet, readHead waits for more data unless 16 KiB are already buffered.
    if (end < 0) {
        if (data.size() >= maxHeadSize) {
            // Disconnecting this first stops readHead from running again on later readyRead
            // signals.
            socket->disconnect(this);
            emit rejected("request head too large");
            refuse(socket, "400 Bad Request");
        }
        return;
    }
    socket->disconnect(this);
    const HandshakeHeaders headers = parseHandshakeHeaders(data.left(end));
    const auto rejection = handshakeRejection(headers, authorization_);
    if (rejection) {
        emit rejected(*rejection);
        refuse(socket, "401 Unauthorized");
        return;
    }
    if (silenced_ < failures_.silentConnections) {
        ++silenced_;
        goSilent(socket, headers, number);
        return;
    }
    // This drops the deleteLater connection made in acceptTcp, whose receiver is the socket
    // itself, and then the parent, so the WebSocket server takes the socket over alone.
    socket->disconnect(socket);
    socket->setParent(nullptr);
    ws_.handleConnection(socket);
}

void HandshakeGate::goSilent(QTcpSocket* socket, const HandshakeHeaders& headers, int number) {
    const auto key = headers.find("sec-websocket-key");
    socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                  "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                  webSocketAccept(key == headers.end() ? QByteArray() : key->second) + "\r\n\r\n");
    // The request is still in the buffer: a buffer of one byte is full, and nothing more is read
    // from the connection, as from a server that hangs.
    socket->setReadBufferSize(1);
    emit held(QStringLiteral("connection %1: silent after the handshake").arg(number));
}

} // namespace plandeck
