// The real qbd-remote-proxy executable against the stand-in Plandeck server: settings from an
// INI file in a private configuration folder, a whole import walked to the end marker and
// compared with the golden queue, orders exported and read back after the server has gone away
// and come back, and the exit code when the QuickBooks SDK is missing.

#include "platform/qbfc/registration.h"
#include "proxy/tests/proxy_process.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace e2etest {
namespace {

using nlohmann::json;

const std::filesystem::path testData = PROXY_TESTDATA_DIR;
const QString companyFile = QStringLiteral(QBFC_TESTDATA_DIR "/with_sites.qbw");
const json endMarker = {{"importFinished", true}};

// Arguments of a server session that imports a company file.
QStringList importSession(const QString& file, const char* date) {
    return {QStringLiteral("--file"), file, QStringLiteral("--date"), QString::fromLatin1(date)};
}

// The messages of a session that connected and imported: the result pages and the end marker.
std::vector<json> importedPages(const std::vector<json>& messages) {
    EXPECT_GE(messages.size(), 3U);
    if (messages.size() < 3) {
        return {};
    }
    EXPECT_EQ(messages[0], json({{"connectionStatus", "CONNECTED"}}));
    EXPECT_EQ(messages[1], json({{"connectionStatus", "END"}}));
    auto last = messages.end();
    while (last != messages.begin() + 2 && *(last - 1) != endMarker) {
        --last;
    }
    return {messages.begin() + 2, last};
}

TEST(ProxyEndToEnd, WholeImportReachesTheServerAsTheGoldenQueue) {
    ProxyProcess proxy;
    PlandeckServerProcess server(proxy.filePath(QStringLiteral("messages.jsonl")));
    const quint16 port = server.start(0, importSession(companyFile, "2024-01-01"));
    ASSERT_NE(port, 0);
    proxy.writeSettings(port);
    proxy.start();

    ASSERT_TRUE(server.waitForSession());
    EXPECT_EQ(server.exitCode(), 0) << server.summary().toStdString();
    // The server is gone; the proxy keeps running and trying to reconnect.
    EXPECT_EQ(proxy.process().state(), QProcess::Running);

    const std::vector<json> pages = importedPages(server.received());
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.back(), endMarker);
    std::ifstream in(testData / "import_with_sites.json");
    ASSERT_TRUE(in);
    const json golden = json::parse(in);
    ASSERT_EQ(pages.size(), golden.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i], golden[i]) << "message " << i;
    }
}

// Orders exported in one session are in the company file that the next session imports; the
// server is gone in between and the proxy, started once, finds it again on the same port.
TEST(ProxyEndToEnd, ExportedOrdersReachAnImportAfterTheServerComesBack) {
    ProxyProcess proxy;
    const QString company = proxy.filePath(QStringLiteral("company.qbw"));
    ASSERT_TRUE(QFile::copy(companyFile, company));
    const QString orders = proxy.filePath(QStringLiteral("orders.json"));
    std::ofstream(orders.toStdString()) << json::array({{{"id", 41},
                                                         {"type", "Purchase"},
                                                         {"itemCode", "M4"},
                                                         {"location", "Main:Bin B"},
                                                         {"vendorCode", "Bolt Supply"},
                                                         {"orderQty", 250},
                                                         {"arrivalDate", "2027-01-15"}},
                                                        {{"id", 42},
                                                         {"type", "Manufacture"},
                                                         {"itemCode", "Deluxe"},
                                                         {"location", ""},
                                                         {"vendorCode", ""},
                                                         {"orderQty", 3},
                                                         {"arrivalDate", "2027-01-10"}}});

    PlandeckServerProcess first(proxy.filePath(QStringLiteral("first.jsonl")));
    const quint16 port = first.start(0, importSession(company, "2024-01-01")
                                            << QStringLiteral("--orders") << orders);
    ASSERT_NE(port, 0);
    proxy.writeSettings(port);
    proxy.start();
    ASSERT_TRUE(first.waitForSession());
    ASSERT_EQ(first.exitCode(), 0) << first.summary().toStdString();
    const std::vector<json> exported = first.received();
    ASSERT_FALSE(exported.empty());
    EXPECT_EQ(exported.back(), json({{"confirmedTransactions", {41, 42}},
                                     {"connectionStatus", "END"},
                                     {"errorMessage", ""}}));
    // The new orders are not in the first import.
    const std::vector<json> before = importedPages(exported);

    const qint64 proxyPid = proxy.process().processId();
    PlandeckServerProcess second(proxy.filePath(QStringLiteral("second.jsonl")));
    ASSERT_EQ(second.start(port, importSession(company, "2024-01-01")), port);
    // The proxy waits up to 10 seconds after its last attempt before it connects again.
    ASSERT_TRUE(second.waitForSession());
    ASSERT_EQ(second.exitCode(), 0) << second.summary().toStdString();
    EXPECT_EQ(proxy.process().processId(), proxyPid);
    const std::vector<json> after = importedPages(second.received());

    const auto count = [](const std::vector<json>& pages, const char* entityType,
                          const char* itemCode, double qty) {
        int found = 0;
        for (const json& page : pages) {
            if (page.value("entityType", "") != entityType) {
                continue;
            }
            for (const json& record : page.at("data")) {
                found += record.at("itemCode") == itemCode && record.at("qty") == qty ? 1 : 0;
            }
        }
        return found;
    };
    EXPECT_EQ(count(before, "PurchaseOrders", "M4", 250), 0);
    EXPECT_EQ(count(before, "ManufactureOrders", "Deluxe", 3), 0);
    EXPECT_EQ(count(after, "PurchaseOrders", "M4", 250), 1);
    EXPECT_EQ(count(after, "ManufactureOrders", "Deluxe", 3), 1);
    // One purchase order line more; the build gives the assembly and its two components.
    // Every other kind is as before.
    const auto recordsByKind = [](const std::vector<json>& pages) {
        std::map<std::string, std::size_t> counts;
        for (const json& page : pages) {
            if (page.contains("entityType")) {
                counts[page.at("entityType").get<std::string>()] += page.at("data").size();
            }
        }
        return counts;
    };
    auto expected = recordsByKind(before);
    expected["PurchaseOrders"] += 1;
    expected["ManufactureOrders"] += 3;
    EXPECT_EQ(recordsByKind(after), expected);
}

TEST(ProxyEndToEnd, MissingSdkEndsStartUpWithExitCode69BeforeAnyConnection) {
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    ProxyProcess proxy;
    proxy.writeSettings(listener.serverPort());
    QProcessEnvironment env = proxy.environment();
    env.insert(QString::fromUtf8(qbfc::unregisteredVariable), QStringLiteral("1"));
    proxy.start(env);
    ASSERT_TRUE(proxy.process().waitForFinished(processWaitMs));
    EXPECT_EQ(proxy.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proxy.process().exitCode(), 69);
    QTest::qWait(100);
    EXPECT_FALSE(listener.hasPendingConnections());
}

} // namespace
} // namespace e2etest
