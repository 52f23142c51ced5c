#include "common/str_encoding.h"
#include "system/pidfd.h"
#include "system/process_table.h"
#include "system/tests/process_test_support.h"
#include "system/u_Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using testsupport::SleeperCopy;
using testsupport::waitUntil;

// SIGTERM after a tenth of a second, so that no test waits for real seconds. SIGKILL and the last
// wait only bound a child that outlives SIGTERM: far longer than a loaded machine takes to end
// one that does not, so that each such end is told as SIGTERM's.
const Process::StopTimeouts fastStop{100ms, 120s, 60s};

std::wstring widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

std::string linkTarget(const std::string& path) {
    char buffer[256];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Captures what the default logger receives during a test.
class ProcessTest : public testing::Test {
protected:
    void SetUp() override {
        previous_ = spdlog::default_logger();
        sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(32);
        sink_->set_pattern("%l %v");
        auto logger = std::make_shared<spdlog::logger>("process_test", sink_);
        logger->set_level(spdlog::level::debug);
        spdlog::set_default_logger(logger);
    }
    void TearDown() override { spdlog::set_default_logger(previous_); }

    std::vector<std::string> logLines() const {
        auto lines = sink_->last_formatted();
        for (auto& line : lines) {
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
                line.pop_back();
            }
        }
        return lines;
    }

    // The exit code once the process has ended; stillActive when it has not within the limit.
    static int exitCodeWhenEnded(const Process& process) {
        waitUntil([&] { return process.exitCode() != Process::stillActive; });
        return process.exitCode();
    }

    static std::unique_ptr<Process> startSleeper(const SleeperCopy& sleeper, std::wstring args) {
        auto process = Process::create(sleeper.wpath(), args, {}, L"sleeper", true);
        process->setStopTimeouts(fastStop);
        return process;
    }

private:
    std::shared_ptr<spdlog::logger> previous_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

TEST_F(ProcessTest, ReportsTheChildsExitCode) {
    const struct {
        const wchar_t* args;
        int code;
    } cases[] = {
        {L"-c \"exit 0\"", 0},
        {L"-c \"exit 7\"", 7},
        {L"-c \"exit 69\"", 69},
        {L"-c \"exit 255\"", 255},
        {L"-c \"kill -KILL $$\"", 128 + SIGKILL},
    };
    for (const auto& c : cases) {
        const auto process = Process::create(L"/bin/sh", c.args, {}, {}, true);
        EXPECT_EQ(exitCodeWhenEnded(*process), c.code) << "expected " << c.code;
        // The code stays readable after the child has been reaped.
        EXPECT_EQ(process->exitCode(), c.code);
    }
    EXPECT_EQ(Process::simpleExec(L"/bin/sh", L"-c \"exit 4\"", false), 4);
}

// The exit code folds a signal into 128 + its number, as shells do; how the child ended keeps
// them apart, and a fault of its own (a crash) apart from a signal sent to it.
TEST_F(ProcessTest, TellsHowTheChildEnded) {
    const struct {
        const wchar_t* args;
        ProcessEnd end;
        bool crash;
    } cases[] = {
        {L"-c \"exit 0\"", {ProcessEnd::Way::exited, 0}, false},
        {L"-c \"exit 143\"", {ProcessEnd::Way::exited, 143}, false},
        {L"-c \"kill -TERM $$\"", {ProcessEnd::Way::killed, SIGTERM}, false},
        {L"-c \"kill -KILL $$\"", {ProcessEnd::Way::killed, SIGKILL}, false},
        // No core file is written: the limit is 0.
        {L"-c \"ulimit -c 0; kill -SEGV $$\"", {ProcessEnd::Way::killed, SIGSEGV}, true},
        {L"-c \"ulimit -c 0; kill -ABRT $$\"", {ProcessEnd::Way::killed, SIGABRT}, true},
    };
    for (const auto& c : cases) {
        const std::string trace = str::w2u(c.args);
        SCOPED_TRACE(trace);
        const auto process = Process::create(L"/bin/sh", c.args, {}, {}, true);
        EXPECT_GT(process->pid(), 0);
        ASSERT_TRUE(waitUntil([&] { return !process->isRunning(); }));
        ASSERT_EQ(process->end(), c.end);
        EXPECT_EQ(isCrash(*process->end()), c.crash);
        EXPECT_EQ(process->exitCode(),
                  c.end.way == ProcessEnd::Way::exited ? c.end.code : 128 + c.end.code);
    }
    const Process idle;
    EXPECT_EQ(idle.end(), std::nullopt);
    const auto running = Process::create(L"/bin/sh", L"-c \"sleep 30\"", {}, {}, true);
    running->setStopTimeouts(fastStop);
    EXPECT_EQ(running->end(), std::nullopt);
}

TEST(ProcessEndTest, DescribesTheEndForTheLog) {
    const struct {
        ProcessEnd end;
        const char* text;
    } cases[] = {
        {{ProcessEnd::Way::exited, 3}, "ended with exit code 3"},
        {{ProcessEnd::Way::killed, SIGTERM},
         "was ended by signal 15 (SIGTERM: Terminated); it did not crash"},
        {{ProcessEnd::Way::dumpedCore, SIGQUIT},
         "was ended by signal 3 (SIGQUIT: Quit), core dumped; it did not crash"},
        {{ProcessEnd::Way::killed, SIGSEGV},
         "crashed: signal 11 (SIGSEGV: Segmentation fault), no core dumped"},
        {{ProcessEnd::Way::dumpedCore, SIGABRT},
         "crashed: signal 6 (SIGABRT: Aborted), core dumped"},
        {{ProcessEnd::Way::killed, 200}, "was ended by signal 200; it did not crash"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describeEnd(c.end), c.text);
    }
}

TEST_F(ProcessTest, ExitCodeIsMinusOneWithoutAProcessAndStillActiveWhileRunning) {
    const Process idle;
    EXPECT_EQ(idle.exitCode(), -1);

    SleeperCopy sleeper;
    ASSERT_TRUE(sleeper.ok());
    const auto process = startSleeper(sleeper, L"300");
    EXPECT_EQ(process->exitCode(), Process::stillActive);
}

TEST_F(ProcessTest, SecondOpenOnARunningObjectStartsNothing) {
    SleeperCopy sleeper;
    ASSERT_TRUE(sleeper.ok());
    const auto process = startSleeper(sleeper, L"300");
    ASSERT_TRUE(waitUntil([&] { return Process::isProcessRunning(sleeper.wname()); }));

    EXPECT_FALSE(process->open(sleeper.wpath(), L"300", {}, true));
    EXPECT_EQ(sys::findProcessesByExecutableName(sleeper.name()).size(), 1u);
    EXPECT_EQ(process->exitCode(), Process::stillActive);
}

// Every way to start a program says why a start failed: the caller's log line has nothing else
// to tell.
TEST_F(ProcessTest, FailedStartsSayWhy) {
    const std::wstring missing = L"/nonexistent/qbd-no-such-program";
    const std::string missingWhy =
        "Cannot start \"/nonexistent/qbd-no-such-program\": the program file is missing";
    Process process;
    EXPECT_FALSE(process.open(missing, {}, {}, true));
    EXPECT_EQ(process.exitCode(), -1);
    EXPECT_EQ(process.startFailure(), missingWhy);

    const auto thrown = [](const auto& start) {
        try {
            start();
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    EXPECT_EQ(thrown([&] { Process::create(missing, {}, {}, L"cannot start \u00fc", true); }),
              "cannot start \xc3\xbc: " + missingWhy);
    EXPECT_EQ(thrown([&] { Process::create(missing, {}, {}, {}, true); }), missingWhy);
    EXPECT_EQ(thrown([&] { Process::findOrCreateProcess(L"qbd-no-such-program", missing, {}); }),
              missingWhy);
    EXPECT_EQ(thrown([&] { Process::simpleExec(missing, {}, true); }), missingWhy);
    // An empty file without execute permission does not start either: told by its emptiness,
    // which comes before its permissions (a copy that has not begun, or stopped).
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(thrown([&] { Process::create(plain.fileName().toStdWString(), {}, {}, {}, true); }),
              "Cannot start \"" + plain.fileName().toStdString() +
                  "\": the program file is still being copied in (it is empty)");

    // A start that succeeds forgets the earlier failure; a second one on a running object fails.
    SleeperCopy sleeper;
    ASSERT_TRUE(sleeper.ok());
    ASSERT_TRUE(process.open(sleeper.wpath(), L"300", {}, true));
    process.setStopTimeouts(fastStop);
    EXPECT_EQ(process.startFailure(), "");
    EXPECT_FALSE(process.open(sleeper.wpath(), L"300", {}, true));
    EXPECT_EQ(process.startFailure(),
              "Cannot start \"" + sleeper.path() + "\": this handle holds a process already");
}

TEST_F(ProcessTest, PassesArgumentsAndGivesPipesForInputAndOutput) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string out = dir.filePath("args.txt").toStdString();
    const std::wstring script =
        L"-c \"[ -p /dev/stdin ] && [ -p /dev/stdout ] || exit 9; printf '%s|' \\\"$@\\\" > " +
        widen(out) + L"\" sh \"two words\" back\\\\slash \\\"quoted\\\"";
    const auto process = Process::create(L"/bin/sh", script, {}, {}, true);
    ASSERT_EQ(exitCodeWhenEnded(*process), 0);
    QFile file(QString::fromStdString(out));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), "two words|back\\\\slash|\"quoted\"|");
}

