#include "proxy/web_socket_client.h"

#include "proxy/frame_reader.h"
#include "proxy/server_network_proxy.h"
#include "proxy/web_socket_frames.h"
#include "webclient/proxy_challenge_gate.h"

#include <QByteArray>
#include <QMetaType>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QString>
#include <QTcpSocket>
#include <algorithm>
#include <iostream>
#include <string>

namespace {

// While the proxy's bytes wait to leave, the watch looks at them this many times a bound.
constexpr int backlogLooksPerBound = 4;

// A network proxy's failure to open the tunnel: refused, unreachable, or its answer unusable.
bool isNetworkProxyError(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
        return true;
    default:
        return false;
    }
}

} // namespace

WebSocketClient::WebSocketClient(im::RemoteProxyType type,
                                 std::shared_ptr<ReconnectClock> reconnectClock,
                                 ConnectionBounds connectionBounds, SendMeasure sendMeasure)
    : QObject(nullptr), socket(QString(), QWebSocketProtocol::Version13, nullptr), proxyType(type),
      clock(std::move(reconnectClock)), bounds(connectionBounds), measure(std::move(sendMeasure)) {
    letFramesPause(socket, framePause(bounds));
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
    // The socket's own teardown reports a disconnection and writes its close; nothing may react
    // to either any more.
    socket.disconnect(this);
    for (QAbstractSocket* child : socket.findChildren<QAbstractSocket*>()) {
        child->disconnect(this);
    }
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
    // The network proxy that the start's line about going around one reads.
    socket.setProxy(serverNetworkProxy(url).value_or(QNetworkProxy(QNetworkProxy::NoProxy)));
    // Armed first: an attempt that fails inside open stops it again.
    link = Link::Opening;
    watch.start(bounds.handshake);
    socket.open(request);
    // Through a network proxy, its answers to the tunnel's CONNECT are gated: a refusal ends the
    // attempt instead of a loop of CONNECTs inside Qt. The connection is the socket's child.
    for (QTcpSocket* connection : socket.findChildren<QTcpSocket*>()) {
        net::gateProxyChallenges(*connection);
    }
}

void WebSocketClient::sendActionResult(std::shared_ptr<const nlohmann::json> result) {
    if (!result) {
        return;
    }
    sendFrame(serializeReply(*result));
}

void WebSocketClient::sendFrame(const QString& text) {
    // What left before this frame is credited first; the frame's own bytes are no news.
    lookAtBacklog();
    socket.sendTextMessage(text);
    sent.queued(currentProgress());
    // Until they leave, the watch looks at them often, not only when its long wait ends.
    rewatch();
}

void WebSocketClient::bytesLeft() {
    lookAtBacklog();
    rewatch();
}

void WebSocketClient::opened() {
    // The socket writes a frame's header and its payload separately; with the send delay on,
    // the payload waits for the server to acknowledge the header, which it delays in turn, and
    // every reply of a request-reply exchange loses tens of milliseconds. QWebSocket does not
    // expose its connection, which is its child.
    connection = nullptr;
    for (QAbstractSocket* child : socket.findChildren<QAbstractSocket*>()) {
        child->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Part of a large frame is news from the server too, long before the frame is whole.
        QObject::connect(child, &QIODevice::readyRead, this, &WebSocketClient::heard,
                         Qt::UniqueConnection);
        // Bytes handed to the system: their acknowledgement is only seen by looking.
        QObject::connect(child, &QIODevice::bytesWritten, this, &WebSocketClient::bytesLeft,
                         Qt::UniqueConnection);
        // A TLS socket has its plain one as its own child; the socket of an earlier
        // connection may not be gone yet.
        if (child->parent() == &socket && child->state() == QAbstractSocket::ConnectedState) {
            connection = child;
        }
    }
    sent.restart(currentProgress());
    link = Link::Open;
    lastHeard = std::chrono::steady_clock::now();
    lastLook = lastHeard;
    watch.start(bounds.silence);
}

