#include "proxy/frame_reader.h"
#include "proxy/server_url.h"
#include "proxy/tests/slow_reading_relay.h"
#include "proxy/web_socket_client.h"
#include "webclient/tests/test_certificates.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <chrono>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int waitMs = 5000;

// Time stands still except when the client sleeps or a test moves it on.
class FakeClock final : public ReconnectClock {
public:
    time_point now() const override { return current; }
    void sleep(std::chrono::seconds duration) override {
        sleeps.push_back(duration);
        current += duration;
    }

    time_point current{std::chrono::hours{1}};
    std::vector<std::chrono::seconds> sleeps;
};

// A WebSocket server on loopback (ephemeral port) that records every opening request as it
// arrived and every text frame. The plain form sees the raw handshake before it is accepted
// and can refuse the first ones with HTTP 401; the TLS form serves the given certificate.
class TestServer {
public:
    explicit TestServer(int refuseFirst = 0)
        : ws_(QStringLiteral("test"), QWebSocketServer::NonSecureMode), refuseFirst_(refuseFirst) {
        QObject::connect(&tcp_, &QTcpServer::newConnection, &tcp_, [this] { acceptTcp(); });
        QObject::connect(&ws_, &QWebSocketServer::newConnection, &ws_, [this] { acceptWs(); });
        EXPECT_TRUE(tcp_.listen(QHostAddress::LocalHost, 0));
        port_ = tcp_.serverPort();
    }

    explicit TestServer(const TestTlsIdentity& tls)
        : ws_(QStringLiteral("test"), QWebSocketServer::SecureMode) {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(tls.certificate);
        config.setPrivateKey(tls.key);
        ws_.setSslConfiguration(config);
        QObject::connect(&ws_, &QWebSocketServer::newConnection, &ws_, [this] { acceptWs(); });
        EXPECT_TRUE(ws_.listen(QHostAddress::LocalHost, 0));
        port_ = ws_.serverPort();
    }

    quint16 port() const { return port_; }
    QUrl url(const char* scheme = "ws") const {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(port_));
    }
    QWebSocket& latest() { return *connections.back(); }
    // The frame reader's pause of the connections taken from now on, as the proxy's.
    void letFramesPauseAsWith(const ConnectionBounds& bounds) { framePause_ = framePause(bounds); }
    // The TCP socket under the latest connection (plain form), for bytes that bypass framing.
    QTcpSocket& latestRaw() { return *sockets_.back(); }
    // Stops the server's side of the latest connection from reading: no frame of the client's
    // is seen and no ping answered any more, while the side can still send and its system
    // still acknowledges what arrives, as a process that hangs.
    void stopReading() {
        QAbstractSocket* socket = latestSocket();
        ASSERT_NE(socket, nullptr);
        QObject::disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
    }

    std::vector<QByteArray> handshakes; // plain form only
    std::vector<QNetworkRequest> requests;
    std::vector<QString> frames;
    std::vector<std::unique_ptr<QWebSocket>> connections;

private:
    void acceptTcp() {
        while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket] { readHandshake(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    // Peeks, so that the WebSocket server still finds the whole request.
    void readHandshake(QTcpSocket* socket) {
        const QByteArray head = socket->peek(socket->bytesAvailable());
        const int end = head.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        QObject::disconnect(socket, nullptr, socket, nullptr);
        handshakes.push_back(head.left(end + 4));
        if (static_cast<int>(handshakes.size()) <= refuseFirst_) {
            socket->write("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n"
                          "Connection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        socket->setParent(nullptr);
        sockets_.push_back(socket);
        ws_.handleConnection(socket);
    }

    // The TLS form's sockets belong to the WebSocket server's own TCP server.
    QAbstractSocket* latestSocket() {
        if (!sockets_.empty()) {
            return sockets_.back();
        }
        for (QSslSocket* socket : ws_.findChildren<QSslSocket*>()) {
            if (socket->peerPort() == latest().peerPort()) {
                return socket;
            }
        }
        return nullptr;
    }

    void acceptWs() {
        while (QWebSocket* raw = ws_.nextPendingConnection()) {
            if (framePause_) {
                letFramesPause(*raw, *framePause_);
            }
            connections.emplace_back(raw);
            requests.push_back(raw->request());
            QObject::connect(raw, &QWebSocket::textMessageReceived, raw,
                             [this](const QString& text) { frames.push_back(text); });
        }
    }

    QTcpServer tcp_;
    std::vector<QTcpSocket*> sockets_; // owned by their WebSocket
    QWebSocketServer ws_;
    quint16 port_ = 0;
    int refuseFirst_ = 0;
    std::optional<std::chrono::milliseconds> framePause_;
};

// The header lines of a raw handshake, each "Name: value".
std::vector<std::string> headerLines(const QByteArray& handshake) {
    std::vector<std::string> lines;
    for (const QByteArray& line : handshake.split('\n')) {
        lines.push_back(line.trimmed().toStdString());
    }
    return lines;
}

bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct Received {
    explicit Received(WebSocketClient& client) {
        QObject::connect(
            &client, &WebSocketClient::doActionSignal, &client,
            [this](std::shared_ptr<const nlohmann::json> value) { values.push_back(*value); });
    }
    std::vector<nlohmann::json> values;
};

// The client has finished its handshake once it answers a ping of the server's side.
void waitUntilOpen(TestServer& server) {
    QWebSocket& peer = server.latest();
    bool ponged = false;
    const QMetaObject::Connection pong = QObject::connect(
        &peer, &QWebSocket::pong, &peer, [&ponged](quint64, const QByteArray&) { ponged = true; });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (!ponged) {
                peer.ping();
            }
            return ponged;
        },
        waitMs));
    QObject::disconnect(pong);
}