TEST_F(ProcessTest, ChattyChildNeverBlocksOnItsOutput) {
    // Far more than a pipe holds; nobody reads the output, yet the child finishes.
    const auto process =
        Process::create(L"/bin/sh", L"-c \"head -c 8000000 /dev/zero; exit 5\"", {}, {}, true);
    EXPECT_EQ(exitCodeWhenEnded(*process), 5);
}

TEST_F(ProcessTest, EndInputGivesTheChildTheEndOfItsInput) {
    const auto process = Process::create(L"/bin/sh", L"-c \"cat; exit 3\"", {}, {}, true);
    EXPECT_FALSE(waitUntil([&] { return process->exitCode() != Process::stillActive; }, 100ms));
    process->endInput();
    EXPECT_EQ(exitCodeWhenEnded(*process), 3);
}

TEST_F(ProcessTest, OutputFileIsCreatedOrEmptied) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("output.txt");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }
    const auto process =
        Process::create(L"/bin/sh", L"-c \"echo hi\"", path.toStdWString(), {}, true);
    EXPECT_EQ(exitCodeWhenEnded(*process), 0);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST_F(ProcessTest, FindsARunningProgramByItsFullExecutableName) {
    SleeperCopy sleeper;
    ASSERT_TRUE(sleeper.ok());
    const auto started = startSleeper(sleeper, L"300");
    ASSERT_TRUE(waitUntil([&] { return Process::isProcessRunning(sleeper.wname()); }));

    std::wstring otherCase = sleeper.wname();
    otherCase[0] = L'Q';
    EXPECT_FALSE(Process::isProcessRunning(otherCase));
    EXPECT_FALSE(Process::isProcessRunning(L""));
    EXPECT_FALSE(Process::isProcessRunning(sleeper.wname().substr(0, 15)));
    EXPECT_EQ(Process::findProcess(otherCase), nullptr);

    const auto adopted = Process::findProcess(sleeper.wname());
    ASSERT_NE(adopted, nullptr);
    adopted->setStopTimeouts(fastStop);
    EXPECT_EQ(adopted->exitCode(), Process::stillActive);

    // Adopts and starts nothing: the path given for a start does not even exist.
    const auto again =
        Process::findOrCreateProcess(sleeper.wname(), L"/nonexistent/qbd-no-such-program", {});
    ASSERT_NE(again, nullptr);
    again->setStopTimeouts(fastStop);
    EXPECT_EQ(sys::findProcessesByExecutableName(sleeper.name()).size(), 1u);
}

