#include "controller/Handler.h"
#include "system/process_table.h"
#include "system/tests/process_test_support.h"
#include "testing/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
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
        // What the controller left running, also with its file replaced.
        for (const pid_t pid : folderProxies()) {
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
    // The processes that run or ran the program folder's proxy file, whatever has become of the
    // file since, moved aside to "<name>.old" among others.
    std::vector<pid_t> folderProxies() const {
        std::vector<pid_t> found = testsupport::processesOfFile(proxyPath().toStdString());
        for (const pid_t pid : testsupport::processesOfFile(proxyPath().toStdString() + ".old")) {
            found.push_back(pid);
        }
        return found;
    }
    QString logPath() const { return sharedFolder() + "/!VIR Urezuv Izori Controller.log"; }
    QString log() const {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Why a controller ended: its exit code and the last lines of the log.
    std::string whyEnded(const QProcess& program) const {
        QStringList lines = log().split('\n', Qt::SkipEmptyParts);
        lines = lines.mid(std::max<int>(0, static_cast<int>(lines.size()) - 10));
        return "the controller ended with exit code " + std::to_string(program.exitCode()) +
               "; the log ends with:\n" + lines.join('\n').toStdString();
    }

    // A controller with settings, log and single-instance lock in the test's own folders (the
    // lock lies in the user's folder), the temporary folder given, if any, and on the X display
    // given, else on none.
    void launch(QProcess& program, const QString& tempFolder = {}, const QString& display = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (display.isEmpty()) {
            environment.insert("QT_QPA_PLATFORM", "offscreen");
        } else {
            environment.insert("QT_QPA_PLATFORM", "xcb");
            environment.insert("DISPLAY", display);
        }
        environment.insert("XDG_CONFIG_HOME", dir.filePath("user"));
        environment.insert("XDG_CONFIG_DIRS", dir.filePath("shared"));
        if (!tempFolder.isEmpty()) {
            environment.insert("TMPDIR", tempFolder);
        }
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(controllerPath(), QStringList());
        ASSERT_TRUE(program.waitForStarted(60000)) << program.errorString().toStdString();
    }

    // Starts the controller and waits until its proxy runs, or the controller ends.
    void start(const QString& tempFolder = {}, const QString& display = {}) {
        ASSERT_NO_FATAL_FAILURE(launch(controller, tempFolder, display));
        // Under the sanitizers on a loaded machine the start takes a while.
        ASSERT_TRUE(waitUntil(
            [&] {
                return proxies().size() == 1 || controller.state() == QProcess::NotRunning ||
                       controller.waitForFinished(0);
            },
            120s))
            << controller.readAll().toStdString();
        ASSERT_EQ(controller.state(), QProcess::Running) << whyEnded(controller) << "\n"
                                                         << controller.readAll().toStdString();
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

// One controller per user, whatever the temporary folder and whatever a cleaner removed there;
// the lock ends with the controller that held it, however it ends.
TEST_F(ControllerProgram, SecondControllerExitsWhateverTheTemporaryFolder) {
    ASSERT_TRUE(QDir(dir.path()).mkpath("tmp-a"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("tmp-b"));
    ASSERT_NO_FATAL_FAILURE(start(dir.filePath("tmp-a")));
    const std::vector<pid_t> proxy = proxies();
    // A cleaner empties the first one's temporary folder.
    for (const QFileInfo& entry : QDir(dir.filePath("tmp-a"))
                                      .entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                     QDir::System | QDir::NoDotAndDotDot)) {
        std::filesystem::remove_all(entry.filePath().toStdString());
    }

    QProcess second;
    ASSERT_NO_FATAL_FAILURE(launch(second, dir.filePath("tmp-b")));
    ASSERT_TRUE(second.waitForFinished(120000)) << "the second controller still runs";
    const std::string output = second.readAll().toStdString();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(second.exitCode(), 1) << output;
    EXPECT_TRUE(log().contains("This instance is second, process will exit"));
    EXPECT_EQ(controller.state(), QProcess::Running);
    EXPECT_EQ(proxies(), proxy);

    // Killed, the first leaves neither its lock nor a proxy to stop.
    controller.kill();
    ASSERT_TRUE(controller.waitForFinished(60000));
    for (const pid_t pid : proxies()) {
        ::kill(pid, SIGKILL);
    }
    ASSERT_TRUE(waitUntil([&] { return proxies().empty(); }, 10s));
    ASSERT_NO_FATAL_FAILURE(start(dir.filePath("tmp-b")));
    EXPECT_NE(proxies(), proxy);
}

// An update renames a new build over the proxy's file while the proxy runs, or moves the running
// file aside and puts the new build in its place, and the controller is killed: the next
// controller finds the old proxy and replaces it with the new build, so that never two run; a
// signal then ends the one it holds, replaced as well by then.
TEST_F(ControllerProgram, NextControllerReplacesTheProxyWhoseFileAnUpdateReplaced) {
    for (const bool movedAside : {false, true}) {
        SCOPED_TRACE(movedAside ? "moved aside" : "renamed over");
        const std::string program = QFileInfo(proxyPath()).canonicalFilePath().toStdString();
        const auto update = [&] {
            const QString next = proxyPath() + (movedAside ? ".old" : ".new");
            if (movedAside) {
                return ::rename(proxyPath().toStdString().c_str(), next.toStdString().c_str()) ==
                           0 &&
                       QFile::copy(QBD_PROXY_STAND_IN, proxyPath());
            }
            return QFile::copy(QBD_PROXY_STAND_IN, next) &&
                   ::rename(next.toStdString().c_str(), proxyPath().toStdString().c_str()) == 0;
        };

        ASSERT_NO_FATAL_FAILURE(start());
        const std::vector<pid_t> old = folderProxies();
        ASSERT_EQ(old.size(), 1u);
        ASSERT_TRUE(update());
        controller.kill();
        ASSERT_TRUE(controller.waitForFinished(60000));
        ASSERT_EQ(folderProxies(), old);

        ASSERT_NO_FATAL_FAILURE(launch(controller));
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto now = folderProxies();
                return std::ranges::any_of(now, [&](pid_t pid) { return pid != old.front(); }) ||
                       controller.state() == QProcess::NotRunning;
            },
            120s))
            << whyEnded(controller);
        ASSERT_EQ(controller.state(), QProcess::Running) << whyEnded(controller);
        // The old one is stopped before the new one starts.
        const std::vector<pid_t> running = folderProxies();
        ASSERT_EQ(running.size(), 1u);
        EXPECT_NE(running.front(), old.front());
        EXPECT_EQ(sys::executablePath(running.front()), program);

        ASSERT_TRUE(update());
        ASSERT_EQ(::kill(static_cast<pid_t>(controller.processId()), SIGTERM), 0);
        ASSERT_TRUE(controller.waitForFinished(120000));
        EXPECT_EQ(controller.exitCode(), 0) << whyEnded(controller);
        EXPECT_TRUE(waitUntil([&] { return folderProxies().empty(); }, 10s));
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
    ASSERT_NO_FATAL_FAILURE(start({}, display));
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
