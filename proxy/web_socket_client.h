#pragma once
// The proxy's line to the server: opens the WebSocket with the headers that identify and
// authorise the proxy, hands every JSON text frame on by a signal, sends each reply as one text
// frame, and reconnects after a lost or refused connection, at most once in 10 seconds. A
// handshake that does not end within its bound, or an open connection that stays silent through
// a ping and the wait after it, counts as lost. Silence is neither a byte from the server nor a
// byte of the proxy's other than a ping taken in by it: a server slowly reading a large reply is
// not silent.

#include "proxy/backlog_news.h"
#include "proxy/connection_bounds.h"
#include "proxy/proxy_enums.h"
#include "proxy/reconnect_clock.h"
#include "proxy/send_backlog.h"
#include "system/config.h"

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

inline constexpr const char* PROXY_TYPE_HEADER = "X-Proxy-Type";

class WebSocketClient : public QObject {
    Q_OBJECT

public:
    explicit WebSocketClient(
        im::RemoteProxyType type,
        std::shared_ptr<ReconnectClock> reconnectClock = steadyReconnectClock(),
        ConnectionBounds connectionBounds = {}, SendMeasure measure = sendProgress);
    ~WebSocketClient() override;

    // Stores the URL and the credentials for later reconnections and starts an attempt; the
    // outcome arrives through the socket's signals.
    void connect(const QUrl& url, const FronteggTokenCredentials& credentials);

signals:
    // One emission per text frame that holds JSON, of any JSON type.
    void doActionSignal(std::shared_ptr<const nlohmann::json> jsonDoc);

public slots:
    // Sends one text frame; a reply that finds the socket closed is lost.
    void sendActionResult(std::shared_ptr<const nlohmann::json> result);
    // Sends a reply's frame text as it is.
    void sendFrame(const QString& text);
    // Waits out the spacing since the last attempt, then connects with the stored URL and
    // credentials. Blocks the thread while it waits.
    void reconnect();

protected slots:
    void errorOccurred(QAbstractSocket::SocketError error);
    void processMessage(const QString& message);

private:
    // Where the connection stands for the liveness check.
    enum class Link { Closed, Opening, Open, Pinged };

    // Queues one reconnection through the event loop. Every report of the same loss (an error
    // and the disconnection, or several errors) arrives before the queued call runs, so they
    // start one attempt; and an error raised from inside QWebSocket::open cannot nest attempts.
    void scheduleReconnect();
    // The words for a network proxy that refused the tunnel for want of a user name and password.
    std::string proxyAuthenticationFailure() const;
    // The handshake has ended: turns off the TCP send delay and starts the silence count.
    void opened();
    // Anything that came from the server, and the end of a request that kept the thread busy.
    void heard();
    // News from the server dated `when`, which may lie in the past: the silence counts from
    // the latest news.
    void heardAt(std::chrono::steady_clock::time_point when);
    // Measures the proxy's bytes; what was acknowledged since the previous look is news, unless
    // it was only a ping.
    void lookAtBacklog();
    // The connection handed bytes to the system.
    void bytesLeft();
    // Where the proxy's bytes stand on the open connection.
    SendProgress currentProgress() const;
    // The watch's verdict when its time is up: the handshake bound passed, a ping is due, or
    // the ping went unanswered.
    void checkLink();
    // Starts the watch for the rest of the current wait, the silence or the wait for the pong.
    void rewatch();
    // Starts the watch for that rest; while the proxy's bytes wait to leave, it looks at them
    // more often, since only a look tells that they moved.
    void watchFor(std::chrono::nanoseconds remaining);
    // Aborts the connection and reconnects.
    void abandon();

    QUrl url;
    FronteggTokenCredentials credentials;
    QWebSocket socket;
    ReconnectClock::time_point lastAttempt{};
    im::RemoteProxyType proxyType;
    std::shared_ptr<ReconnectClock> clock;
    bool reconnectQueued = false;
    ConnectionBounds bounds;
    QTimer watch;
    Link link = Link::Closed;
    std::chrono::steady_clock::time_point lastHeard{};
    std::chrono::steady_clock::time_point pinged{};
    // The socket under the WebSocket, for its send backlog; Qt owns and replaces it.
    QPointer<QAbstractSocket> connection;
    SendMeasure measure;
    // What of the proxy's bytes that left since the last look is news.
    BacklogNews sent;
    // When the backlog was last measured.
    std::chrono::steady_clock::time_point lastLook{};
};

// The client of qbd-remote-proxy: proxy type QBD.
class QbWebSocketClient : public WebSocketClient {
public:
    explicit QbWebSocketClient(
        std::shared_ptr<ReconnectClock> reconnectClock = steadyReconnectClock(),
        ConnectionBounds connectionBounds = {}, SendMeasure measure = sendProgress)
        : WebSocketClient(im::RemoteProxyType::Qbd, std::move(reconnectClock), connectionBounds,
                          std::move(measure)) {}
};
