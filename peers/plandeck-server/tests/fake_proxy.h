#pragma once
// A proxy stand-in for the server's tests: opens a WebSocket with chosen headers, records every
// request and answers each with what its script returns.

#include <QAbstractSocket>
#include <QByteArray>
#include <QString>
#include <QWebSocket>
#include <deque>
#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace plandeck::test {

// The proxy's side of an import's result queue: "resend" gives the front message, "continue"
// drops it and gives the next.
class ResultQueue {
public:
    // The pages, then the end marker.
    ResultQueue(std::initializer_list<nlohmann::json> pages = {});
    nlohmann::json answer(const nlohmann::json& request);

private:
    std::deque<nlohmann::json> messages_;
};

// Compact, keys sorted, as the proxy sends it.
QString frame(const nlohmann::json& value);

class FakeProxy {
public:
    // The frame to send in reply, or nothing.
    using Script = std::function<std::optional<QString>(const nlohmann::json& request)>;
    struct Headers {
        std::optional<QByteArray> authorization = QByteArray("aWQ=:c2VjcmV0");
        std::optional<QByteArray> proxyType = QByteArray("QBD");
    };

    explicit FakeProxy(Script script);
    // Answers "connect" and "start_import" with success, walks `queue`, and answers
    // "export_data" confirming every order's id.
    static Script wellBehaved(ResultQueue& queue);

    void open(quint16 port, const Headers& headers);
    void open(quint16 port) { open(port, Headers{}); }
    // Writes bytes past the WebSocket, as they would reach the server.
    void writeRaw(const QByteArray& bytes);

    QWebSocket socket;
    std::vector<nlohmann::json> requests;
    std::vector<QString> replies;
    bool connected = false;
    bool disconnected = false;

private:
    Script script_;
};

} // namespace plandeck::test
