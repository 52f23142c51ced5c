#pragma once
// A WebSocket server on loopback that a test drives frame by frame: it takes the proxy's
// connection, keeps the opening request, sends whatever frame the test gives (well-formed or
// not) and hands back the proxy's text replies in the order they arrived.

#include <QNetworkRequest>
#include <QString>
#include <QWebSocket>
#include <QWebSocketServer>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace e2etest {

class ScriptedServer {
public:
    ScriptedServer();
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    quint16 port() const { return server_.serverPort(); }
    // Waits for the proxy to connect; false when it did not within the time-out.
    bool waitForConnection(int timeoutMs);
    // Whether another connection than the one taken waits to be taken.
    bool hasPendingConnection() { return server_.hasPendingConnections(); }
    // The opening request of the connection.
    QNetworkRequest request() const;

    void sendText(const std::string& frame);
    void sendBinary(const QByteArray& frame);
    // The next reply, or nothing when none arrived within the time-out.
    std::optional<std::string> nextReply(int timeoutMs);
    // Sends a frame and returns the reply to it.
    std::optional<std::string> ask(const std::string& frame, int timeoutMs);

private:
    QWebSocketServer server_;
    std::unique_ptr<QWebSocket> socket_;
    std::deque<std::string> replies_;
};

} // namespace e2etest
