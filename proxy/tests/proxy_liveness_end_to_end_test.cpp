// The real qbd-remote-proxy executable against servers that stop answering: a handshake that
// never ends and a connection that goes silent are given up and made again, and the next
// connection imports; an import that keeps the proxy busy far longer than its bounds, against a
// server that answers, keeps its connection, and so does one sent to a server that takes it in
// slowly.

#include "platform/qbfc/company_writer.h"
#include "platform/qbfc/generator/company_generator.h"
#include "proxy/connection_bounds.h"
#include "proxy/tests/proxy_process.h"
#include "proxy/tests/scripted_server.h"
#include "proxy/tests/slow_reading_relay.h"

#include <QElapsedTimer>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace e2etest::liveness {
namespace {

using nlohmann::json;

const QString companyFile = QStringLiteral(QBFC_TESTDATA_DIR "/with_sites.qbw");
const json endMarker = {{"importFinished", true}};

using namespace std::chrono_literals;

void writeCompany(const QString& path, const qbfc::generator::GeneratorOptions& options,
                  std::vector<qbfc::FaultRule> faults = {}) {
    qbfc::Company company = qbfc::generator::generateCompany(options);
    company.faults = std::move(faults);
    std::ofstream(path.toStdString()) << qbfc::companyText(company);
}

QProcessEnvironment withBounds(const ProxyProcess& proxy, const char* bounds) {
    QProcessEnvironment env = proxy.environment();
    env.insert(QString::fromLatin1(connectionBoundsVariable), QString::fromLatin1(bounds));
    return env;
}

// The first connection is held by the server's failure mode; the proxy gives it up within its
// bounds, waits out the spacing of its attempts and imports through the next one.
TEST(ProxyLiveness, AConnectionTheServerLeavesUnansweredIsMadeAgainAndImports) {
    struct Case {
        const char* option;
        const char* held;
    };
    const Case cases[] = {
        {"--stall-handshakes", "connection 1: handshake left unanswered"},
        {"--silent-after-handshake", "connection 1: silent after the handshake"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        ProxyProcess proxy;
        PlandeckServerProcess server(proxy.filePath(QStringLiteral("messages.jsonl")));
        const quint16 port = server.start(
            0, {QStringLiteral("--file"), companyFile, QStringLiteral("--date"),
                QStringLiteral("2024-01-01"), QString::fromLatin1(c.option), QStringLiteral("1")});
        ASSERT_NE(port, 0);
        proxy.writeSettings(port);
        QElapsedTimer sinceStart;
        sinceStart.start();
        proxy.start(withBounds(proxy, "2000"));

        ASSERT_TRUE(server.waitForSession());
        const QString summary = server.summary();
        EXPECT_EQ(server.exitCode(), 0) << summary.toStdString();
        EXPECT_TRUE(summary.contains(QLatin1String("session completed"))) << summary.toStdString();
        EXPECT_EQ(summary.count(QString::fromLatin1(c.held)), 1) << summary.toStdString();
        EXPECT_EQ(summary.count(QLatin1String("connection 2")), 0) << summary.toStdString();
        // The second attempt came no sooner than 10 seconds after the first.
        EXPECT_GE(sinceStart.elapsed(), 10000);

        const std::vector<json> messages = server.received();
        ASSERT_GE(messages.size(), 3u);
        EXPECT_EQ(messages[0], json({{"connectionStatus", "CONNECTED"}}));
        EXPECT_EQ(messages.back(), endMarker);
    }
}

std::string request(const std::string& method, const json& data) {
    return json{{"method", method}, {"data", data}}.dump();
}

// Pings go out after 100 ms without news and the connection is given up 4 s after an
// unanswered ping: the test's own thread answers them, and a machine loaded beside it has held
// that thread for over a second. The accounting program holds the first request of each of its
// sessions for 8.5 s, so the import alone keeps the proxy's only thread busy for longer than
// the bounds twice, however fast the build.
TEST(ProxyLiveness, AnImportLongerThanTheBoundsKeepsItsConnection) {
    constexpr int silencePlusWaitMs = 4100;
    ProxyProcess proxy;
    const QString company = proxy.filePath(QStringLiteral("large.qbw"));
    writeCompany(company, {.perKind = 400, .items = 400, .minLines = 3, .maxLines = 3},
                 {qbfc::CallFault{"IQBSessionManager.DoRequests", S_OK, 1, 8500ms}});
    ScriptedServer server;
    ASSERT_NE(server.port(), 0);
    proxy.writeSettings(server.port());
    proxy.start(withBounds(proxy, "30000,100,4000"));
    ASSERT_TRUE(server.waitForConnection(processWaitMs));

    const json file = {{"file", company.toStdString()}};
    EXPECT_EQ(server.ask(request("connect", file), processWaitMs),
              json({{"connectionStatus", "CONNECTED"}}).dump());
    QElapsedTimer busy;
    busy.start();
    json start = file;
    start["group"] = "month";
    EXPECT_EQ(server.ask(request("start_import", start), processWaitMs),
              json({{"connectionStatus", "END"}}).dump());
    ASSERT_GT(busy.elapsed(), 2 * silencePlusWaitMs) << "the import must outlast the bounds";

    // The whole queue comes over the same connection.
    std::size_t pages = 0;
    for (const char* status = "resend";; status = "continue") {
        const auto reply =
            server.ask(request("continue_import", {{"status", status}}), processWaitMs);
        ASSERT_TRUE(reply.has_value()) << "after " << pages << " pages";
        if (json::parse(*reply) == endMarker) {
            break;
        }
        ++pages;
    }
    EXPECT_GT(pages, 20u);

    // Idle for several rounds of silence and ping, answered by the server's side.
    QTest::qWait(3 * silencePlusWaitMs);
    EXPECT_EQ(server.ask(request("continue_import", {{"status", "resend"}}), processWaitMs),
              endMarker.dump());
    EXPECT_FALSE(server.hasPendingConnection());
}

// The server takes in the proxy's bytes at 7,500 a second through a small receive buffer: the
// first page of items alone, about 44,000 bytes, takes it longer than the silence of 500 ms and
// the wait of 3 s after a ping together, and no pong can pass it. The wait leaves room for a
// loaded machine, whose acknowledgements through so small a window can pause for a second or
// more; so does the session's bound.
TEST(ProxyLiveness, AServerReadingSlowlyKeepsOneConnectionAndReceivesTheWholeImport) {
    ProxyProcess proxy;
    const QString company = proxy.filePath(QStringLiteral("items.qbw"));
    writeCompany(company, {.perKind = 2, .items = 200});
    PlandeckServerProcess server(proxy.filePath(QStringLiteral("messages.jsonl")));
    constexpr int sessionMs = 240000;
    const quint16 serverPort =
        server.start(0, {QStringLiteral("--file"), company, QStringLiteral("--timeout"),
                         QString::number(sessionMs / 1000)});
    ASSERT_NE(serverPort, 0);
    SlowReadingRelay relay(serverPort, 300, 40ms);
    ASSERT_NE(relay.port(), 0);
    proxy.writeSettings(relay.port());
    QElapsedTimer importing;
    importing.start();
    proxy.start(withBounds(proxy, "30000,500,3000"));

    ASSERT_TRUE(server.waitForSession(sessionMs));
    const QString summary = server.summary();
    EXPECT_EQ(server.exitCode(), 0) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QLatin1String("session completed"))) << summary.toStdString();
    // The server ends the session by closing it; the proxy then comes again at once when the
    // import took longer than its reconnection spacing, which a loaded machine makes likely.
    // The server's process may end before the relay reads of the close.
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.connectionsWhenTheServerFirstClosed() > 0; },
                                processWaitMs));
    EXPECT_EQ(relay.connectionsWhenTheServerFirstClosed(), 1);
    const std::vector<json> messages = server.received();
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages.back(), endMarker);
    EXPECT_GT(relay.passedOn(), 90000);
    EXPECT_GT(importing.elapsed(), 7000) << "the import must outlast the bounds twice";
}

} // namespace
} // namespace e2etest::liveness