// ---- Server address ----------------------------------------------------------------------------

// The settings file as the proxy reads it, and the address it builds: a host that the editor
// refuses reaches nothing, though the URL parser would read each of these as the listener's
// address; one that the editor takes, or writes, reaches the listener.
TEST(WebSocketClientServerAddress, AHostTheEditorRefusesReachesNothing) {
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    int reached = 0;
    QObject::connect(&listener, &QTcpServer::newConnection, &listener, [&] {
        while (QTcpSocket* socket = listener.nextPendingConnection()) {
            ++reached;
            socket->abort();
        }
    });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::pair<const char*, bool> cases[] = {
        {"127.1", false},      {"2130706433", false},      {"0x7f.0.0.1", false},
        {"0177.0.0.1", false}, {"127.000.000.001", false}, {"0x7f000001", false},
        {"127.0x1", false},    {"127.0.0.0x1", false},     {"0177.0.0x0.1", false},
        {"127.0.0.1", true},   {"LocalHost.", true},
    };
    int index = 0;
    for (const auto& [host, reaches] : cases) {
        SCOPED_TRACE(host);
        // A file of its own each: the settings library caches a file that looks unchanged.
        const QString path = dir.filePath(QStringLiteral("settings-%1.ini").arg(++index));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[Server]\nhost=%1\nport=%2\n")
                       .arg(QString::fromUtf8(host))
                       .arg(listener.serverPort())
                       .toUtf8());
        file.close();
        const Config config(path);

        auto clock = std::make_shared<FakeClock>();
        auto client = std::make_unique<QbWebSocketClient>(clock);
        const int before = reached;
        client->connect(serverUrl(config.getProxyParams()), {"id", "secret"});
        // Either the listener takes the connection or the attempt fails and the next one waits.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return reached > before || !clock->sleeps.empty(); }, waitMs));
        EXPECT_EQ(reached > before, reaches);
        client.reset();
    }
}

// ---- Opening request ---------------------------------------------------------------------------

TEST(WebSocketClientOpening, SendsCredentialsAndProxyTypeHeadersAsStored) {
    struct Case {
        im::RemoteProxyType type;
        FronteggTokenCredentials credentials;
        std::string authorization;
        std::string proxyType;
    };
    const Case cases[] = {
        {im::RemoteProxyType::Qbd, {"aWQtMQ==", "c2VjcmV0Kz0v"}, "aWQtMQ==:c2VjcmV0Kz0v", "QBD"},
        {im::RemoteProxyType::Qbd, {"aWQ=", ""}, "aWQ=:", "QBD"},
        {im::RemoteProxyType::Qbd, {"", ""}, ":", "QBD"},
        {im::RemoteProxyType::Sap, {"a", "b:c"}, "a:b:c", "SAP"},
    };
    for (const Case& c : cases) {
        TestServer server;
        WebSocketClient client(c.type, std::make_shared<FakeClock>());
        client.connect(server.url(), c.credentials);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.connections.empty(); }, waitMs));

        ASSERT_EQ(server.handshakes.size(), 1u);
        const auto lines = headerLines(server.handshakes[0]);
        // The URL has no path: the request goes to the root.
        EXPECT_EQ(lines.at(0), "GET / HTTP/1.1");
        EXPECT_TRUE(hasLine(lines, "Authorization: " + c.authorization)) << c.authorization;
        EXPECT_TRUE(hasLine(lines, "X-Proxy-Type: " + c.proxyType));
        EXPECT_TRUE(hasLine(lines, "Sec-WebSocket-Version: 13"));
        EXPECT_FALSE(hasLine(lines, "Sec-WebSocket-Protocol")) << "no subprotocol";
    }
}

