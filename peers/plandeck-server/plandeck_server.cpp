/*
 * Runs one import session over the first WebSocket that passes the HandshakeGate, writing received
 * messages to the JSON-lines log. The gate's refusals and held connections are counted in
 * turnedAway_ and relayed, the held ones with the time since start(). Any later WebSocket is
 * closed with a policy-violation code. The run ends once, through end(), either from
 * Session::finished or from the optional timeout. The timeout fails a running session, or reports
 * that none ran.
 */
#include "peers/plandeck-server/plandeck_server.h"

#include "proxy/connection_bounds.h"
#include "proxy/frame_reader.h"

namespace plandeck {

PlandeckServer::PlandeckServer(ServerOptions options)
    : options_(std::move(options)), log_(options_.outputPath),
      gate_(options_.authorization, options_.failures) {
    connect(&gate_, &HandshakeGate::newConnection, this, &PlandeckServer::acceptConnections);
    connect(&gate_, &HandshakeGate::rejected, this, [this](const QByteArray& reason) {
        turnedAway_.refuse(reason);
        emit rejected(reason);
    });
    connect(&gate_, &HandshakeGate::held, this, [this](const QString& what) {
        ++turnedAway_.held;
        // Before start() the elapsed time reads 0; otherwise 12,045 ms prints as "12.045 s".
        const qint64 ms = sinceStart_.isValid() ? sinceStart_.elapsed() : 0;
        emit held(QStringLiteral("%1.%2 s: %3")
                      .arg(ms / 1000)
                      .arg(ms % 1000, 3, 10, QLatin1Char('0'))
                      .arg(what));
    });
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, [this] {
        // The timeout's count is divided by 1000 to print seconds, so 1500 prints as "1.5 s".
        const double seconds = static_cast<double>(options_.timeout->count()) / 1000.0;
        if (session_) {
            // A failed session reports through its own finished signal, which leads to end().
            session_->fail(QStringLiteral("timed out after %1 s").arg(seconds));
        } else {
            end(false, formatNoSession(seconds, turnedAway_));
        }
    });
}

PlandeckServer::~PlandeckServer() {
    if (session_) {
        // Cutting the session's signals keeps anything it emits while it is destroyed from
        // reaching this server's slots.
        session_->disconnect(this);
    }
}

std::expected<void, QString> PlandeckServer::start() {
    // Opening truncates the file, so an existing log is emptied even if listening then fails.
    if (!log_.open()) {
        return std::unexpected(
            QStringLiteral("cannot write %1: %2").arg(options_.outputPath, log_.errorString()));
    }
    if (!gate_.listen(options_.host, options_.port)) {
        return std::unexpected(QStringLiteral("cannot listen on %1:%2: %3")
                                   .arg(options_.host.toString())
                                   .arg(options_.port)
                                   .arg(gate_.errorString()));
    }
    if (options_.timeout) {
        timeout_.start(*options_.timeout);
    }
    sinceStart_.start();
    return {};
}

SessionStats PlandeckServer::stats() const {
    return session_ ? session_->stats() : SessionStats{};
}

void PlandeckServer::acceptConnections() {
    while (std::unique_ptr<QWebSocket> socket = gate_.nextPendingConnection()) {
        // After end() no new session starts, even once the earlier one is gone.
        if (session_ || ended_) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated,
                          QStringLiteral("a session is already running"));
            // Deleted once the close handshake is done, or with the server if that comes first.
            QWebSocket* closing = socket.release();
            closing->setParent(this);
            connect(closing, &QWebSocket::disconnected, closing, &QObject::deleteLater);
            continue;
        }
        // A frame of the proxy's may pause as long as the proxy lets the server's pause.
        letFramesPause(*socket, framePause(connectionBoundsFromEnvironment()));
        session_ = std::make_unique<Session>(std::move(socket), options_.plan, log_);
        connect(session_.get(), &Session::reached, this, &PlandeckServer::reached);
        connect(session_.get(), &Session::finished, this, &PlandeckServer::end);
        session_->start();
    }
}

void PlandeckServer::end(bool completed, const QString& reason) {
    // end() can be reached from the session and from the timeout, and only the first call emits
    // finished.
    if (ended_) {
        return;
    }
    ended_ = true;
    timeout_.stop();
    emit finished(completed, reason);
}

} // namespace plandeck
