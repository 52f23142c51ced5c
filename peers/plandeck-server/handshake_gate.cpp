#include "peers/plandeck-server/handshake_gate.h"

#include <QTcpSocket>

namespace plandeck {

namespace {

// A request head larger than this is not a WebSocket handshake of ours.
constexpr qint64 maxHeadSize = 16 * 1024;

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
        if (colon <= 0) {
            continue;
        }
        headers[line.left(colon).trimmed().toLower()] = line.mid(colon + 1).trimmed();
    }
    return headers;
}

std::optional<QByteArray> handshakeRejection(const HandshakeHeaders& headers,
                                             const std::optional<QByteArray>& authorization) {
    const auto auth = headers.find("authorization");
    if (auth == headers.end()) {
        return QByteArray("no Authorization header");
    }
    if (authorization && auth->second != *authorization) {
        return "wrong Authorization header: " + auth->second;
    }
    const auto type = headers.find("x-proxy-type");
    if (type == headers.end()) {
        return QByteArray("no X-Proxy-Type header");
    }
    if (type->second != "QBD") {
        return "X-Proxy-Type is not QBD: " + type->second;
    }
    return std::nullopt;
}

HandshakeGate::HandshakeGate(std::optional<QByteArray> authorization)
    : authorization_(std::move(authorization)),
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
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readHead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

// Peeks, so that the WebSocket server still reads the whole request when it takes over.
void HandshakeGate::readHead(QTcpSocket* socket) {
    const QByteArray data = socket->peek(maxHeadSize);
    const int end = data.indexOf("\r\n\r\n");
    if (end < 0) {
        if (data.size() >= maxHeadSize) {
            socket->disconnect(this);
            emit rejected("request head too large");
            refuse(socket, "400 Bad Request");
        }
        return;
    }
    socket->disconnect(this);
    const auto rejection =
        handshakeRejection(parseHandshakeHeaders(data.left(end)), authorization_);
    if (rejection) {
        emit rejected(*rejection);
        refuse(socket, "401 Unauthorized");
        return;
    }
    socket->disconnect(socket);
    socket->setParent(nullptr);
    ws_.handleConnection(socket);
}

} // namespace plandeck