TEST(WebSocketClientOpening, QbClientAnnouncesQbd) {
    TestServer server;
    QbWebSocketClient client(std::make_shared<FakeClock>());
    client.connect(server.url(), {"id", "secret"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests.empty(); }, waitMs));
    EXPECT_EQ(server.requests[0].rawHeader(PROXY_TYPE_HEADER), QByteArray("QBD"));
    EXPECT_EQ(server.requests[0].rawHeader("Authorization"), QByteArray("id:secret"));
}

// ---- Frames ------------------------------------------------------------------------------------

TEST(WebSocketClientFrames, HandsOnJsonTextFramesAndDropsEverythingElse) {
    TestServer server;
    QbWebSocketClient client(std::make_shared<FakeClock>());
    Received received(client);
    client.connect(server.url(), {"id", "secret"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.connections.empty(); }, waitMs));
    waitUntilOpen(server);

    QWebSocket& peer = server.latest();
    peer.sendTextMessage(QStringLiteral("[]"));
    peer.sendTextMessage(QStringLiteral("hello"));
    peer.sendTextMessage(QStringLiteral(R"({"method":"connect"}{"method":"connect"})"));
    peer.sendBinaryMessage(QByteArray(R"({"method":"binary"})"));
    peer.sendTextMessage(QStringLiteral(R"({"method":"connect"} trailing)"));
    peer.sendTextMessage(QString::fromUtf8(R"({"method":"start_import","data":{"file":"C:/Caf)"
                                           "\xC3\xA9"
                                           R"(.qbw"}})"));
    peer.sendTextMessage(QStringLiteral("42"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.values.size() >= 3; }, waitMs));
    QTest::qWait(50);

    const std::vector<nlohmann::json> expected = {
        nlohmann::json::array(),
        {{"method", "start_import"}, {"data", {{"file", "C:/Caf\xC3\xA9.qbw"}}}},
        42,
    };
    EXPECT_EQ(received.values, expected);
}

TEST(WebSocketClientFrames, SendsEachReplyAsOneCompactSortedTextFrame) {
    TestServer server;
    QbWebSocketClient client(std::make_shared<FakeClock>());
    // A stand-in dispatcher answering every message with one reply, as the application does.
    QObject::connect(&client, &WebSocketClient::doActionSignal, &client,
                     [&client](std::shared_ptr<const nlohmann::json> message) {
                         nlohmann::json reply;
                         reply["type"] = "internal";
                         reply["errorMessage"] = "QBERR:" + message->at("text").get<std::string>();
                         reply["connectionStatus"] = "QBERR";
                         client.sendActionResult(std::make_shared<const nlohmann::json>(reply));
                     });
    client.connect(server.url(), {"id", "secret"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.connections.empty(); }, waitMs));
    waitUntilOpen(server);

    server.latest().sendTextMessage(QString::fromUtf8("{\"text\":\"Caf\xC3\xA9\"}"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.frames.size() == 1; }, waitMs));
    EXPECT_EQ(
        server.frames[0],
        QString::fromUtf8("{\"connectionStatus\":\"QBERR\",\"errorMessage\":\"QBERR:Caf\xC3\xA9\","
                          "\"type\":\"internal\"}"));

    // Text that is not UTF-8 is repaired, and the reply still goes out.
    client.sendActionResult(
        std::make_shared<const nlohmann::json>(nlohmann::json{{"errorMessage", "QBERR:\xC4"
                                                                               "ffnen"}}));
    // No value at all sends nothing.
    client.sendActionResult(nullptr);
    client.sendActionResult(
        std::make_shared<const nlohmann::json>(nlohmann::json{{"importFinished", true}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.frames.size() == 3; }, waitMs));
    QTest::qWait(50);
    ASSERT_EQ(server.frames.size(), 3u);
    EXPECT_EQ(server.frames[1], QString::fromUtf8("{\"errorMessage\":\"QBERR:\xEF\xBF\xBD"
                                                  "ffnen\"}"));
    EXPECT_EQ(server.frames[2], QStringLiteral(R"({"importFinished":true})"));
}

// ---- Reconnection ------------------------------------------------------------------------------

