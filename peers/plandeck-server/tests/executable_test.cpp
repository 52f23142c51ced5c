/*
 * Runs the built server as a child process and checks its exit codes and output. The expected
 * codes are 0 with a summary after a completed session, 1 after a failed session or a time-out
 * with no proxy, and 2 for a bad command line or an unreadable company file. The fixture passes
 * port 0, a fresh company file and an output path in a temporary directory, plus a time-out. It
 * reads the chosen port from the process before a FakeProxy connects.
 */
#include "peers/plandeck-server/tests/fake_proxy.h"
#include "testing/listening_port.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace plandeck::test {
namespace {

// Upper bound for each wait on the process, so a hung server fails its test instead of blocking.
constexpr int waitMs = 10000;

class PlandeckServerProcess : public testing::Test {
protected:
    // Starts the server and reads the port it prints.
    quint16 start(const QStringList& extra, const QString& timeout = QStringLiteral("20")) {
        // The default 20 s time-out makes a server left without a session end by itself.
        QStringList arguments = {QStringLiteral("--port"),    QStringLiteral("0"),
                                 QStringLiteral("--file"),    companyPath(),
                                 QStringLiteral("--output"),  outputPath(),
                                 QStringLiteral("--timeout"), timeout};
        arguments << extra;
        process_.start(QStringLiteral(PLANDECK_SERVER_EXECUTABLE), arguments);
        // Each test asserts a nonzero port before going on.
        return testing_support::waitForListeningPort(process_, waitMs);
    }

    QString outputPath() const { return dir_.filePath(QStringLiteral("messages.jsonl")); }

    // A company file that opens: the server reads no more of it than that.
    QString companyPath() const {
        // Each call creates or truncates an empty file; it closes when file goes out of scope.
        const QString path = dir_.filePath(QStringLiteral("company.qbw"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    bool waitExit() {
        // qWaitFor processes events while it waits, so a FakeProxy in this thread keeps answering
        // the server.
        return QTest::qWaitFor([&] { return process_.state() == QProcess::NotRunning; }, waitMs);
    }

    QTemporaryDir dir_;
    QProcess process_;
};

TEST_F(PlandeckServerProcess, CompletedSessionExitsWithZeroAndPrintsASummary) {
    // The server expects this Authorization value; the session completes only if the fake proxy's
    // opening request passes the gate.
    const quint16 port =
        start({QStringLiteral("--authorization"), QStringLiteral("aWQ=:c2VjcmV0")});
    ASSERT_NE(port, 0);
    // One result page of two "Items" records.
    ResultQueue queue{nlohmann::json{{"data", {{{"itemCode", "A"}}, {{"itemCode", "B"}}}},
                                     {"entityType", "Items"}}};
    FakeProxy proxy(FakeProxy::wellBehaved(queue));
    proxy.open(port);
    ASSERT_TRUE(waitExit());
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process_.exitCode(), 0);
    const QString summary = QString::fromUtf8(process_.readAllStandardOutput());
    EXPECT_TRUE(summary.contains(QLatin1String("session completed"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QLatin1String("records: 2\n  Items: 2\n")))
        << summary.toStdString();
    // Four frames: the "connect" reply, the "start_import" reply, the page and the end marker; no
    // orders means no export reply.
    EXPECT_TRUE(summary.contains(QLatin1String("messages received: 4"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QRegularExpression(
        QStringLiteral(R"(\ntime taken: \d+\.\d{3} s\ntime to end marker: \d+\.\d{3} s\n)"))))
        << summary.toStdString();
}

TEST_F(PlandeckServerProcess, FailedSessionExitsWithOne) {
    const quint16 port = start({});
    ASSERT_NE(port, 0);
    // Every request gets a CONNECTION_ERROR status, so the session fails at its first step.
    FakeProxy proxy([](const nlohmann::json&) {
        return std::optional<QString>(frame({{"connectionStatus", "CONNECTION_ERROR"},
                                             {"errorMessage", "no QuickBooks"},
                                             {"type", "internal"}}));
    });
    proxy.open(port);
    ASSERT_TRUE(waitExit());
    EXPECT_EQ(process_.exitCode(), 1);
    const QString summary = QString::fromUtf8(process_.readAllStandardOutput());
    EXPECT_TRUE(summary.contains(QLatin1String("session failed: \"connect\" answered")))
        << summary.toStdString();
}

// Ending on its time-out with nobody connected, the server says so and prints no session figures.
TEST_F(PlandeckServerProcess, TimeOutWithoutAProxySaysThatNoneConnected) {
    // A one-second time-out, with no proxy ever connecting.
    const quint16 port = start({}, QStringLiteral("1"));
    ASSERT_NE(port, 0);
    ASSERT_TRUE(waitExit());
    EXPECT_EQ(process_.exitCode(), 1);
    const QString output = QString::fromUtf8(process_.readAllStandardOutput());
    // The port's line has been read.
    EXPECT_EQ(output, QLatin1String("no session: no proxy connected within 1 s\n"));
}

TEST_F(PlandeckServerProcess, WrongCommandLineExitsWithTwo) {
    // 99999 exceeds 65535. The port is checked before --file and --output are required, so the
    // error names --port.
    process_.start(QStringLiteral(PLANDECK_SERVER_EXECUTABLE),
                   {QStringLiteral("--port"), QStringLiteral("99999")});
    ASSERT_TRUE(process_.waitForFinished(waitMs));
    EXPECT_EQ(process_.exitCode(), 2);
    EXPECT_TRUE(process_.readAllStandardError().contains("--port"));
}

// A company file that cannot be read is told at start in one line naming it, before the server
// listens, rather than by the proxy once it connects.
TEST_F(PlandeckServerProcess, UnreadableCompanyFileExitsWithTwoBeforeListening) {
    // A missing file and a directory; both must fail to open as a company file.
    const QString paths[] = {dir_.filePath(QStringLiteral("missing.qbw")), dir_.path()};
    for (const QString& path : paths) {
        QProcess process;
        process.start(QStringLiteral(PLANDECK_SERVER_EXECUTABLE),
                      {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--file"),
                       path, QStringLiteral("--output"), outputPath()});
        ASSERT_TRUE(process.waitForFinished(waitMs)) << path.toStdString();
        EXPECT_EQ(process.exitCode(), 2);
        const QString error = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_TRUE(error.startsWith(
            QStringLiteral("plandeck-server: --file: cannot read the company file %1: ").arg(path)))
            << error.toStdString();
        // Exactly one line of error.
        EXPECT_EQ(error.count(QLatin1Char('\n')), 1) << error.toStdString();
        EXPECT_TRUE(error.endsWith(QLatin1Char('\n')));
        // Nothing on standard output means the port line was never printed, so the server stopped
        // before listening.
        EXPECT_EQ(process.readAllStandardOutput(), QByteArray());
    }
}

} // namespace
} // namespace plandeck::test
