#include "controller/Handler.h"
#include "controller/proxy_process_control.h"
#include "system/process_table.h"
#include "system/tests/process_test_support.h"
#include "system/u_Process.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::waitUntil;

// Short enough that no test waits for real seconds.
const Process::StopTimeouts fastStop{100ms, 2000ms, 300ms};

// A folder holding a stand-in with the proxy's file name: a copy of cat, which runs until its
// input ends or it is signalled, and needs no arguments.
class StandInFolder {
public:
    StandInFolder() {
        const QString path = dir_.filePath(QString::fromStdWString(std::wstring(Handler::exeName)));
        ok_ = dir_.isValid() && QFile::copy("/bin/cat", path);
        path_ = path.toStdString();
    }

    bool ok() const { return ok_; }
    const std::string& path() const { return path_; }
    std::wstring wpath() const { return QString::fromStdString(path_).toStdWString(); }
    // Lets other users reach the stand-in.
    bool openToAll() const {
        return QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::ExeOther);
    }

private:
    QTemporaryDir dir_;
    std::string path_;
    bool ok_ = false;
};

class ProxyProcessControlTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(own.ok());
        ASSERT_TRUE(other.ok());
    }

    static std::unique_ptr<Process> start(const std::wstring& program, const std::wstring& args) {
        auto process = Process::create(program, args, {}, L"stand-in", true);
        process->setStopTimeouts(fastStop);
        return process;
    }

    // This user's live processes that run the program folder's stand-in.
    std::vector<pid_t> ownRunning() const {
        return sys::findProcessesByExecutablePath(own.path(), ::geteuid());
    }

    // Ends a held proxy from outside, so that releasing it does not wait for its end.
    void end(std::unique_ptr<ProxyProcess> proxy) {
        for (const pid_t pid : ownRunning()) {
            ::kill(pid, SIGTERM);
        }
        EXPECT_TRUE(waitUntil([&] { return !proxy->isRunning(); }, 2s));
    }

    // The same program under the same file name, in the program folder and in another.
    StandInFolder own;
    StandInFolder other;
    std::unique_ptr<ProcessControl> control = systemProcessControl();
};

TEST_F(ProxyProcessControlTest, AdoptsTheProxyOfTheProgramFolder) {
    const auto running = start(own.wpath(), {});
    ASSERT_TRUE(waitUntil([&] { return ownRunning().size() == 1; }));

    const auto adopted = control->findProcess(own.wpath());
    ASSERT_NE(adopted, nullptr);
    EXPECT_TRUE(control->programExists(own.wpath()));
    EXPECT_TRUE(adopted->isRunning());
    EXPECT_EQ(adopted->exitCode(), Process::stillActive);
    // Adopted again, nothing started.
    const auto again = control->findOrCreateProcess(own.wpath());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(ownRunning().size(), 1u);

    // It holds that very process: its end shows.
    running->endInput();
    EXPECT_TRUE(waitUntil([&] { return !adopted->isRunning() && !again->isRunning(); }));
    EXPECT_EQ(adopted->exitCode(), -1); // not our child: its code cannot be read
}

// An update renames a new build over the proxy's file while the proxy runs, or removes it: that
// proxy is still the program folder's, adopted instead of a second one started.
TEST_F(ProxyProcessControlTest, AdoptsItsProxyAfterItsFileWasReplacedOrRemoved) {
    for (const bool replaced : {true, false}) {
        SCOPED_TRACE(replaced ? "replaced" : "removed");
        StandInFolder folder;
        ASSERT_TRUE(folder.ok());
        const auto running = start(folder.wpath(), {});
        const QString file = QString::fromStdString(folder.path());
        const std::string runningFile = QFileInfo(file).canonicalFilePath().toStdString();
        const auto fromFolder = [&] { return testsupport::processesOfFile(folder.path()); };
        ASSERT_TRUE(waitUntil([&] { return fromFolder().size() == 1; }));
        if (replaced) {
            ASSERT_TRUE(QFile::copy("/bin/cat", file + ".new"));
            ASSERT_EQ(::rename((folder.path() + ".new").c_str(), folder.path().c_str()), 0);
        } else {
            ASSERT_TRUE(QFile::remove(file));
        }
        const std::vector<pid_t> old = fromFolder();
        ASSERT_EQ(old.size(), 1u);
        ASSERT_EQ(sys::executablePath(old.front()), runningFile + " (deleted)");
        // A replaced file is there to start, a removed one is not.
        EXPECT_EQ(control->programExists(folder.wpath()), replaced);

        const auto adopted = control->findProcess(folder.wpath());
        ASSERT_NE(adopted, nullptr);
        std::unique_ptr<ProxyProcess> again;
        ASSERT_NO_THROW(again = control->findOrCreateProcess(folder.wpath()));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(fromFolder(), old); // nothing started

        // Both hold that very process: its end shows.
        running->endInput();
        EXPECT_TRUE(waitUntil([&] { return !adopted->isRunning() && !again->isRunning(); }));
    }
}

// Each runs the stand-in under its file name; none is this user's proxy of the program folder.
TEST_F(ProxyProcessControlTest, NeitherAdoptsNorStopsOtherProxies) {
    struct Case {
        const char* name;
        std::wstring program;
        std::wstring args;
        std::string runs; // the program file that it runs
        uid_t user;
    };
    std::vector<Case> cases = {{"another folder", other.wpath(), {}, other.path(), ::geteuid()}};
    if (::geteuid() == 0) {
        // setpriv becomes the stand-in, keeping its pid.
        ASSERT_TRUE(QFileInfo::exists("/usr/bin/setpriv"));
        ASSERT_TRUE(own.openToAll());
        cases.push_back({"another user", L"/usr/bin/setpriv",
                         L"--reuid=65534 --regid=65534 --clear-groups " + own.wpath(), own.path(),
                         65534});
    } else {
        std::cout << "[  NOTE    ] not root: no proxy of another user\n";
    }
    for (const Case& c : cases) {
        const auto foreign = start(c.program, c.args);
        ASSERT_TRUE(waitUntil([&] {
            return sys::findProcessesByExecutablePath(c.runs, c.user).size() == 1;
        })) << c.name;

        EXPECT_EQ(control->findProcess(own.wpath()), nullptr) << c.name;
        auto started = control->findOrCreateProcess(own.wpath());
        ASSERT_NE(started, nullptr) << c.name;
        EXPECT_TRUE(started->isRunning()) << c.name;
        EXPECT_EQ(ownRunning().size(), 1u) << c.name; // started from the program folder
        end(std::move(started));

        EXPECT_TRUE(foreign->isRunning()) << c.name;
    }
}

} // namespace