// A refused handshake reports two errors and the disconnection; together they are one loss.
TEST(WebSocketClientReconnection, OneAttemptForEachLostConnection) {
    TestServer server(3);
    auto clock = std::make_shared<FakeClock>();
    QbWebSocketClient client(clock);
    Received received(client);
    client.connect(server.url(), {"id", "secret"});

    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.connections.empty(); }, waitMs));
    QTest::qWait(200);
    EXPECT_EQ(server.handshakes.size(), 4u);
    EXPECT_EQ(clock->sleeps, (std::vector<std::chrono::seconds>{10s, 10s, 10s}));

    // The fourth attempt holds: frames flow and nothing reconnects any more.
    server.latest().sendTextMessage(QStringLiteral(R"({"method":"connect"})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.values.size() == 1; }, waitMs));
    EXPECT_EQ(server.handshakes.size(), 4u);
    EXPECT_EQ(clock->sleeps.size(), 3u);
    // Every attempt used the stored URL and credentials.
    for (const QByteArray& handshake : server.handshakes) {
        EXPECT_TRUE(hasLine(headerLines(handshake), "Authorization: id:secret"));
    }
}

TEST(WebSocketClientReconnection, WaitsUntilTenWholeSecondsAfterTheLastAttempt) {
    enum class Loss { ServerCloses, ServerAborts };
    struct Case {
        Loss loss;
        std::chrono::nanoseconds sinceAttempt;
        std::vector<std::chrono::seconds> sleeps;
    };
    const Case cases[] = {
        {Loss::ServerCloses, 400ms, {10s}}, {Loss::ServerAborts, 0ns, {10s}},
        {Loss::ServerAborts, 9900ms, {1s}}, {Loss::ServerCloses, 9'999'999'999ns, {1s}},
        {Loss::ServerCloses, 10s, {}},      {Loss::ServerAborts, 12s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "after " << c.sinceAttempt.count() << "ns");
        TestServer server;
        auto clock = std::make_shared<FakeClock>();
        QbWebSocketClient client(clock);
        client.connect(server.url(), {"id", "secret"});
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.connections.size() == 1; }, waitMs));
        waitUntilOpen(server);

        clock->current += c.sinceAttempt;
        if (c.loss == Loss::ServerCloses) {
            server.latest().close();
        } else {
            server.latest().abort();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.connections.size() == 2; }, waitMs));
        QTest::qWait(100);
        EXPECT_EQ(server.connections.size(), 2u);
        EXPECT_EQ(clock->sleeps, c.sleeps);
    }
}

TEST(WebSocketClientReconnection, RefusedConnectionIsRetriedEveryTenSeconds) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QUrl url(QStringLiteral("ws://127.0.0.1:%1").arg(closed.serverPort()));
    closed.close();

    auto clock = std::make_shared<FakeClock>();
    auto client = std::make_unique<QbWebSocketClient>(clock);
    client->connect(url, {"id", "secret"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock->sleeps.size() >= 4; }, waitMs));
    client.reset();
    for (const auto sleep : clock->sleeps) {
        EXPECT_EQ(sleep, 10s);
    }
}

// An invalid URL fails inside QWebSocket::open itself; the next attempt still waits for the
// event loop instead of nesting inside the failing one.
TEST(WebSocketClientReconnection, FailureInsideOpenDoesNotNestAttempts) {
    auto clock = std::make_shared<FakeClock>();
    auto client = std::make_unique<QbWebSocketClient>(clock);
    client->connect(QUrl(), {"id", "secret"});
    EXPECT_TRUE(clock->sleeps.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock->sleeps.size() >= 3; }, waitMs));
    client.reset();
    for (const auto sleep : clock->sleeps) {
        EXPECT_EQ(sleep, 10s);
    }
}

TEST(WebSocketClientReconnection, OnlyErrorsOfALostConnectionStartAnAttempt) {
    struct Case {
        QAbstractSocket::SocketError error;
        bool reconnects;
    };
    const Case cases[] = {
        {QAbstractSocket::ConnectionRefusedError, true},
        {QAbstractSocket::RemoteHostClosedError, true},
        {QAbstractSocket::HostNotFoundError, true},
        {QAbstractSocket::SocketTimeoutError, true},
        {QAbstractSocket::NetworkError, true},
        {QAbstractSocket::SocketAddressNotAvailableError, true},
        {QAbstractSocket::UnknownSocketError, false},
        {QAbstractSocket::SocketAccessError, false},
        {QAbstractSocket::SocketResourceError, false},
        {QAbstractSocket::DatagramTooLargeError, false},
        {QAbstractSocket::AddressInUseError, false},
        {QAbstractSocket::SslHandshakeFailedError, false},
        {QAbstractSocket::ProxyConnectionRefusedError, false},
        {QAbstractSocket::SslInvalidUserDataError, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "socket error " << static_cast<int>(c.error));
        TestServer server;
        auto clock = std::make_shared<FakeClock>();
        QbWebSocketClient client(clock);
        client.connect(server.url(), {"id", "secret"});
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.connections.size() == 1; }, waitMs));

        // Reported twice, as a socket may; still one attempt.
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(QMetaObject::invokeMethod(&client, "errorOccurred", Qt::DirectConnection,
                                                  Q_ARG(QAbstractSocket::SocketError, c.error)));
        }
        if (c.reconnects) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return server.connections.size() == 2; }, waitMs));
        }
        QTest::qWait(100);
        EXPECT_EQ(server.connections.size(), c.reconnects ? 2u : 1u);
        EXPECT_EQ(clock->sleeps.size(), c.reconnects ? 1u : 0u);
    }
}

