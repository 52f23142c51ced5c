#pragma once
// One session with the proxy over an open WebSocket: "connect", "start_import", the
// "continue_import" walk ("resend" first, then "continue" after each result page) to the end
// marker, then "export_data" when orders are planned. Any other reply than the expected one
// ends the session as failed, and so does the connection's end: the proxy's, or the server's own
// close (a frame that paused too long or broke the protocol), told with its code and reason.

#include "peers/plandeck-server/json_lines_log.h"
#include "peers/plandeck-server/page_summary.h"
#include "peers/plandeck-server/server_options.h"
#include "peers/plandeck-server/session_stats.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QWebSocket>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace plandeck {

// The moments of a session at which a watcher may measure the proxy, each told once as it comes:
// before "connect" is sent, before "start_import" is sent, and once the end marker has arrived.
enum class Milestone { Connecting, StartingImport, EndMarker };

class Session : public QObject {
    Q_OBJECT

public:
    // Every received text frame goes to the log.
    Session(std::unique_ptr<QWebSocket> socket, SessionPlan plan, JsonLinesLog& log);
    ~Session() override;

    // Sends "connect".
    void start();
    bool isFinished() const { return step_ == Step::Done; }
    // Ends a running session as failed; the socket is closed.
    void fail(const QString& reason);
    const SessionStats& stats() const { return stats_; }

signals:
    void reached(plandeck::Milestone milestone);
    void finished(bool completed, const QString& reason);

private slots:
    // The socket's frame reader closes the connection on its own.
    void closedOnItsOwn(QWebSocketProtocol::CloseCode code, const QString& reason);

private:
    enum class Step { Connect, StartImport, Walk, Export, Done };

    void receive(const QString& text);
    void answer(const nlohmann::json& reply);
    void walk(const nlohmann::json& reply);
    void advance(const PageSummary& page);
    void send(const char* method, nlohmann::json data);
    nlohmann::json commonData() const;
    void finish(bool completed, const QString& reason);
    void disconnected();

    std::unique_ptr<QWebSocket> socket_;
    SessionPlan plan_;
    JsonLinesLog& log_;
    Step step_ = Step::Connect;
    SessionStats stats_;
    QElapsedTimer clock_;
    QElapsedTimer importClock_; // started with "start_import"
    std::optional<QString> ownClose_;
};

} // namespace plandeck
