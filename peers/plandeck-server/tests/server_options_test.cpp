/*
 * Tests ServerCommandLine::parse and checkCompanyFile. commandLine puts a program name first, as
 * in an argument list taken from a process. The cases cover every option set at once, the defaults
 * when optional parts are left out, reading the authorization from a file, and the refusals. Each
 * refusal checks only a fragment of its message, so the wording around that fragment can change
 * without breaking the test. Files that the options name are written into a temporary directory,
 * which is removed at the end of each test.
 */
#include "peers/plandeck-server/server_options.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace plandeck {
namespace {

QStringList commandLine(std::initializer_list<const char*> arguments) {
    QStringList list{QStringLiteral("plandeck-server")};
    for (const char* argument : arguments) {
        list << QString::fromUtf8(argument);
    }
    return list;
}

TEST(ServerOptions, ReadsEveryOption) {
    QTemporaryDir dir;
    const QString ordersPath = dir.filePath(QStringLiteral("orders.json"));
    QFile orders(ordersPath);
    ASSERT_TRUE(orders.open(QIODevice::WriteOnly));
    // The orders file is read as JSON and compared with the same text parsed, so spacing in the
    // file does not matter.
    orders.write(R"([{"id": 3, "type": "Purchase"}])");
    orders.close();

    ServerCommandLine parser;
    const auto options = parser.parse(commandLine({"--host",
                                                   "127.0.0.1",
                                                   "--port",
                                                   "0",
                                                   "--file",
                                                   "C:\\Co\\a.qbw",
                                                   "--date",
                                                   "2024-02-29",
                                                   "--group",
                                                   "day",
                                                   "--forcedialog",
                                                   "--orders",
                                                   ordersPath.toUtf8().constData(),
                                                   "--output",
                                                   "/tmp/x.jsonl",
                                                   "--authorization",
                                                   "aWQ=:c2VjcmV0",
                                                   "--timeout",
                                                   "7",
                                                   "--stall-handshakes",
                                                   "2",
                                                   "--silent-after-handshake",
                                                   "3"}));
    ASSERT_TRUE(options.has_value()) << options.error().toStdString();
    EXPECT_EQ(options->host, QHostAddress(QHostAddress::LocalHost));
    // Port 0 is accepted here and leaves the choice of port to the system, unlike a timeout of 0,
    // which is refused below.
    EXPECT_EQ(options->port, 0);
    EXPECT_EQ(options->plan.file, QStringLiteral("C:\\Co\\a.qbw"));
    EXPECT_EQ(options->plan.date, QStringLiteral("2024-02-29"));
    EXPECT_EQ(options->plan.group, QStringLiteral("day"));
    EXPECT_TRUE(options->plan.forceDialog);
    EXPECT_EQ(options->plan.orders, nlohmann::json::parse(R"([{"id": 3, "type": "Purchase"}])"));
    EXPECT_EQ(options->outputPath, QStringLiteral("/tmp/x.jsonl"));
    EXPECT_EQ(options->authorization, QByteArray("aWQ=:c2VjcmV0"));
    EXPECT_EQ(options->timeout, std::chrono::seconds{7});
    EXPECT_EQ(options->failures.stallHandshakes, 2);
    EXPECT_EQ(options->failures.silentConnections, 3);
}

TEST(ServerOptions, DefaultsLeaveOptionalPartsOut) {
    ServerCommandLine parser;
    const auto options = parser.parse(commandLine({"--file", "a.qbw", "--output", "o.jsonl"}));
    ASSERT_TRUE(options.has_value()) << options.error().toStdString();
    // Without --port the server listens on 9981.
    EXPECT_EQ(options->port, 9981);
    EXPECT_FALSE(options->plan.date.has_value());
    // group defaults to "month" even with no date. That is the value start_import carries when the
    // plan sets no group.
    EXPECT_EQ(options->plan.group, QStringLiteral("month"));
    EXPECT_FALSE(options->plan.forceDialog);
    EXPECT_FALSE(options->plan.orders.has_value());
    EXPECT_FALSE(options->authorization.has_value());
    EXPECT_EQ(options->failures.stallHandshakes, 0);
    EXPECT_EQ(options->failures.silentConnections, 0);
    // A person starting the stand-in by hand gets a server that waits for the proxy.
    EXPECT_FALSE(options->timeout.has_value());
}

TEST(ServerOptions, AuthorizationFromAFileIsItsFirstLine) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("authorization"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Only the first line is taken, without its newline; the second line is ignored.
    file.write("aWQ=:c2VjcmV0\nsecond line\n");
    file.close();
    ServerCommandLine parser;
    const auto options =
        parser.parse(commandLine({"--file", "a.qbw", "--output", "o.jsonl", "--authorization-file",
                                  path.toUtf8().constData()}));
    ASSERT_TRUE(options.has_value()) << options.error().toStdString();
    EXPECT_EQ(options->authorization, QByteArray("aWQ=:c2VjcmV0"));
}

TEST(ServerOptions, RejectsWhatCannotWork) {
    QTemporaryDir dir;
    const QString notArray = dir.filePath(QStringLiteral("object.json"));
    QFile file(notArray);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"orders": []})");
    file.close();
    const QByteArray notArrayPath = notArray.toUtf8();
    const QByteArray missingPath = dir.filePath(QStringLiteral("missing.json")).toUtf8();

    struct Case {
        QStringList arguments;
        const char* message;
    };
    // Port 65536 is one past the 16-bit range, and "x" is not a number. Failure-mode counts may
    // not be negative. A non-loopback address and an unresolvable name fail with different
    // messages. --orders must hold a JSON array, so a file with an object fails, while a missing
    // file fails on reading. --authorization with --authorization-file fails as a pair even though
    // the named file exists. An unknown option and a stray positional argument are each named in
    // the message.
    const Case cases[] = {
        {commandLine({"--output", "o"}), "--file is required"},
        {commandLine({"--file", "a.qbw"}), "--output is required"},
        {commandLine({"--file", "a", "--output", "o", "--port", "65536"}), "--port"},
        {commandLine({"--file", "a", "--output", "o", "--port", "x"}), "--port"},
        {commandLine({"--file", "a", "--output", "o", "--timeout", "0"}), "--timeout"},
        {commandLine({"--file", "a", "--output", "o", "--stall-handshakes", "-1"}),
         "--stall-handshakes"},
        {commandLine({"--file", "a", "--output", "o", "--silent-after-handshake", "x"}),
         "--silent-after-handshake"},
        {commandLine({"--file", "a", "--output", "o", "--host", "10.1.2.3"}), "loopback"},
        {commandLine({"--file", "a", "--output", "o", "--host", "nowhere"}), "--host"},
        {commandLine({"--file", "a", "--output", "o", "--orders", missingPath.constData()}),
         "cannot read"},
        {commandLine({"--file", "a", "--output", "o", "--orders", notArrayPath.constData()}),
         "array"},
        {commandLine(
             {"--file", "a", "--output", "o", "--authorization-file", missingPath.constData()}),
         "cannot read"},
        {commandLine({"--file", "a", "--output", "o", "--authorization", "a:b",
                      "--authorization-file", notArrayPath.constData()}),
         "exclude each other"},
        {commandLine({"--file", "a", "--output", "o", "--colour"}), "colour"},
        {commandLine({"--file", "a", "--output", "o", "extra"}), "extra"},
    };
    for (const Case& c : cases) {
        // A new parser for each case, so no case depends on what an earlier parse left behind.
        ServerCommandLine parser;
        const auto options = parser.parse(c.arguments);
        ASSERT_FALSE(options.has_value()) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(options.error().contains(QLatin1String(c.message)))
            << options.error().toStdString();
    }
}

// The company file is checked at start; root reads files whatever their mode, so the cases are
// ones that fail for every user.
TEST(ServerOptions, CompanyFileMustBeAFileThatOpens) {
    QTemporaryDir dir;
    const QString company = dir.filePath(QStringLiteral("company.qbw"));
    QFile file(company);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<Company/>");
    file.close();
    EXPECT_TRUE(checkCompanyFile(company).has_value());

    // These three paths fail whatever the permissions: a file that does not exist, a directory,
    // and a path that treats a regular file as a directory.
    const QString unreadable[] = {
        dir.filePath(QStringLiteral("missing.qbw")),
        dir.path(),
        company + QStringLiteral("/company.qbw"),
    };
    for (const QString& path : unreadable) {
        const auto checked = checkCompanyFile(path);
        ASSERT_FALSE(checked.has_value()) << path.toStdString();
        // The message starts with the option and the path, then gives a cause from the system, so
        // only that prefix is checked.
        EXPECT_TRUE(checked.error().startsWith(
            QStringLiteral("--file: cannot read the company file %1: ").arg(path)))
            << checked.error().toStdString();
    }
}

} // namespace
} // namespace plandeck