// ---- Liveness ----------------------------------------------------------------------------------

TEST(WebSocketClientLiveness, StalledHandshakeIsAbortedAndTriedAgainAfterTheSpacing) {
    // Accepts connections and never answers a byte.
    QTcpServer stalled;
    ASSERT_TRUE(stalled.listen(QHostAddress::LocalHost, 0));
    std::vector<std::unique_ptr<QTcpSocket>> held;
    int closedByClient = 0;
    QObject::connect(&stalled, &QTcpServer::newConnection, &stalled, [&] {
        while (QTcpSocket* socket = stalled.nextPendingConnection()) {
            held.emplace_back(socket);
            QObject::connect(socket, &QTcpSocket::disconnected, socket,
                             [&closedByClient] { ++closedByClient; });
        }
    });

    auto clock = std::make_shared<FakeClock>();
    ConnectionBounds bounds;
    bounds.handshake = 200ms;
    auto client = std::make_unique<QbWebSocketClient>(clock, bounds);
    client->connect(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(stalled.serverPort())),
                    {"id", "secret"});
    // The third connection may be accepted before the second one's close is seen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.size() >= 3 && closedByClient >= 2; }, waitMs));
    client.reset();
    // Each attempt was given up before the next began, one spacing after it.
    EXPECT_GE(closedByClient, 2);
    for (const auto sleep : clock->sleeps) {
        EXPECT_EQ(sleep, 10s);
    }
    EXPECT_GE(clock->sleeps.size(), 2u);
}

// Pings go out after a silence of 200 ms; a ping unanswered for 1.5 s gives the connection up.
TEST(WebSocketClientLiveness, ASilentServerIsLeftAndAnAnsweringOneKept) {
    enum class Server { AnswersPings, SendsFramesOnly, Silent };
    struct Case {
        Server server;
        bool kept;
    };
    const Case cases[] = {
        {Server::AnswersPings, true},
        {Server::SendsFramesOnly, true},
        {Server::Silent, false},
    };
    ConnectionBounds bounds;
    bounds.silence = 200ms;
    bounds.pongWait = 1500ms;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "server " << static_cast<int>(c.server));
        TestServer server;
        auto clock = std::make_shared<FakeClock>();
        QbWebSocketClient client(clock, bounds);
        Received received(client);
        client.connect(server.url(), {"id", "secret"});
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.connections.size() == 1; }, waitMs));
        waitUntilOpen(server);
        QWebSocket& peer = server.latest();
        QTimer frames;
        if (c.server != Server::AnswersPings) {
            server.stopReading();
        }
        if (c.server == Server::SendsFramesOnly) {
            // Longer apart than the silence, well within the wait after a ping.
            QObject::connect(&frames, &QTimer::timeout, &peer,
                             [&peer] { peer.sendTextMessage(QStringLiteral("{}")); });
            frames.start(400ms);
        }

        if (c.kept) {
            // Several rounds of silence and ping.
            QTest::qWait(3000);
            EXPECT_EQ(server.connections.size(), 1u);
            EXPECT_TRUE(clock->sleeps.empty());
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return server.connections.size() == 2; }, waitMs));
            EXPECT_EQ(clock->sleeps, (std::vector<std::chrono::seconds>{10s}));
        }
        if (c.server == Server::SendsFramesOnly) {
            // A loaded machine may run the frame timer late; wait for the frames, not the clock.
            ASSERT_TRUE(QTest::qWaitFor([&] { return received.values.size() >= 5; }, 20000));
        }
    }
}

