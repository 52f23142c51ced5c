#include "controller/Handler.h"
#include "controller/proxy_process_control.h"
#include "system/process_table.h"
#include "system/tests/process_test_support.h"
#include "system/u_Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::waitUntil;

// SIGTERM after a tenth of a second, so that no test waits for real seconds; SIGKILL and the last
// wait only bound a stand-in that outlives SIGTERM, far beyond what a loaded machine takes.
const Process::StopTimeouts fastStop{100ms, 120s, 60s};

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
        EXPECT_TRUE(waitUntil([&] { return !proxy->isRunning(); }));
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
    EXPECT_EQ(control->programFile(own.wpath()), ProgramFile::ready);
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
    EXPECT_EQ(adopted->end(), std::nullopt);
}

// What keeps the program file from being started is told apart: a file that is there but not
// executable is not a missing one. A start that fails says why, whatever the reason: the log line
// that tells it has nothing else to say.
TEST_F(ProxyProcessControlTest, TellsWhetherTheProgramFileCanBeStartedAndWhyAStartFailed) {
    const QString folder = QFileInfo(QString::fromStdString(own.path())).path();
    const QString notExecutable = folder + "/not-executable";
    ASSERT_TRUE(QFile::copy("/bin/cat", notExecutable));
    ASSERT_TRUE(QFile::setPermissions(notExecutable, QFile::ReadOwner | QFile::WriteOwner));
    const QString subfolder = folder + "/a-folder";
    ASSERT_TRUE(QDir().mkdir(subfolder));
    const auto executable = [&](const QString& name, const QByteArray& bytes) {
        const QString path = folder + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        EXPECT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        return path;
    };
    // Executable files that the system cannot start all the same.
    const QString notAProgram = executable("not-a-program", QByteArray(64, '\x7f'));
    const QString noInterpreter = executable("no-interpreter", "#!/nonexistent/interpreter\n");
    const struct {
        QString path;
        ProgramFile file;
        std::string why; // after 'Cannot start "<path>": '; empty: it starts
    } cases[] = {
        {QString::fromStdString(own.path()), ProgramFile::ready, ""},
        {folder + "/missing", ProgramFile::missing, "the program file is missing"},
        {folder + "/missing/below", ProgramFile::missing, "the program file is missing"},
        {notExecutable, ProgramFile::notExecutable,
         "the program file is not executable (Permission denied)"},
        {subfolder, ProgramFile::notExecutable,
         "the program file is not executable (Permission denied)"},
        {notAProgram, ProgramFile::ready, "Exec format error"},
        {noInterpreter, ProgramFile::ready, "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(control->programFile(c.path.toStdWString()), c.file);
        if (c.why.empty()) {
            continue;
        }
        try {
            control->findOrCreateProcess(c.path.toStdWString());
            ADD_FAILURE() << "started";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), "Cannot start \"" + c.path.toStdString() + "\": " + c.why);
        }
    }
}

// An update renames a new build over the proxy's file while the proxy runs, removes it, or moves
// it aside and puts the new build in its place: that proxy is still the program folder's, adopted
// instead of a second one started.
TEST_F(ProxyProcessControlTest, AdoptsItsProxyAfterItsFileWasReplacedRemovedOrMovedAside) {
    enum class Update { replaced, removed, movedAside };
    for (const Update update : {Update::replaced, Update::removed, Update::movedAside}) {
        SCOPED_TRACE(update == Update::replaced  ? "replaced"
                     : update == Update::removed ? "removed"
                                                 : "moved aside");
        StandInFolder folder;
        ASSERT_TRUE(folder.ok());
        const auto running = start(folder.wpath(), {});
        const QString file = QString::fromStdString(folder.path());
        const std::string runningFile = QFileInfo(file).canonicalFilePath().toStdString();
        // By the file that each runs, the program file or the one moved aside.
        const auto fromFolder = [&] {
            auto found = testsupport::processesOfFile(folder.path());
            for (const pid_t pid : testsupport::processesOfFile(folder.path() + ".old")) {
                found.push_back(pid);
            }
            return found;
        };
        ASSERT_TRUE(waitUntil([&] { return fromFolder().size() == 1; }));
        const std::vector<pid_t> old = fromFolder();
        if (update == Update::removed) {
            ASSERT_TRUE(QFile::remove(file));
        } else {
            const std::string aside =
                folder.path() + (update == Update::replaced ? ".new" : ".old");
            if (update == Update::movedAside) {
                ASSERT_EQ(::rename(folder.path().c_str(), aside.c_str()), 0);
                ASSERT_TRUE(QFile::copy("/bin/cat", file));
            } else {
                ASSERT_TRUE(QFile::copy("/bin/cat", QString::fromStdString(aside)));
                ASSERT_EQ(::rename(aside.c_str(), folder.path().c_str()), 0);
            }
        }
        ASSERT_EQ(fromFolder(), old);
        ASSERT_EQ(sys::executablePath(old.front()),
                  runningFile + (update == Update::movedAside ? ".old" : " (deleted)"));
        // A new build is there to start, a removed one is not.
        EXPECT_EQ(control->programFile(folder.wpath()),
                  update == Update::removed ? ProgramFile::missing : ProgramFile::ready);

        const auto adopted = control->findProcess(folder.wpath());
        ASSERT_NE(adopted, nullptr);
        EXPECT_EQ(adopted->pid(), old.front());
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
