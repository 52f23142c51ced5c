#include "controller/Handler.h"
#include "controller/tests/fake_system_tray.h"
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

// The controller run from a program folder of its own with a stand-in proxy beside it, on the
// display given, or on none.
class ControllerOnADesktop : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("program"));
        ASSERT_TRUE(QDir(dir.path()).mkpath("user"));
        ASSERT_TRUE(QDir(dir.path()).mkpath("shared"));
        ASSERT_TRUE(
            QFile::copy(QBD_PROXY_CONTROLLER, dir.filePath("program/qbd-proxy-controller")));
        ASSERT_TRUE(QFile::copy(QBD_PROXY_STAND_IN, proxyPath()));
    }

    void TearDown() override {
        if (controller.state() != QProcess::NotRunning) {
            controller.kill();
            controller.waitForFinished();
        }
        for (const pid_t pid : testsupport::processesOfFile(proxyPath().toStdString())) {
            ::kill(pid, SIGKILL);
        }
        if (xvfb.state() != QProcess::NotRunning) {
            xvfb.terminate();
            xvfb.waitForFinished();
        }
    }

    QString proxyPath() const {
        return dir.filePath("program/") +
               QString::fromWCharArray(Handler::exeName.data(), Handler::exeName.size());
    }
    bool proxyStarted() const {
        return !testsupport::processesOfFile(proxyPath().toStdString()).empty();
    }

    // An X server of the test's own, without a tray; its display name.
    QString startDisplay() {
        xvfb.setStandardErrorFile(dir.filePath("xvfb.log"));
        xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
        if (!xvfb.waitForStarted(60000)) {
            return {};
        }
        while (!xvfb.canReadLine() && xvfb.waitForReadyRead(60000)) {
        }
        return xvfb.canReadLine() ? ":" + QString::fromUtf8(xvfb.readLine()).trimmed() : QString();
    }

    // The environment of a desktop session without one: no display, platform or session bus.
    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"}) {
            environment.remove(name);
        }
        environment.insert("XDG_CONFIG_HOME", dir.filePath("user"));
        environment.insert("XDG_CONFIG_DIRS", dir.filePath("shared"));
        return environment;
    }

    void launch(const QProcessEnvironment& environment) {
        controller.setProcessEnvironment(environment);
        controller.setProcessChannelMode(QProcess::MergedChannels);
        controller.start(dir.filePath("program/qbd-proxy-controller"), QStringList());
        ASSERT_TRUE(controller.waitForStarted(60000)) << controller.errorString().toStdString();
    }

    // What the controller has written so far.
    const QString& output() {
        controller.waitForReadyRead(50);
        written += QString::fromUtf8(controller.readAll());
        return written;
    }

    QTemporaryDir dir;
    QProcess xvfb;
    QProcess controller;
    QString written;
};

// Without a display the controller says so in one line and ends with 1, before Qt's own words
// (which abort the program and advise reinstalling it), and starts no proxy.
TEST_F(ControllerOnADesktop, WithoutADisplayItSaysSoInOneLineAndEndsWith1) {
    int unused = 4097;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused))) {
        ++unused;
    }
    const QString unreachable = QStringLiteral(":%1").arg(unused);
    struct Case {
        const char* name;
        QString display;
        QString said;
    };
    const Case cases[] = {
        {"none",
         {},
         "qbd-proxy-controller: no display to show the tray menu on (neither DISPLAY nor "
         "WAYLAND_DISPLAY is set); run it on a desktop with a system tray"},
        {"one that cannot be reached", unreachable,
         "qbd-proxy-controller: cannot connect to the display \"" + unreachable +
             "\"; run it on a desktop with a system tray"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        written.clear();
        QProcessEnvironment env = environment();
        if (!c.display.isEmpty()) {
            env.insert("DISPLAY", c.display);
        }
        ASSERT_NO_FATAL_FAILURE(launch(env));
        ASSERT_TRUE(controller.waitForFinished(120000));
        EXPECT_EQ(controller.exitStatus(), QProcess::NormalExit) << output().toStdString();
        EXPECT_EQ(controller.exitCode(), 1) << output().toStdString();
        EXPECT_EQ(output(), c.said + "\n");
        EXPECT_FALSE(proxyStarted());
    }
}

// On a display without a system tray the controller says so, and that its menu appears once a
// tray runs, and supervises the proxy meanwhile; a tray that starts later gets the icon.
TEST_F(ControllerOnADesktop, WithoutATrayItSaysSoAndItsIconDocksOnceATrayRuns) {
    const QString display = startDisplay();
    ASSERT_FALSE(display.isEmpty())
        << testing_support::readFile(dir.filePath("xvfb.log").toStdString());
    QProcessEnvironment env = environment();
    env.insert("DISPLAY", display);
    ASSERT_NO_FATAL_FAILURE(launch(env));
    const QString noTray = "qbd-proxy-controller: there is no system tray on this display: the "
                           "tray menu (Sign in, Edit configuration, Start, Stop, Exit) appears "
                           "once a tray runs; the proxy is started and supervised meanwhile\n";
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return (output().contains(noTray) && proxyStarted()) ||
                   controller.state() == QProcess::NotRunning;
        },
        120s))
        << output().toStdString();
    ASSERT_EQ(controller.state(), QProcess::Running) << output().toStdString();

    FakeSystemTray tray(display.toStdString());
    ASSERT_TRUE(tray.runs());
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            return (tray.dockRequested() && output().contains("a system tray runs now")) ||
                   controller.state() == QProcess::NotRunning;
        },
        120s));
    EXPECT_TRUE(tray.dockRequested());
    EXPECT_TRUE(output().contains("qbd-proxy-controller: a system tray runs now: the tray menu "
                                  "is in it (click the icon)\n"))
        << output().toStdString();
}

} // namespace
