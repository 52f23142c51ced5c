#pragma once
// The stand-in Plandeck server: listens behind the handshake gate, runs one session with the
// first proxy that passes it, and reports when the session has completed, failed or timed out,
// or when the time-out has passed with no proxy let in.
// Connections that arrive while a session runs are closed; those that a failure mode holds are
// told as they come.

#include "peers/plandeck-server/handshake_gate.h"
#include "peers/plandeck-server/json_lines_log.h"
#include "peers/plandeck-server/server_options.h"
#include "peers/plandeck-server/session.h"
#include "peers/plandeck-server/session_stats.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <expected>
#include <memory>

namespace plandeck {

class PlandeckServer : public QObject {
    Q_OBJECT

public:
    explicit PlandeckServer(ServerOptions options);
    ~PlandeckServer() override;

    // Opens the output file, listens and starts the time-out when there is one.
    std::expected<void, QString> start();
    quint16 port() const { return gate_.port(); }
    // Empty until a session has started.
    SessionStats stats() const;
    // A proxy passed the gate: the end is that session's.
    bool sessionStarted() const { return session_ != nullptr; }

signals:
    // Once, when the session has ended or the time-out has passed; the reason of a time-out
    // before any session says that no proxy connected, or how many connections were refused
    // and why, and how many a failure mode held.
    void finished(bool completed, const QString& reason);
    // A moment of the running session (session.h).
    void reached(plandeck::Milestone milestone);
    // An opening request that the gate refused.
    void rejected(const QByteArray& reason);
    // A connection that a failure mode holds: "12.345 s: connection 2: ...", timed from start.
    void held(const QString& what);

private:
    void acceptConnections();
    void end(bool completed, const QString& reason);

    ServerOptions options_;
    JsonLinesLog log_;
    HandshakeGate gate_;
    QTimer timeout_;
    QElapsedTimer sinceStart_;
    std::unique_ptr<Session> session_;
    TurnedAway turnedAway_;
    bool ended_ = false;
};

} // namespace plandeck