void WebSocketClient::heard() {
    heardAt(std::chrono::steady_clock::now());
}

void WebSocketClient::heardAt(std::chrono::steady_clock::time_point when) {
    lastHeard = std::max(lastHeard, when);
    if (link == Link::Pinged) {
        link = Link::Open;
    }
}

void WebSocketClient::lookAtBacklog() {
    if (link != Link::Open && link != Link::Pinged) {
        return;
    }
    const auto previousLook = lastLook;
    lastLook = std::chrono::steady_clock::now();
    // The server took in some of the proxy's bytes, at the latest now and at the earliest just
    // after the previous look: it counts from then, so that a server that stops right after
    // taking them in is not given a look's time more.
    if (sent.look(currentProgress())) {
        heardAt(previousLook);
    }
}

SendProgress WebSocketClient::currentProgress() const {
    return connection ? measure(*connection) : SendProgress{};
}

void WebSocketClient::checkLink() {
    switch (link) {
    case Link::Closed:
        return;
    case Link::Opening:
        abandon();
        return;
    case Link::Open:
    case Link::Pinged:
        break;
    }
    lookAtBacklog();
    const auto now = std::chrono::steady_clock::now();
    if (link == Link::Open && now - lastHeard >= bounds.silence) {
        link = Link::Pinged;
        pinged = now;
        // A ping still waiting to leave serves again: another behind it would tell no more.
        if (!sent.pingWaiting()) {
            socket.ping();
            sent.pinged(currentProgress());
        }
        lastLook = now;
        // Bytes queued before the ping that leave start the count again: the wait for the
        // answer runs out only while nothing ahead of the ping moves.
    } else if (link == Link::Pinged && now - pinged >= bounds.pongWait) {
        abandon();
        return;
    }
    rewatch();
}

void WebSocketClient::rewatch() {
    const auto now = std::chrono::steady_clock::now();
    switch (link) {
    case Link::Closed:
    case Link::Opening:
        return;
    case Link::Open:
        // Whatever arrived or left meanwhile moved the count on; the watch waits out the rest.
        watchFor(bounds.silence - (now - lastHeard));
        return;
    case Link::Pinged:
        watchFor(bounds.pongWait - (now - pinged));
        return;
    }
}

void WebSocketClient::watchFor(std::chrono::nanoseconds remaining) {
    auto wait = std::max(std::chrono::milliseconds{0},
                         std::chrono::ceil<std::chrono::milliseconds>(remaining));
    if (sent.waiting()) {
        const auto look =
            std::max(std::chrono::milliseconds{1},
                     std::min(bounds.silence, bounds.pongWait) / backlogLooksPerBound);
        wait = std::min(wait, look);
    }
    // A watch already due sooner stays: bytes leaving in quick succession must not keep
    // putting off its verdict.
    if (watch.isActive() && watch.remainingTime() <= wait.count()) {
        return;
    }
    watch.start(wait);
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
    if (isNetworkProxyError(error)) {
        const std::string why = error == QAbstractSocket::ProxyAuthenticationRequiredError
                                    ? proxyAuthenticationFailure()
                                    : socket.errorString().toStdString();
        // The attempt has ended; the socket's disconnection paces the next one.
        std::cerr << "qbd-remote-proxy: cannot connect to " << url.toString().toStdString()
                  << " through the network proxy: " << why << std::endl;
    }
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

std::string WebSocketClient::proxyAuthenticationFailure() const {
    const QString said = socket.errorString();
    if (said == QLatin1String(net::proxyRefusesText) || said == QLatin1String(net::proxyAsksText)) {
        return said.toStdString();
    }
    // Qt ended it by itself: an HTTP proxy's challenge it had no user name to answer with, or a
    // SOCKS5 proxy's refusal, of the user name and password of its address when it carries them,
    // which Qt gave it.
    return socket.proxy().user().isEmpty() ? net::proxyAsksText : net::proxyRefusesText;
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