// A request that keeps the thread busy far longer than the silence and the wait after a ping is
// no silence of the server's; what it sent meanwhile is read afterwards.
TEST(WebSocketClientLiveness, ARequestThatKeepsTheThreadBusyIsNoSilence) {
    ConnectionBounds bounds;
    bounds.silence = 100ms;
    bounds.pongWait = 1000ms;
    TestServer server;
    auto clock = std::make_shared<FakeClock>();
    QbWebSocketClient client(clock, bounds);
    std::vector<nlohmann::json> handled;
    QObject::connect(&client, &WebSocketClient::doActionSignal, &client,
                     [&](std::shared_ptr<const nlohmann::json> message) {
                         handled.push_back(*message);
                         if (message->value("method", "") == "start_import") {
                             // Written out before the busy spell, so it waits unread in the
                             // client's socket while the thread sleeps.
                             QWebSocket& peer = server.latest();
                             peer.sendTextMessage(
                                 QStringLiteral(R"({"method":"continue_import"})"));
                             peer.flush();
                             QThread::msleep(1500);
                         }
                         client.sendActionResult(std::make_shared<const nlohmann::json>(
                             nlohmann::json{{"done", message->at("method")}}));
                     });
    client.connect(server.url(), {"id", "secret"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.connections.size() == 1; }, waitMs));
    waitUntilOpen(server);

    server.latest().sendTextMessage(QStringLiteral(R"({"method":"start_import"})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.frames.size() == 2; }, waitMs));
    EXPECT_EQ(server.frames[0], QStringLiteral(R"({"done":"start_import"})"));
    EXPECT_EQ(server.frames[1], QStringLiteral(R"({"done":"continue_import"})"));
    // Rounds of silence and ping after the request.
    QTest::qWait(2500);
    EXPECT_EQ(server.connections.size(), 1u);
    EXPECT_TRUE(clock->sleeps.empty());
    EXPECT_EQ(handled.size(), 2u);
}

enum class Relay { ReadsSlowly, Stops };

// A reply of 120,000 bytes through a relay that takes in 300 bytes every 40 ms: 16 s of draining
// against pings after 1 s without news and a wait of 10 s for the answer, the server's frame
// reader as patient as the proxy's. Through so small a window a loaded machine's
// acknowledgements can pause for seconds; the wait leaves room for them. A relay that stops takes
// in nothing more and passes nothing on.
void sendReplyThroughRelay(TestServer& server, const char* scheme, Relay mode) {
    const ConnectionBounds bounds{30s, 1s, 10s};
    server.letFramesPauseAsWith(bounds);
    const QString reply = QStringLiteral(R"({"data":"%1"})").arg(QString(120000, QLatin1Char('x')));
    e2etest::SlowReadingRelay relay(server.port(), 300, 40ms);
    auto clock = std::make_shared<FakeClock>();
    QbWebSocketClient client(clock, bounds);
    client.connect(
        QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(relay.port())),
        {"id", "secret"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.connections.size() == 1; }, waitMs));
    waitUntilOpen(server);
    if (mode == Relay::Stops) {
        relay.stop();
    }
    QElapsedTimer sending;
    sending.start();
    client.sendFrame(reply);

    if (mode == Relay::ReadsSlowly) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !server.frames.empty() || relay.connections() > 1; }, 120000));
        ASSERT_EQ(server.frames.size(), 1u);
        EXPECT_EQ(server.frames[0], reply);
        EXPECT_GT(sending.elapsed(), (bounds.silence + bounds.pongWait).count())
            << "the reply must outlast the bounds";
        EXPECT_EQ(relay.connections(), 1);
        EXPECT_TRUE(clock->sleeps.empty());
    } else {
        // Nothing leaves and nothing comes: the ping waits behind the reply, unanswered.
        ASSERT_TRUE(QTest::qWaitFor([&] { return relay.connections() == 2; }, 30000));
        EXPECT_GE(sending.elapsed(), bounds.pongWait.count());
        EXPECT_EQ(clock->sleeps, (std::vector<std::chrono::seconds>{10s}));
        EXPECT_TRUE(server.frames.empty());
    }
}

TEST(WebSocketClientLiveness, AServerTakingInAReplySlowlyIsKeptAndOneTakingNothingLeft) {
    for (const Relay mode : {Relay::ReadsSlowly, Relay::Stops}) {
        SCOPED_TRACE(mode == Relay::ReadsSlowly ? "reads slowly" : "stops");
        TestServer server;
        sendReplyThroughRelay(server, "ws", mode);
    }
}

// Measures as the proxy does, but tells of each acknowledgement only once `delay` has passed
// since a measurement first saw it, as on a link whose acknowledgements come that much later:
// the bytes count as waiting until then.
class LateAcknowledgements {
public:
    explicit LateAcknowledgements(std::chrono::milliseconds delay) : delay_(delay) {}

    SendProgress operator()(const QAbstractSocket& connection) {
        const SendProgress real = sendProgress(connection);
        const auto now = std::chrono::steady_clock::now();
        if (&connection != connection_ || real.acknowledged < seen_.back().acknowledged) {
            connection_ = &connection;
            seen_.clear();
        }
        seen_.push_back({now, real.acknowledged});
        while (seen_.size() > 1 && now - seen_[1].when >= delay_) {
            seen_.pop_front();
        }
        const qint64 told = seen_.front().acknowledged;
        if (told < real.acknowledged) {
            ++held_;
        }
        return {told, real.backlog + (real.acknowledged - told)};
    }

    // Measurements that told of acknowledged bytes as waiting.
    int held() const { return held_; }

private:
    struct Seen {
        std::chrono::steady_clock::time_point when;
        qint64 acknowledged;
    };
    std::chrono::milliseconds delay_;
    const QAbstractSocket* connection_ = nullptr;
    std::deque<Seen> seen_;
    int held_ = 0;
};

