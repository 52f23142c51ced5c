/*
 * Runs the program under test and the server executable as child processes of a test. ProxyProcess
 * owns a temporary folder: writeSettings puts an INI file under its etc folder, and environment
 * points XDG_CONFIG_DIRS there and XDG_CONFIG_HOME at an unused home folder, so a program started
 * with that environment finds those settings. Tests write the settings before calling start.
 * PlandeckServerProcess hands the server the expected authorization and later reads back what it
 * received from its output file. Both destructors end a running child through stopProcess.
 */
#include "proxy/tests/proxy_process.h"

#include "testing/listening_port.h"

#include <QDir>
#include <QSettings>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace e2etest {

// A child that has already ended is left alone; a running one is killed, not asked to stop, and
// waited for up to processWaitMs.
void stopProcess(QProcess& process) {
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(processWaitMs);
    }
}

ProxyProcess::ProxyProcess() {
    // A failed temporary folder is only recorded, so the test goes on and every path built from
    // dir_ is then unusable.
    EXPECT_TRUE(dir_.isValid());
}

ProxyProcess::~ProxyProcess() {
    stopProcess(process_);
}

QString ProxyProcess::filePath(const QString& name) const {
    return dir_.filePath(name);
}

void ProxyProcess::writeSettings(quint16 port, const std::optional<QString>& host,
                                 bool secured) const {
    // Lies under the etc folder that environment() names in XDG_CONFIG_DIRS.
    const QString folder =
        dir_.filePath(QStringLiteral("etc/Norvik Plandeck/Norvik Plandeck Server"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QSettings ini(folder + QStringLiteral("/VIR Urezuv Izori.ini"), QSettings::IniFormat);
    // With nullopt no Server/host key is written at all, unlike an empty QString, which writes an
    // empty value.
    if (host) {
        ini.setValue(QStringLiteral("Server/host"), *host);
    }
    ini.setValue(QStringLiteral("Server/port"), port);
    ini.setValue(QStringLiteral("Server/secured"), secured);
    ini.setValue(QStringLiteral("Credentials/clientId"), QString::fromLatin1(storedClientId));
    ini.setValue(QStringLiteral("Credentials/secret"), QString::fromLatin1(storedSecret));
    // The file is flushed to disk before the child can read it, and status is checked after the
    // flush so that a failed write shows.
    ini.sync();
    ASSERT_EQ(ini.status(), QSettings::NoError);
}

QProcessEnvironment ProxyProcess::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), dir_.filePath(QStringLiteral("etc")));
    return env;
}

void ProxyProcess::start(const QProcessEnvironment& env) {
    process_.setProcessEnvironment(env);
    // Standard error goes to the test's own, while standard output stays readable through
    // process_.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(QBD_REMOTE_PROXY_EXECUTABLE), QStringList());
    ASSERT_TRUE(process_.waitForStarted(processWaitMs));
}

PlandeckServerProcess::PlandeckServerProcess(QString outputPath)
    : outputPath_(std::move(outputPath)) {}

PlandeckServerProcess::~PlandeckServerProcess() {
    stopProcess(process_);
}

quint16 PlandeckServerProcess::start(quint16 port, const QStringList& sessionArguments) {
    QStringList arguments = {
        QStringLiteral("--port"),          QString::number(port),
        QStringLiteral("--output"),        outputPath_,
        QStringLiteral("--authorization"), QString::fromLatin1(expectedAuthorization),
        QStringLiteral("--timeout"),       QStringLiteral("60")};
    arguments += sessionArguments;
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(PLANDECK_SERVER_EXECUTABLE), arguments);
    // With port 0 the server picks a free port, and the value returned is the port it actually
    // listens on.
    return testing_support::waitForListeningPort(process_, processWaitMs);
}

bool PlandeckServerProcess::waitForSession(int timeoutMs) {
    // qWaitFor keeps the event loop running while it polls the process state.
    return QTest::qWaitFor([&] { return process_.state() == QProcess::NotRunning; }, timeoutMs);
}

QString PlandeckServerProcess::summary() {
    return QString::fromUtf8(process_.readAllStandardOutput());
}

std::vector<nlohmann::json> PlandeckServerProcess::received() const {
    std::vector<nlohmann::json> messages;
    std::ifstream in(outputPath_.toStdString());
    // Each line holds one message; a line that is not JSON makes parse throw, and a missing or
    // empty file gives an empty vector.
    for (std::string line; std::getline(in, line);) {
        messages.push_back(nlohmann::json::parse(line));
    }
    return messages;
}

} // namespace e2etest