TEST_F(ProcessTest, FindOrCreateStartsTheProgramWhenItIsNotRunning) {
    SleeperCopy sleeper;
    ASSERT_TRUE(sleeper.ok());
    ASSERT_FALSE(Process::isProcessRunning(sleeper.wname()));
    const auto process = Process::findOrCreateProcess(sleeper.wname(), sleeper.wpath(), L"300");
    ASSERT_NE(process, nullptr);
    process->setStopTimeouts(fastStop);
    EXPECT_TRUE(waitUntil([&] { return Process::isProcessRunning(sleeper.wname()); }));
    EXPECT_EQ(process->exitCode(), Process::stillActive);
}

TEST_F(ProcessTest, EndedButUnreapedChildDoesNotCountAsRunning) {
    SleeperCopy sleeper;
    ASSERT_TRUE(sleeper.ok());
    const auto process = startSleeper(sleeper, L"0");
    // The running check reaps nothing: the child stays a zombie until its code is read.
    EXPECT_TRUE(waitUntil([&] { return !process->isRunning(); }));
    EXPECT_FALSE(Process::isProcessRunning(sleeper.wname()));
    EXPECT_EQ(Process::findProcess(sleeper.wname()), nullptr);
    EXPECT_EQ(Process::findProcessAt(sleeper.wpath()), nullptr);
    EXPECT_EQ(process->exitCode(), 0);
    EXPECT_FALSE(process->isRunning());
}