// The server takes in the reply to its request and then stops reading, as a host that loses
// power or a process that hangs: the proxy pings once the silence has passed since the reply
// left and leaves once the wait after the ping has passed too, not a silence later. The bound
// leaves a loaded machine 2.5 s beyond the time the measurement takes to tell of the reply.
void leaveAServerSilentAfterTakingInAReply(TestServer& server, const char* scheme,
                                           const ConnectionBounds& bounds,
                                           const SendMeasure& measure,
                                           std::chrono::milliseconds toldLate) {
    auto clock = std::make_shared<FakeClock>();
    QbWebSocketClient client(clock, bounds, measure);
    QObject::connect(&client, &WebSocketClient::doActionSignal, &client,
                     [&client](std::shared_ptr<const nlohmann::json>) {
                         client.sendActionResult(std::make_shared<const nlohmann::json>(
                             nlohmann::json{{"connectionStatus", "CONNECTED"}}));
                     });
    client.connect(server.url(scheme), {"id", "secret"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.connections.size() == 1; }, waitMs));
    waitUntilOpen(server);

    server.latest().sendTextMessage(QStringLiteral(R"({"method":"connect"})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.frames.size() == 1; }, waitMs));
    QElapsedTimer silent;
    silent.start();
    server.stopReading();

    const auto bound = bounds.silence + bounds.pongWait + toldLate + 2500ms;
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.connections.size() == 2; },
                                static_cast<int>(2 * bound.count())));
    EXPECT_GE(silent.elapsed(), bounds.silence.count()) << "the silence must be waited out";
    EXPECT_LE(silent.elapsed(), bound.count());
    EXPECT_EQ(clock->sleeps, (std::vector<std::chrono::seconds>{10s}));
}

// A count started only when the watch's long wait ends is 4 s late.
TEST(WebSocketClientLiveness, AServerSilentAfterTakingInAReplyIsLeftWithinTheBounds) {
    TestServer server;
    leaveAServerSilentAfterTakingInAReply(server, "ws", {30s, 4s, 1s}, sendProgress, 0ms);
}

// Acknowledgements told a little more than two looks late (a look every 125 ms): the ping's
// bytes, leaving with nothing ahead of them, are no news of the server however late their
// acknowledgement comes. Over TLS they leave as a record several times the frame's size.
void leaveAServerSilentAfterTakingInAReplyOnALinkWithLatency(TestServer& server,
                                                             const char* scheme) {
    const ConnectionBounds bounds{30s, 500ms, 1000ms};
    constexpr auto late = 300ms;
    LateAcknowledgements acknowledgements(late);
    leaveAServerSilentAfterTakingInAReply(server, scheme, bounds, std::ref(acknowledgements), late);
    EXPECT_GT(acknowledgements.held(), 0) << "no acknowledgement was told late";
}

TEST(WebSocketClientLiveness, AServerSilentAfterTakingInAReplyIsLeftOnALinkWithLatency) {
    TestServer server;
    leaveAServerSilentAfterTakingInAReplyOnALinkWithLatency(server, "ws");
}

// A frame written straight to the server's socket a piece at a time, the server's side reading
// nothing (so no pong), over longer than the silence and the wait after a ping together. The
// pieces are news from the server before the frame is whole; and a pause within the bounds,
// longer than Qt's frame reader allows by itself and longer than half the pause the proxy gives
// it, loses nothing.
TEST(WebSocketClientLiveness, AFrameArrivingSlowlyIsHandedOn) {
    struct Case {
        const char* name;
        ConnectionBounds bounds;
        int pieces;
        std::chrono::milliseconds apart;
        // What the frame's arrival must take longer than to show anything.
        std::chrono::milliseconds outlasts;
    };
    const ConnectionBounds pausing{30s, 5s, 10s};
    const Case cases[] = {
        {"trickled", {30s, 500ms, 3000ms}, 40, 125ms, 3500ms},
        {"paused within the bounds", pausing, 2, 12s, framePause(pausing) / 2},
    };
    const nlohmann::json message = {{"method", "connect"},
                                    {"data", {{"file", std::string(300, 'f')}}}};
    const QByteArray payload = QByteArray::fromStdString(message.dump());
    // A final unmasked text frame with a 16-bit length.
    QByteArray frame("\x81\x7e", 2);
    frame.append(static_cast<char>(payload.size() >> 8));
    frame.append(static_cast<char>(payload.size() & 0xff));
    frame.append(payload);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server;
        auto clock = std::make_shared<FakeClock>();
        QbWebSocketClient client(clock, c.bounds);
        Received received(client);
        client.connect(server.url(), {"id", "secret"});
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.connections.size() == 1; }, waitMs));
        waitUntilOpen(server);
        server.stopReading();

        QTcpSocket& raw = server.latestRaw();
        const int pieceSize = (static_cast<int>(frame.size()) + c.pieces - 1) / c.pieces;
        int written = 0;
        QElapsedTimer trickle;
        const auto writePiece = [&] {
            raw.write(frame.mid(written, pieceSize));
            written += pieceSize;
        };
        QTimer pieces;
        QObject::connect(&pieces, &QTimer::timeout, &raw, [&] {
            if (written < frame.size()) {
                writePiece();
            }
        });
        trickle.start();
        writePiece();
        pieces.start(c.apart);

        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !received.values.empty() || server.connections.size() > 1; }, 60000));
        EXPECT_GT(trickle.elapsed(), c.outlasts.count()) << "the frame must take its time";
        EXPECT_EQ(received.values, std::vector<nlohmann::json>{message});
        EXPECT_EQ(server.connections.size(), 1u);
        EXPECT_TRUE(clock->sleeps.empty());
    }
}

