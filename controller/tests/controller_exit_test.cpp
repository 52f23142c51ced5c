#include "controller/Handler.h"
#include "system/process_table.h"
#include "system/tests/process_test_support.h"
#include "testing/test_files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using testing_support::readFile;
using testsupport::waitUntil;

// The controller run from a program folder of its own with a stand-in proxy beside it, its
// settings and log in folders of its own.
class ControllerProgram : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("program"));
        ASSERT_TRUE(QDir(dir.path()).mkpath("user"));
        ASSERT_TRUE(QDir(dir.path()).mkpath(sharedFolder()));
        ASSERT_TRUE(QFile::copy(QBD_PROXY_CONTROLLER, controllerPath()));
        ASSERT_TRUE(QFile::copy(QBD_PROXY_STAND_IN, proxyPath()));
    }

    void TearDown() override {
        if (controller.state() != QProcess::NotRunning) {
            controller.kill();
            controller.waitForFinished();
        }
        // What the controller left running.
        for (const pid_t pid : proxies()) {
            ::kill(pid, SIGKILL);
        }
    }

    QString sharedFolder() const {
        return dir.filePath("shared/Norvik Plandeck/Norvik Plandeck Server");
    }
    QString controllerPath() const { return dir.filePath("program/qbd-proxy-controller"); }
    QString proxyPath() const {
        return dir.filePath("program/") +
               QString::fromWCharArray(Handler::exeName.data(), Handler::exeName.size());
    }
    std::vector<pid_t> proxies() const {
        return sys::findProcessesByExecutablePath(proxyPath().toStdString(), ::geteuid());
    }
    QString logPath() const { return sharedFolder() + "/!VIR Urezuv Izori Controller.log"; }
    QString log() const {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Starts the controller and waits until its proxy runs; on the X display given, else on
    // none.
    void start(const QString& display = QString()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (display.isEmpty()) {
            environment.insert("QT_QPA_PLATFORM", "offscreen");
        } else {
            environment.insert("QT_QPA_PLATFORM", "xcb");
            environment.insert("DISPLAY", display);
        }
        environment.insert("XDG_CONFIG_HOME", dir.filePath("user"));
        environment.insert("XDG_CONFIG_DIRS", dir.filePath("shared"));
        controller.setProcessEnvironment(environment);
        controller.setProcessChannelMode(QProcess::MergedChannels);
        controller.start(controllerPath(), QStringList());
        ASSERT_TRUE(controller.waitForStarted(60000)) << controller.errorString().toStdString();
        // Under the sanitizers on a loaded machine the start takes a while.
        ASSERT_TRUE(waitUntil([&] { return proxies().size() == 1; }, 120s))
            << controller.readAll().toStdString() << log().toStdString();
    }

    QTemporaryDir dir;
    QProcess controller;
};

TEST_F(ControllerProgram, EachTerminationSignalEndsItAsExitDoesWithItsProxyStopped) {
    const std::pair<int, std::string> cases[] = {
        {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& [signalNumber, name] : cases) {
        SCOPED_TRACE(name);
        // Each signal's run is judged on its own log lines.
        QFile::remove(logPath());
        ASSERT_NO_FATAL_FAILURE(start());
        const pid_t proxy = proxies().front();
        ASSERT_EQ(::kill(static_cast<pid_t>(controller.processId()), signalNumber), 0);
        // Stopping the proxy waits for it to end by itself first.
        ASSERT_TRUE(controller.waitForFinished(120000));
        const std::string output = controller.readAll().toStdString();
        EXPECT_EQ(controller.exitStatus(), QProcess::NormalExit) << output;
        EXPECT_EQ(controller.exitCode(), 0) << output;
        EXPECT_TRUE(waitUntil([&] { return proxies().empty(); }, 10s));
        EXPECT_NE(::kill(proxy, 0), 0);
        EXPECT_TRUE(log().contains(QString::fromStdString("Received " + name + ", exiting.")));
        EXPECT_TRUE(log().contains("Process stopped"));
        TearDown();
    }
}

// Qt ends the program with exit() when its display goes away: the proxy is stopped all the same.
TEST_F(ControllerProgram, LosingItsDisplayEndsItWithItsProxyStopped) {
    QProcess xvfb;
    // Its warnings go to a file: nothing reads them while the controller runs.
    const QString xvfbLog = dir.filePath("xvfb.log");
    xvfb.setStandardErrorFile(xvfbLog);
    // The server picks a free display and writes its number on its output.
    xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb.waitForStarted(60000)) << xvfb.errorString().toStdString();
    while (!xvfb.canReadLine() && xvfb.waitForReadyRead(60000)) {
    }
    ASSERT_TRUE(xvfb.canReadLine()) << readFile(xvfbLog.toStdString());
    const QString display = ":" + QString::fromUtf8(xvfb.readLine()).trimmed();
    ASSERT_NO_FATAL_FAILURE(start(display));
    const pid_t proxy = proxies().front();

    xvfb.terminate();
    ASSERT_TRUE(xvfb.waitForFinished(60000));
    // Stopping the proxy waits for it to end by itself first.
    ASSERT_TRUE(controller.waitForFinished(120000));
    EXPECT_TRUE(waitUntil([&] { return proxies().empty(); }, 10s));
    EXPECT_NE(::kill(proxy, 0), 0);
    EXPECT_TRUE(log().contains("lost display connection"));
    EXPECT_TRUE(log().contains("Process stopped"));
}

} // namespace