// Whether the system reports the end of the process that the pidfd holds.
bool pidfdReportsTheEnd(int pidfd) {
    pollfd watch{pidfd, POLLIN, 0};
    return ::poll(&watch, 1, 0) > 0;
}

// Checks asked in a tight loop, so that some of them fall while a child is ending: the moment
// its end shows, its code must be there, never "still active" nor "unreadable". Each loop ends
// when the system reports the end, asked before the handle is: from then on the handle must
// agree, however long the child took to end.
TEST_F(ProcessTest, EndOnceSeenGivesTheExitCode) {
    for (int i = 0; i < 20; ++i) {
        const auto process = Process::create(L"/bin/sh", L"-c \"exit 3\"", {}, {}, true);
        bool ended = false;
        int code = Process::stillActive;
        while (!ended && code == Process::stillActive) {
            ended = pidfdReportsTheEnd(process->processHandle());
            code = process->exitCode();
        }
        ASSERT_EQ(code, 3) << "child " << i;
    }
    for (int i = 0; i < 20; ++i) {
        const auto process = Process::create(L"/bin/sh", L"-c \"exit 4\"", {}, {}, true);
        bool ended = false;
        bool running = true;
        while (!ended && running) {
            ended = pidfdReportsTheEnd(process->processHandle());
            running = process->isRunning();
        }
        ASSERT_FALSE(running) << "child " << i;
        ASSERT_EQ(process->exitCode(), 4) << "child " << i;
    }
}

TEST_F(ProcessTest, AdoptsOnlyTheProgramAtItsOwnPath) {
    SleeperCopy sleeper;
    ASSERT_TRUE(sleeper.ok());
    // The same program under the same file name in another folder.
    QTemporaryDir otherFolder;
    ASSERT_TRUE(otherFolder.isValid());
    const QString copyPath = otherFolder.filePath(QString::fromStdString(sleeper.name()));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(sleeper.path()), copyPath));
    const auto copy = Process::create(copyPath.toStdWString(), L"300", {}, L"copy", true);
    copy->setStopTimeouts(fastStop);
    ASSERT_TRUE(waitUntil([&] { return Process::isProcessRunning(sleeper.wname()); }));
    EXPECT_EQ(Process::findProcessAt(sleeper.wpath()), nullptr);

    const auto own = startSleeper(sleeper, L"300");
    // Named through a linked folder: links are resolved on both sides.
    QTemporaryDir linkFolder;
    ASSERT_TRUE(linkFolder.isValid());
    const QString link = linkFolder.filePath("program");
    ASSERT_TRUE(
        QFile::link(QFileInfo(QString::fromStdString(sleeper.path())).absolutePath(), link));
    const std::wstring linkedPath =
        (link + "/" + QString::fromStdString(sleeper.name())).toStdWString();
    auto adopted = Process::findProcessAt(linkedPath);
    ASSERT_NE(adopted, nullptr);
    adopted->setStopTimeouts(fastStop);
    EXPECT_TRUE(adopted->isRunning());

    adopted.reset(); // stops the process it holds, and only that one
    EXPECT_EQ(exitCodeWhenEnded(*own), 128 + SIGTERM);
    EXPECT_TRUE(copy->isRunning());
    EXPECT_EQ(Process::findProcessAt(linkedPath), nullptr);
    EXPECT_EQ(Process::findProcessAt(L"/nonexistent/" + sleeper.wname()), nullptr);
}

