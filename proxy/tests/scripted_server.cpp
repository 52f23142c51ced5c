#include "proxy/tests/scripted_server.h"

#include <QHostAddress>
#include <QTest>
#include <gtest/gtest.h>

namespace e2etest {

ScriptedServer::ScriptedServer()
    : server_(QStringLiteral("scripted"), QWebSocketServer::NonSecureMode) {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
}

ScriptedServer::~ScriptedServer() {
    if (socket_) {
        socket_->disconnect();
        socket_->abort();
    }
}

bool ScriptedServer::waitForConnection(int timeoutMs) {
    if (!socket_ && !QTest::qWaitFor([&] { return server_.hasPendingConnections(); }, timeoutMs)) {
        return false;
    }
    if (!socket_) {
        socket_.reset(server_.nextPendingConnection());
        QObject::connect(socket_.get(), &QWebSocket::textMessageReceived,
                         [this](const QString& text) { replies_.push_back(text.toStdString()); });
    }
    return true;
}

QNetworkRequest ScriptedServer::request() const {
    return socket_ ? socket_->request() : QNetworkRequest();
}

void ScriptedServer::sendText(const std::string& frame) {
    ASSERT_TRUE(socket_);
    socket_->sendTextMessage(QString::fromStdString(frame));
}

void ScriptedServer::sendBinary(const QByteArray& frame) {
    ASSERT_TRUE(socket_);
    socket_->sendBinaryMessage(frame);
}

std::optional<std::string> ScriptedServer::nextReply(int timeoutMs) {
    if (replies_.empty() && !QTest::qWaitFor([&] { return !replies_.empty(); }, timeoutMs)) {
        return std::nullopt;
    }
    std::string reply = std::move(replies_.front());
    replies_.pop_front();
    return reply;
}

std::optional<std::string> ScriptedServer::ask(const std::string& frame, int timeoutMs) {
    sendText(frame);
    return nextReply(timeoutMs);
}

} // namespace e2etest