TEST(ConnectionBounds, OneBoundForAllOrThreeInMilliseconds) {
    struct Case {
        const char* text;
        std::optional<ConnectionBounds> bounds;
    };
    const Case cases[] = {
        {"250", ConnectionBounds{250ms, 250ms, 250ms}},
        {"1", ConnectionBounds{1ms, 1ms, 1ms}},
        {"3600000", ConnectionBounds{1h, 1h, 1h}},
        {"30000,250,500", ConnectionBounds{30s, 250ms, 500ms}},
        {"3600001", std::nullopt},
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"", std::nullopt},
        {"12ms", std::nullopt},
        {" 12", std::nullopt},
        {"1e3", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"100,200", std::nullopt},
        {"100,200,300,400", std::nullopt},
        {"100,,300", std::nullopt},
        {"100,200,", std::nullopt},
        {"100,0,300", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseConnectionBounds(c.text), c.bounds) << '"' << c.text << '"';
    }
}

// ---- TLS ---------------------------------------------------------------------------------------

// Adds a certificate to the trusted authorities of new sockets for the scope's duration.
class TrustedAuthority {
public:
    explicit TrustedAuthority(const QSslCertificate& certificate)
        : saved_(QSslConfiguration::defaultConfiguration()) {
        QSslConfiguration config = saved_;
        config.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(config);
    }
    ~TrustedAuthority() { QSslConfiguration::setDefaultConfiguration(saved_); }
    TrustedAuthority(const TrustedAuthority&) = delete;
    TrustedAuthority& operator=(const TrustedAuthority&) = delete;

private:
    QSslConfiguration saved_;
};

class WebSocketClientTls : public testing::Test {
protected:
    static void SetUpTestSuite() { tls_ = makeLoopbackIdentity(); }
    static TestTlsIdentity tls_;
};
TestTlsIdentity WebSocketClientTls::tls_;

TEST_F(WebSocketClientTls, UntrustedCertificateIsRefusedAndRetried) {
    TestServer server(tls_);
    auto clock = std::make_shared<FakeClock>();
    auto client = std::make_unique<QbWebSocketClient>(clock);
    Received received(*client);
    client->connect(server.url("wss"), {"id", "secret"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock->sleeps.size() >= 2; }, waitMs));
    client.reset();
    EXPECT_TRUE(server.connections.empty());
    EXPECT_TRUE(received.values.empty());
}

TEST_F(WebSocketClientTls, TrustedCertificateCarriesHeadersAndFrames) {
    const TrustedAuthority trusted(tls_.certificate);
    TestServer server(tls_);
    auto clock = std::make_shared<FakeClock>();
    QbWebSocketClient client(clock);
    Received received(client);
    client.connect(server.url("wss"), {"id", "secret"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.connections.size() == 1; }, waitMs));
    EXPECT_EQ(server.requests[0].rawHeader("Authorization"), QByteArray("id:secret"));
    EXPECT_EQ(server.requests[0].rawHeader(PROXY_TYPE_HEADER), QByteArray("QBD"));
    waitUntilOpen(server);

    server.latest().sendTextMessage(QStringLiteral(R"({"method":"connect","data":{}})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.values.size() == 1; }, waitMs));
    EXPECT_EQ(received.values[0]["method"], "connect");
    EXPECT_TRUE(clock->sleeps.empty());
}

TEST_F(WebSocketClientTls, AServerSilentAfterTakingInAReplyIsLeftOnALinkWithLatency) {
    const TrustedAuthority trusted(tls_.certificate);
    TestServer server(tls_);
    leaveAServerSilentAfterTakingInAReplyOnALinkWithLatency(server, "wss");
}

// The proxy's bytes wait encrypted, in the TLS socket's own buffer and the kernel's.
TEST_F(WebSocketClientTls, AServerTakingInAReplySlowlyIsKept) {
    const TrustedAuthority trusted(tls_.certificate);
    TestServer server(tls_);
    sendReplyThroughRelay(server, "wss", Relay::ReadsSlowly);
}

} // namespace
