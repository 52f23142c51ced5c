// The real qbd-remote-proxy executable against the stand-in Plandeck server: settings from an
// INI file in a private configuration folder, a whole import walked to the end marker, and the
// exit code when the QuickBooks SDK is missing.

#include "platform/qbfc/registration.h"
#include "proxy/tests/dispatch_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <string>
#include <vector>

namespace dispatchtest {
namespace {

using nlohmann::json;

constexpr int waitMs = 60000;
const char* const companyFile = QBFC_TESTDATA_DIR "/with_sites.qbw";

class ProxyEndToEnd : public DispatchTest {
protected:
    void TearDown() override {
        stop(proxy_);
        stop(server_);
        DispatchTest::TearDown();
    }

    static void stop(QProcess& process) {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(waitMs);
        }
    }

    // The proxy's environment: the shared folder under the temporary folder.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), dir_.filePath(QStringLiteral("etc")));
        return env;
    }

    void writeSettings(quint16 port) const {
        const QString folder =
            dir_.filePath(QStringLiteral("etc/Norvik Plandeck/Norvik Plandeck Server"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QSettings ini(folder + QStringLiteral("/VIR Urezuv Izori.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Server/host"), QStringLiteral("127.0.0.1"));
        ini.setValue(QStringLiteral("Server/port"), port);
        ini.setValue(QStringLiteral("Server/secured"), false);
        ini.setValue(QStringLiteral("Credentials/clientId"), QStringLiteral("aWQ="));
        ini.setValue(QStringLiteral("Credentials/secret"), QStringLiteral("c2VjcmV0"));
        ini.sync();
        ASSERT_EQ(ini.status(), QSettings::NoError);
    }

    // Starts the server for one session on the company file; returns its port.
    quint16 startServer() {
        server_.start(QStringLiteral(PLANDECK_SERVER_EXECUTABLE),
                      {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--file"),
                       QString::fromUtf8(companyFile), QStringLiteral("--output"), outputPath(),
                       QStringLiteral("--date"), QStringLiteral("2000-01-01"),
                       QStringLiteral("--authorization"), QStringLiteral("aWQ=:c2VjcmV0"),
                       QStringLiteral("--timeout"), QStringLiteral("60")});
        EXPECT_TRUE(server_.waitForStarted(waitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return server_.canReadLine(); }, waitMs));
        const QString line = QString::fromUtf8(server_.readLine()).trimmed();
        const auto match =
            QRegularExpression(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$")).match(line);
        EXPECT_TRUE(match.hasMatch()) << line.toStdString();
        return static_cast<quint16>(match.captured(1).toUInt());
    }

    void startProxy(const QProcessEnvironment& env) {
        proxy_.setProcessEnvironment(env);
        proxy_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proxy_.start(QStringLiteral(QBD_REMOTE_PROXY_EXECUTABLE), QStringList());
        ASSERT_TRUE(proxy_.waitForStarted(waitMs));
    }

    QString outputPath() const { return dir_.filePath(QStringLiteral("messages.jsonl")); }

    std::vector<json> received() const {
        std::vector<json> messages;
        std::ifstream in(outputPath().toStdString());
        for (std::string line; std::getline(in, line);) {
            messages.push_back(json::parse(line));
        }
        return messages;
    }

    // The queue that the same import gives in this process, walked with "continue".
    std::vector<json> importHere() {
        const json started = json::parse(send(
            "start_import", {{"file", companyFile}, {"date", "2000-01-01"}, {"group", "month"}}));
        EXPECT_EQ(started, json({{"connectionStatus", "END"}}));
        std::vector<json> pages{json::parse(send("continue_import", {{"status", "resend"}}))};
        while (!pages.back().contains("importFinished") && pages.size() < 100000) {
            pages.push_back(json::parse(send("continue_import", {{"status", "continue"}})));
        }
        return pages;
    }

    QTemporaryDir dir_;
    QProcess server_;
    QProcess proxy_;
};

TEST_F(ProxyEndToEnd, WholeImportReachesTheServerInQueueOrder) {
    ASSERT_TRUE(dir_.isValid());
    const quint16 port = startServer();
    ASSERT_NE(port, 0);
    writeSettings(port);
    startProxy(environment());

    ASSERT_TRUE(QTest::qWaitFor([&] { return server_.state() == QProcess::NotRunning; }, waitMs));
    const QString summary = QString::fromUtf8(server_.readAllStandardOutput());
    EXPECT_EQ(server_.exitCode(), 0) << summary.toStdString();
    // The server is gone; the proxy keeps running and trying to reconnect.
    EXPECT_EQ(proxy_.state(), QProcess::Running);

    const std::vector<json> messages = received();
    ASSERT_GE(messages.size(), 3U);
    EXPECT_EQ(messages[0], json({{"connectionStatus", "CONNECTED"}}));
    EXPECT_EQ(messages[1], json({{"connectionStatus", "END"}}));
    const std::vector<json> pages(messages.begin() + 2, messages.end());
    EXPECT_EQ(pages.back(), json({{"importFinished", true}}));

    const std::vector<json> expected = importHere();
    EXPECT_EQ(pages, expected);
    // Kind after kind in the queue's order, every document kind of the company among them.
    const std::vector<std::string> order = {"Items",
                                            "Boms",
                                            "Currencies",
                                            "Locations",
                                            "OnHands",
                                            "PurchaseOrders",
                                            "SalesOrders",
                                            "Transactions",
                                            "ManufactureOrders",
                                            "InventoryAdjustments",
                                            "TransferOrders"};
    std::vector<std::string> kinds;
    for (std::size_t i = 0; i + 1 < pages.size(); ++i) {
        EXPECT_LE(pages[i]["data"].size(), 200U);
        EXPECT_FALSE(pages[i]["data"].empty());
        const auto kind = pages[i]["entityType"].get<std::string>();
        if (kinds.empty() || kinds.back() != kind) {
            kinds.push_back(kind);
        }
    }
    EXPECT_EQ(kinds, order);
}

TEST_F(ProxyEndToEnd, MissingSdkEndsStartUpWithExitCode69) {
    ASSERT_TRUE(dir_.isValid());
    writeSettings(1); // nothing listens there; no connection must be tried anyway
    QProcessEnvironment env = environment();
    env.insert(QString::fromUtf8(qbfc::unregisteredVariable), QStringLiteral("1"));
    startProxy(env);
    ASSERT_TRUE(proxy_.waitForFinished(waitMs));
    EXPECT_EQ(proxy_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proxy_.exitCode(), 69);
}

} // namespace
} // namespace dispatchtest
