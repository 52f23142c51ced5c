#include "peers/plandeck-server/tests/fake_proxy.h"

#include <QNetworkRequest>
#include <QTcpSocket>
#include <QUrl>

namespace plandeck::test {

ResultQueue::ResultQueue(std::initializer_list<nlohmann::json> pages)
    : messages_(pages.begin(), pages.end()) {
    // The end marker is always last, so a queue built with no pages answers every request with the
    // marker.
    messages_.push_back({{"importFinished", true}});
}

nlohmann::json ResultQueue::answer(const nlohmann::json& request) {
    // Only "continue" advances the queue; any other status, such as "resend", repeats the front.
    // For pages A and B, resend gives A, continue gives B, and a second continue gives the marker.
    if (request.at("data").at("status") == "continue") {
        messages_.pop_front();
    }
    return messages_.front();
}

QString frame(const nlohmann::json& value) {
    return QString::fromStdString(value.dump());
}

FakeProxy::FakeProxy(Script script) : script_(std::move(script)) {
    QObject::connect(&socket, &QWebSocket::connected, &socket, [this] { connected = true; });
    QObject::connect(&socket, &QWebSocket::disconnected, &socket, [this] { disconnected = true; });
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                     [this](const QString& text) {
                         // The request is recorded before the script runs, so a script can count
                         // earlier requests through requests.
                         requests.push_back(nlohmann::json::parse(text.toStdString()));
                         // An empty optional leaves the request unanswered. Only frames that are
                         // sent go into replies, which the session tests compare with the server's
                         // log.
                         if (const auto reply = script_(requests.back())) {
                             replies.push_back(*reply);
                             socket.sendTextMessage(*reply);
                         }
                     });
}

FakeProxy::Script FakeProxy::wellBehaved(ResultQueue& queue) {
    return [&queue](const nlohmann::json& request) -> std::optional<QString> {
        const std::string method = request.at("method");
        if (method == "connect") {
            return frame({{"connectionStatus", "CONNECTED"}});
        }
        if (method == "start_import") {
            return frame({{"connectionStatus", "END"}});
        }
        if (method == "continue_import") {
            return frame(queue.answer(request));
        }
        // Any other method is treated as export_data: the reply confirms each order's id in the
        // order the request lists them.
        nlohmann::json ids = nlohmann::json::array();
        for (const auto& order : request.at("data").at("orders")) {
            ids.push_back(order.at("id"));
        }
        return frame(
            {{"confirmedTransactions", ids}, {"connectionStatus", "END"}, {"errorMessage", ""}});
    };
}

void FakeProxy::open(quint16 port, const Headers& headers) {
    QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
    if (headers.authorization) {
        request.setRawHeader("Authorization", *headers.authorization);
    }
    if (headers.proxyType) {
        request.setRawHeader("X-Proxy-Type", *headers.proxyType);
    }
    socket.open(request);
}

void FakeProxy::writeRaw(const QByteArray& bytes) {
    // Writes to each connected QTcpSocket that is a child of the WebSocket. This puts the bytes on
    // the wire as they are, with no framing added.
    for (QTcpSocket* connection : socket.findChildren<QTcpSocket*>()) {
        if (connection->state() == QAbstractSocket::ConnectedState) {
            connection->write(bytes);
        }
    }
}

} // namespace plandeck::test
