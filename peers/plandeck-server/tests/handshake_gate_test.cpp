/*
 * Tests the handshake gate at two levels: parseHandshakeHeaders and handshakeRejection on plain
 * header maps, then a running PlandeckServer that a FakeProxy reaches with chosen headers. The
 * pure cases pin the exact rejection texts that the summary lines later quote. The live cases
 * check that a refused proxy sees a socket error, is never marked connected and gets no request,
 * while the server emits rejected exactly once.
 */
#include "peers/plandeck-server/handshake_gate.h"
#include "peers/plandeck-server/plandeck_server.h"
#include "peers/plandeck-server/tests/fake_proxy.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace plandeck::test {
namespace {

// This is the upper bound for each qWaitFor; each wait returns as soon as its condition holds.
constexpr int waitMs = 5000;

TEST(HandshakeHeaders, ReadsNamesCaseInsensitivelyAndTrimsValues) {
    // Names come back lowercased and values trimmed. The request line and the line with no colon
    // add no entry, which leaves the three entries checked below.
    const HandshakeHeaders headers = parseHandshakeHeaders(
        "GET / HTTP/1.1\r\nHost: 127.0.0.1:9981\r\nauthorization:  aWQ=:c2VjcmV0 \r\n"
        "X-PROXY-TYPE: QBD\r\nno colon here\r\n");
    EXPECT_EQ(headers.at("authorization"), "aWQ=:c2VjcmV0");
    EXPECT_EQ(headers.at("x-proxy-type"), "QBD");
    EXPECT_EQ(headers.at("host"), "127.0.0.1:9981");
    EXPECT_EQ(headers.size(), 3u);
}

TEST(HandshakeHeaders, RefusesWhatLacksTheExpectedHeaders) {
    struct Case {
        HandshakeHeaders headers;
        std::optional<QByteArray> expected;
        std::optional<QByteArray> rejection;
    };
    // With no expected authorization, a present value passes, even ":", and only a missing header
    // is refused. With an expected value, the match must be exact. The proxy type must be exactly
    // "QBD", so "qbd" fails, and the refusal quotes the value that was sent.
    const Case cases[] = {
        {{{"authorization", "a:b"}, {"x-proxy-type", "QBD"}}, QByteArray("a:b"), std::nullopt},
        {{{"authorization", "a:b"}, {"x-proxy-type", "QBD"}}, std::nullopt, std::nullopt},
        {{{"authorization", ":"}, {"x-proxy-type", "QBD"}}, std::nullopt, std::nullopt},
        {{{"x-proxy-type", "QBD"}}, std::nullopt, QByteArray("no Authorization header")},
        {{{"authorization", "a:c"}, {"x-proxy-type", "QBD"}},
         QByteArray("a:b"),
         QByteArray("wrong Authorization header")},
        {{{"authorization", "a:b"}}, QByteArray("a:b"), QByteArray("no X-Proxy-Type header")},
        {{{"authorization", "a:b"}, {"x-proxy-type", "SAP"}},
         QByteArray("a:b"),
         QByteArray("X-Proxy-Type is not QBD: SAP")},
        {{{"authorization", "a:b"}, {"x-proxy-type", "qbd"}},
         QByteArray("a:b"),
         QByteArray("X-Proxy-Type is not QBD: qbd")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(handshakeRejection(c.headers, c.expected), c.rejection);
    }
}

TEST(HandshakeGate, OnlyAProxyWithTheRightHeadersGetsASession) {
    struct Case {
        FakeProxy::Headers headers;
        std::optional<QByteArray> expected;
        bool accepted;
    };
    // A default Headers carries the matching authorization and "QBD", so the first two cases are
    // accepted whether or not the server expects a value.
    const Case cases[] = {
        {{}, QByteArray("aWQ=:c2VjcmV0"), true},
        {{}, std::nullopt, true},
        {{QByteArray("aWQ=:other"), QByteArray("QBD")}, QByteArray("aWQ=:c2VjcmV0"), false},
        {{std::nullopt, QByteArray("QBD")}, std::nullopt, false},
        {{QByteArray("aWQ=:c2VjcmV0"), std::nullopt}, QByteArray("aWQ=:c2VjcmV0"), false},
        {{QByteArray("aWQ=:c2VjcmV0"), QByteArray("SAP")}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accepted ? "accepted" : "refused");
        QTemporaryDir dir;
        ServerOptions options;
        // Port 0 lets the system pick a free port, which is read back through server.port().
        options.port = 0;
        options.plan.file = QStringLiteral("C:/a.qbw");
        options.outputPath = dir.filePath(QStringLiteral("out.jsonl"));
        options.authorization = c.expected;
        PlandeckServer server(options);
        std::vector<QByteArray> rejections;
        QObject::connect(&server, &PlandeckServer::rejected, &server,
                         [&](const QByteArray& reason) { rejections.push_back(reason); });
        ASSERT_TRUE(server.start().has_value());

        // The proxy never replies, so an accepted session stops after its first request,
        // "connect".
        FakeProxy proxy([](const nlohmann::json&) { return std::optional<QString>(); });
        bool failed = false;
        QObject::connect(&proxy.socket,
                         QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error),
                         &proxy.socket, [&](QAbstractSocket::SocketError) { failed = true; });
        proxy.open(server.port(), c.headers);
        if (c.accepted) {
            // The session starts with "connect".
            ASSERT_TRUE(QTest::qWaitFor([&] { return proxy.requests.size() == 1; }, waitMs));
            EXPECT_EQ(proxy.requests[0].at("method"), "connect");
            EXPECT_TRUE(rejections.empty());
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return failed; }, waitMs));
            // A short extra wait lets a late connected signal or request arrive before the
            // negative checks run.
            QTest::qWait(50);
            EXPECT_FALSE(proxy.connected);
            EXPECT_TRUE(proxy.requests.empty());
            // One refused connection gives exactly one rejected signal.
            EXPECT_EQ(rejections.size(), 1u);
        }
    }
}

} // namespace
} // namespace plandeck::test