TEST_F(ProcessTest, DoesNotAdoptTheProgramRunByAnotherUser) {
    if (::geteuid() != 0 || !QFileInfo::exists("/usr/bin/setpriv")) {
        GTEST_SKIP() << "needs root and setpriv to run a program as another user";
    }
    SleeperCopy sleeper;
    ASSERT_TRUE(sleeper.ok());
    const QString folder = QFileInfo(QString::fromStdString(sleeper.path())).absolutePath();
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther));
    // setpriv becomes the sleeper, keeping its pid, as the user "nobody".
    const auto other =
        Process::create(L"/usr/bin/setpriv",
                        L"--reuid=65534 --regid=65534 --clear-groups " + sleeper.wpath() + L" 300",
                        {}, L"setpriv", true);
    other->setStopTimeouts(fastStop);
    ASSERT_TRUE(waitUntil([&] { return Process::isProcessRunning(sleeper.wname()); }));
    EXPECT_EQ(Process::findProcessAt(sleeper.wpath()), nullptr);

    const auto own = startSleeper(sleeper, L"300");
    auto adopted = Process::findProcessAt(sleeper.wpath());
    ASSERT_NE(adopted, nullptr);
    adopted->setStopTimeouts(fastStop);
    adopted.reset();
    EXPECT_EQ(exitCodeWhenEnded(*own), 128 + SIGTERM);
    EXPECT_TRUE(other->isRunning());
}

std::size_t openDescriptorCount() {
    return static_cast<std::size_t>(
        QDir("/proc/self/fd")
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
            .size());
}

// Checks the first wait (endWait): destruction returns when the child ends, before the wait is
// out. The wait is far longer than the child's life on any machine.
TEST_F(ProcessTest, ChildEndingWithinTheFirstWaitIsNeitherTerminatedNorLogged) {
    const std::size_t descriptorsBefore = openDescriptorCount();
    const Process::StopTimeouts timeouts{60s, 2000ms, 1000ms};
    auto process = Process::create(L"/bin/sh", L"-c \"sleep 0.1\"", {}, {}, true);
    process->setStopTimeouts(timeouts);
    const auto start = std::chrono::steady_clock::now();
    process.reset();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, timeouts.endWait);
    EXPECT_TRUE(logLines().empty());
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore); // pipes, pidfd and the drain's eventfd
}

// Checks the first wait (endWait) and the wait for SIGTERM (killAfter): SIGTERM comes no earlier
// than the first wait's end, and destruction returns when it has ended the child, long before
// SIGKILL would follow.
TEST_F(ProcessTest, DestructionTerminatesAChildThatDoesNotEnd) {
    SleeperCopy sleeper;
    ASSERT_TRUE(sleeper.ok());
    const Process::StopTimeouts timeouts = fastStop;
    auto process = startSleeper(sleeper, L"300");
    ASSERT_TRUE(waitUntil([&] { return Process::isProcessRunning(sleeper.wname()); }));

    const auto start = std::chrono::steady_clock::now();
    process.reset();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, timeouts.endWait);
    EXPECT_LT(elapsed, timeouts.endWait + timeouts.killAfter); // SIGTERM was enough
    EXPECT_FALSE(Process::isProcessRunning(sleeper.wname()));
    const std::string name = sleeper.name();
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{"debug Process '" + name + "' terminated successfully",
                                        "debug Process '" + name + "' closed successfully"}));
}

// Checks the wait for SIGTERM (killAfter) and the wait after SIGKILL (terminateWait): SIGKILL comes
// no earlier than the first, and the child's end within the second is seen.
TEST_F(ProcessTest, DestructionKillsAChildThatIgnoresTermination) {
    SleeperCopy sleeper;
    ASSERT_TRUE(sleeper.ok());
    SleeperCopy grandchild;
    ASSERT_TRUE(grandchild.ok());
    const auto killGrandchild = qScopeGuard([&] {
        for (const pid_t pid : testsupport::processesOfFile(grandchild.path())) {
            ::kill(pid, SIGKILL);
        }
    });
    // An ignored signal stays ignored across exec, so the sleeper itself ignores SIGTERM. A
    // grandchild that keeps the output pipe open must not hold up the destruction either.
    auto process = Process::create(L"/bin/sh",
                                   L"-c \"trap '' TERM; (exec " + grandchild.wpath() +
                                       L" 300 &); exec " + sleeper.wpath() + L" 300\"",
                                   {}, {}, true);
    const Process::StopTimeouts timeouts{100ms, 120s, 300ms};
    process->setStopTimeouts(timeouts);
    ASSERT_TRUE(waitUntil([&] {
        return Process::isProcessRunning(sleeper.wname()) &&
               Process::isProcessRunning(grandchild.wname());
    }));

    const auto start = std::chrono::steady_clock::now();
    process.reset();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, timeouts.endWait + timeouts.killAfter);
    EXPECT_LT(elapsed, timeouts.endWait + timeouts.terminateWait);
    EXPECT_FALSE(Process::isProcessRunning(sleeper.wname()));
    EXPECT_EQ(logLines(), (std::vector<std::string>{"debug Process 'sh' terminated successfully",
                                                    "debug Process 'sh' closed successfully"}));
    // Destruction returned while the grandchild still held the pipe.
    EXPECT_EQ(testsupport::processesOfFile(grandchild.path()).size(), 1u);
}

