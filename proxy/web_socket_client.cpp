#include "proxy/web_socket_client.h"

#include "proxy/web_socket_frames.h"

#include <QByteArray>
#include <QMetaType>
#include <QNetworkRequest>
#include <QString>
#include <string>

WebSocketClient::WebSocketClient(im::RemoteProxyType type,
                                 std::shared_ptr<ReconnectClock> reconnectClock,
                                 ConnectionBounds connectionBounds)
    : QObject(nullptr), socket(QString(), QWebSocketProtocol::Version13, nullptr), proxyType(type),
      clock(std::move(reconnectClock)), bounds(connectionBounds) {
    watch.setSingleShot(true);
    QObject::connect(&watch, &QTimer::timeout, this, &WebSocketClient::checkLink);
    QObject::connect(&socket, &QWebSocket::disconnected, this, &WebSocketClient::scheduleReconnect);
    QObject::connect(&socket, &QWebSocket::connected, this, &WebSocketClient::opened);
    QObject::connect(&socket, &QWebSocket::textMessageReceived, this,
                     &WebSocketClient::processMessage);
    QObject::connect(&socket, &QWebSocket::textFrameReceived, this, &WebSocketClient::heard);
    QObject::connect(&socket, &QWebSocket::binaryFrameReceived, this, &WebSocketClient::heard);
    QObject::connect(&socket, &QWebSocket::pong, this, &WebSocketClient::heard);
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    QObject::connect(&socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                     &WebSocketClient::errorOccurred);
    // TLS errors are deliberately left unconnected: the default verification decides.
}

WebSocketClient::~WebSocketClient() {
    // The socket's own teardown reports a disconnection; nothing may react to it any more.
    socket.disconnect(this);
}

void WebSocketClient::connect(const QUrl& serverUrl,
                              const FronteggTokenCredentials& serverCredentials) {
    lastAttempt = clock->now();
    url = serverUrl;
    credentials = serverCredentials;

    QNetworkRequest request(url);
    const std::string authorization = credentials.clientId + ':' + credentials.secret;
    request.setRawHeader("Authorization", QString::fromStdString(authorization).toLocal8Bit());
    const std::string_view type = enumName(proxyType);
    request.setRawHeader(PROXY_TYPE_HEADER, QByteArray(type.data(), static_cast<int>(type.size())));
    // Armed first: an attempt that fails inside open stops it again.
    link = Link::Opening;
    watch.start(bounds.handshake);
    socket.open(request);
}

void WebSocketClient::sendActionResult(std::shared_ptr<const nlohmann::json> result) {
    if (!result) {
        return;
    }
    sendFrame(serializeReply(*result));
}

void WebSocketClient::sendFrame(const QString& text) {
    socket.sendTextMessage(text);
}

void WebSocketClient::opened() {
    // The socket writes a frame's header and its payload separately; with the send delay on,
    // the payload waits for the server to acknowledge the header, which it delays in turn, and
    // every reply of a request-reply exchange loses tens of milliseconds. QWebSocket does not
    // expose its connection, which is its child.
    for (QAbstractSocket* connection : socket.findChildren<QAbstractSocket*>()) {
        connection->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Part of a large frame is news from the server too, long before the frame is whole.
        QObject::connect(connection, &QIODevice::readyRead, this, &WebSocketClient::heard,
                         Qt::UniqueConnection);
    }
    link = Link::Open;
    lastHeard = std::chrono::steady_clock::now();
    watch.start(bounds.silence);
}

void WebSocketClient::heard() {
    lastHeard = std::chrono::steady_clock::now();
    if (link == Link::Pinged) {
        link = Link::Open;
    }
}

void WebSocketClient::checkLink() {
    switch (link) {
    case Link::Closed:
        return;
    case Link::Opening:
    case Link::Pinged:
        abandon();
        return;
    case Link::Open: {
        // Whatever arrived meanwhile moved the count on; the watch waits out the rest.
        const auto quiet = std::chrono::steady_clock::now() - lastHeard;
        if (quiet < bounds.silence) {
            watch.start(std::chrono::ceil<std::chrono::milliseconds>(bounds.silence - quiet));
            return;
        }
        link = Link::Pinged;
        socket.ping();
        watch.start(bounds.pongWait);
        return;
    }
    }
}

void WebSocketClient::abandon() {
    scheduleReconnect();
    socket.abort();
}

void WebSocketClient::reconnect() {
    reconnectQueued = false;
    const std::chrono::seconds delay = reconnectDelay(clock->now() - lastAttempt);
    if (delay > std::chrono::seconds{0}) {
        clock->sleep(delay);
    }
    connect(url, credentials);
}

void WebSocketClient::errorOccurred(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::SocketAddressNotAvailableError:
        scheduleReconnect();
        break;
    default:
        break;
    }
}

void WebSocketClient::processMessage(const QString& message) {
    std::optional<nlohmann::json> value = parseFrame(message);
    if (!value) {
        return;
    }
    emit doActionSignal(std::make_shared<const nlohmann::json>(std::move(*value)));
    // The request may have kept the thread busy for minutes, with no frame read and no timer
    // run: the silence counts from now, and what arrived meanwhile is read before any verdict.
    heard();
}

void WebSocketClient::scheduleReconnect() {
    watch.stop();
    link = Link::Closed;
    if (reconnectQueued) {
        return;
    }
    reconnectQueued = true;
    QMetaObject::invokeMethod(this, &WebSocketClient::reconnect, Qt::QueuedConnection);
}