// Sets a signal's action for the length of a scope.
class ScopedSignalAction {
public:
    ScopedSignalAction(int signal, void (*handler)(int)) : signal_(signal) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal_, &action, &saved_);
    }
    ~ScopedSignalAction() { ::sigaction(signal_, &saved_, nullptr); }
    ScopedSignalAction(const ScopedSignalAction&) = delete;
    ScopedSignalAction& operator=(const ScopedSignalAction&) = delete;

private:
    int signal_;
    struct sigaction saved_ {};
};

// An ignored signal stays ignored across exec: a parent that ignores SIGTERM (a service manager
// may start the controller so) must not hand that on to the proxy, which would then miss its
// clean shutdown.
TEST_F(ProcessTest, ChildDoesNotInheritTheSignalsThatTheParentIgnores) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SleeperCopy sleeper;
        ASSERT_TRUE(sleeper.ok());
        std::unique_ptr<Process> process;
        {
            const ScopedSignalAction ignored(signal, SIG_IGN);
            process = startSleeper(sleeper, L"300");
        }
        ASSERT_EQ(sys::pidfdSendSignal(process->processHandle(), signal), 0) << signal;
        EXPECT_TRUE(waitUntil([&] { return !process->isRunning(); })) << signal;
        EXPECT_EQ(process->exitCode(), 128 + signal);
    }
}

TEST_F(ProcessTest, DestroyingAnAdoptedHandleStopsTheProcess) {
    SleeperCopy sleeper;
    ASSERT_TRUE(sleeper.ok());
    const auto started = startSleeper(sleeper, L"300");
    ASSERT_TRUE(waitUntil([&] { return Process::isProcessRunning(sleeper.wname()); }));
    auto adopted = Process::findProcess(sleeper.wname());
    ASSERT_NE(adopted, nullptr);
    adopted->setStopTimeouts(fastStop);

    adopted.reset();
    EXPECT_EQ(exitCodeWhenEnded(*started), 128 + SIGTERM);
    EXPECT_EQ(logLines().size(), 2u);
}

TEST_F(ProcessTest, AdoptedHandleNoticesTheEndOfItsProcessAfterThePidIsFree) {
    SleeperCopy sleeper;
    ASSERT_TRUE(sleeper.ok());
    auto started = startSleeper(sleeper, L"300");
    ASSERT_TRUE(waitUntil([&] { return Process::isProcessRunning(sleeper.wname()); }));
    const auto adopted = Process::findProcess(sleeper.wname());
    ASSERT_NE(adopted, nullptr);
    adopted->setStopTimeouts(fastStop);
    ASSERT_EQ(adopted->exitCode(), Process::stillActive);

    started.reset(); // terminated and reaped: its pid may now go to any new process
    EXPECT_EQ(adopted->exitCode(), -1);
    EXPECT_EQ(adopted->end(), std::nullopt); // not our child: how it ended cannot be read
}

TEST_F(ProcessTest, HandleClosedElsewhereOutlivesTheObject) {
    auto process = Process::create(L"/bin/sh", L"-c \"exit 0\"", {}, {}, true);
    const int handle = process->processHandle();
    ASSERT_GE(handle, 0);
    process->setProcessHandleClosureInAnotherPlace(true);
    process.reset();
    EXPECT_EQ(linkTarget("/proc/self/fd/" + std::to_string(handle)), "anon_inode:[pidfd]");
    ::close(handle);

    process = Process::create(L"/bin/sh", L"-c \"exit 0\"", {}, {}, true);
    const int closed = process->processHandle();
    process.reset();
    EXPECT_EQ(::fcntl(closed, F_GETFD), -1);
}

} // namespace
