#include "system/process_table.h"
#include "system/tests/process_test_support.h"
#include "testing/test_files.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

using testsupport::SleeperCopy;
using testsupport::waitUntil;

// A child started directly, so that its pid is known; killed and reaped at the end. It is
// started as `startedAs` (its first argument; the path by default), in the folder `cwd` when
// one is given.
class RawChild {
public:
    RawChild(const std::string& path, std::vector<std::string> args,
             std::optional<std::string> startedAs = std::nullopt, const std::string& cwd = {}) {
        args.insert(args.begin(), startedAs.value_or(path));
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        if (!cwd.empty()) {
            ::posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        }
        if (::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        ::posix_spawn_file_actions_destroy(&actions);
    }
    ~RawChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    RawChild(const RawChild&) = delete;
    RawChild& operator=(const RawChild&) = delete;

    pid_t pid() const { return pid_; }
    // Waits for the end; the pid is then no longer ours to signal.
    pid_t reap() {
        const pid_t pid = std::exchange(pid_, -1);
        return ::waitpid(pid, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

// Whether the process has the file open: it runs, and got as far as opening it.
bool holdsOpen(pid_t pid, const std::string& file) {
    std::error_code error;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        if (std::filesystem::read_symlink(fd.path(), error) == file) {
            return true;
        }
    }
    return false;
}

bool contains(const std::vector<pid_t>& pids, pid_t pid) {
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

TEST(ProcessTableTest, NamesTheExecutableByItsFullFileName) {
    EXPECT_EQ(sys::executableName(::getpid()), "system_process_tests");

    SleeperCopy sleeper;
    ASSERT_TRUE(sleeper.ok());
    ASSERT_GT(sleeper.name().size(), 15u);
    RawChild child(sleeper.path(), {"30"});
    ASSERT_GT(child.pid(), 0);
    ASSERT_TRUE(waitUntil([&] { return sys::executableName(child.pid()) == sleeper.name(); }));

    const auto found = sys::findProcessesByExecutableName(sleeper.name());
    EXPECT_EQ(found, std::vector<pid_t>{child.pid()});
    // comm keeps 15 characters; a match on it would find this prefix.
    EXPECT_TRUE(sys::findProcessesByExecutableName(sleeper.name().substr(0, 15)).empty());
    EXPECT_TRUE(sys::findProcessesByExecutableName("").empty());
}

TEST(ProcessTableTest, KeepsTheNameOfAnExecutableRemovedWhileItRuns) {
    SleeperCopy sleeper;
    ASSERT_TRUE(sleeper.ok());
    RawChild child(sleeper.path(), {"30"});
    ASSERT_GT(child.pid(), 0);
    ASSERT_TRUE(waitUntil([&] { return sys::executableName(child.pid()) == sleeper.name(); }));
    ASSERT_TRUE(QFile::remove(QString::fromStdString(sleeper.path())));

    EXPECT_EQ(sys::executableName(child.pid()), sleeper.name());
    EXPECT_TRUE(contains(sys::findProcessesByExecutableName(sleeper.name()), child.pid()));
}

TEST(ProcessTableTest, FindsByResolvedPathAndUser) {
    SleeperCopy sleeper;
    ASSERT_TRUE(sleeper.ok());
    RawChild child(sleeper.path(), {"30"});
    ASSERT_GT(child.pid(), 0);
    ASSERT_TRUE(waitUntil([&] { return sys::executableName(child.pid()) == sleeper.name(); }));
    const QString canonical = QFileInfo(QString::fromStdString(sleeper.path())).canonicalFilePath();
    EXPECT_EQ(sys::executablePath(child.pid()), canonical.toStdString());
    EXPECT_EQ(sys::effectiveUser(child.pid()), ::geteuid());

    const uid_t user = ::geteuid();
    EXPECT_TRUE(contains(sys::findProcessesByExecutablePath(sleeper.path(), user), child.pid()));
    EXPECT_FALSE(
        contains(sys::findProcessesByExecutablePath(sleeper.path(), user + 1), child.pid()));
    // A path that names no file, and a bare file name, name no program.
    EXPECT_TRUE(sys::findProcessesByExecutablePath(sleeper.path() + "-missing", user).empty());
    EXPECT_TRUE(sys::findProcessesByExecutablePath(sleeper.name(), user).empty());
    EXPECT_TRUE(sys::findProcessesByExecutablePath("", user).empty());
}

// An update renames a new build over the program file while it runs, or removes it: the kernel
// then names the running file "<path> (deleted)". The process is still the program at that
// path; the same program of another folder, whose file was replaced too, is not.
TEST(ProcessTableTest, FindsTheProgramAtItsPathAfterItsFileWasReplacedOrRemoved) {
    const uid_t user = ::geteuid();
    for (const bool replaced : {true, false}) {
        SCOPED_TRACE(replaced ? "replaced" : "removed");
        SleeperCopy own;
        ASSERT_TRUE(own.ok());
        SleeperCopy elsewhere(own.name());
        ASSERT_TRUE(elsewhere.ok());
        RawChild ownChild(own.path(), {"30"});
        RawChild otherChild(elsewhere.path(), {"30"});
        ASSERT_GT(ownChild.pid(), 0);
        ASSERT_GT(otherChild.pid(), 0);
        const auto canonical = [](const std::string& path) {
            return QFileInfo(QString::fromStdString(path)).canonicalFilePath().toStdString();
        };
        const std::string ownFile = canonical(own.path());
        const std::string otherFile = canonical(elsewhere.path());
        ASSERT_TRUE(waitUntil([&] {
            return sys::executablePath(ownChild.pid()) == ownFile &&
                   sys::executablePath(otherChild.pid()) == otherFile;
        }));
        for (const std::string& path : {own.path(), elsewhere.path()}) {
            const QString file = QString::fromStdString(path);
            if (replaced) {
                ASSERT_TRUE(QFile::copy("/bin/sleep", file + ".new"));
                ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
            } else {
                ASSERT_TRUE(QFile::remove(file));
            }
        }
        ASSERT_EQ(sys::executablePath(ownChild.pid()), ownFile + " (deleted)");

        EXPECT_EQ(sys::findProcessesByExecutablePath(own.path(), user),
                  std::vector<pid_t>{ownChild.pid()});
        EXPECT_EQ(sys::findProcessesByExecutablePath(elsewhere.path(), user),
                  std::vector<pid_t>{otherChild.pid()});
        EXPECT_TRUE(sys::findProcessesByExecutablePath(own.path(), user + 1).empty());
    }
}

// An update moves the running program aside ("<name>.old") and puts the new build in its place:
// the process is still the program at its path, as the path it was started as tells, whether
// absolute or relative to its working folder. The same program of another folder, moved aside
// too, and a program that only has the path among its arguments are not.
TEST(ProcessTableTest, FindsTheProgramStartedAsItsPathAfterItWasMovedAside) {
    const uid_t user = ::geteuid();
    for (const bool relative : {false, true}) {
        SCOPED_TRACE(relative ? "started as ./<name> in its folder" : "started as its full path");
        SleeperCopy own;
        ASSERT_TRUE(own.ok());
        SleeperCopy elsewhere(own.name());
        ASSERT_TRUE(elsewhere.ok());
        const auto canonical = [](const std::string& path) {
            return QFileInfo(QString::fromStdString(path)).canonicalFilePath().toStdString();
        };
        const std::string ownFile = canonical(own.path());
        const std::string otherFile = canonical(elsewhere.path());
        const std::string folder = QFileInfo(QString::fromStdString(ownFile)).path().toStdString();
        RawChild ownChild(own.path(), {"30"},
                          relative ? std::optional("./" + own.name()) : std::nullopt,
                          relative ? folder : std::string());
        RawChild otherChild(elsewhere.path(), {"30"});
        RawChild reader("/usr/bin/tail", {"-f", "-n", "0", own.path()});
        ASSERT_GT(ownChild.pid(), 0);
        ASSERT_GT(otherChild.pid(), 0);
        ASSERT_GT(reader.pid(), 0);
        // The reader counts only once it has the file open, and as long as it holds it. An exec
        // names the file a moment before the arguments show: the sleepers are moved aside once
        // their start has finished.
        ASSERT_TRUE(waitUntil([&] {
            return sys::executablePath(ownChild.pid()) == ownFile &&
                   sys::executablePath(otherChild.pid()) == otherFile &&
                   sys::startedAs(ownChild.pid()) && sys::startedAs(otherChild.pid()) &&
                   holdsOpen(reader.pid(), ownFile);
        }));
        for (const std::string& path : {own.path(), elsewhere.path()}) {
            ASSERT_EQ(::rename(path.c_str(), (path + ".old").c_str()), 0);
            ASSERT_TRUE(QFile::copy("/bin/sleep", QString::fromStdString(path)));
        }
        ASSERT_EQ(sys::executablePath(ownChild.pid()), ownFile + ".old");
        ASSERT_EQ(sys::startedAs(ownChild.pid()),
                  relative ? folder + "/./" + own.name() : own.path());

        EXPECT_EQ(sys::findProcessesByExecutablePath(own.path(), user),
                  std::vector<pid_t>{ownChild.pid()});
        EXPECT_EQ(sys::findProcessesByExecutablePath(elsewhere.path(), user),
                  std::vector<pid_t>{otherChild.pid()});
        EXPECT_TRUE(sys::findProcessesByExecutablePath(own.path(), user + 1).empty());
        EXPECT_TRUE(holdsOpen(reader.pid(), ownFile + ".old"));
    }
}

// A program file that is really named "<name> (deleted)" reads as the removed "<name>" would; it
// is another program, whether a file "<name>" is there or not.
TEST(ProcessTableTest, FileNamedAsARemovedOneIsAnotherProgram) {
    SleeperCopy marked("qbd-sleeper (deleted)");
    ASSERT_TRUE(marked.ok());
    RawChild child(marked.path(), {"30"});
    ASSERT_GT(child.pid(), 0);
    const std::string folder =
        QFileInfo(QString::fromStdString(marked.path())).canonicalPath().toStdString();
    ASSERT_TRUE(waitUntil(
        [&] { return sys::executablePath(child.pid()) == folder + "/qbd-sleeper (deleted)"; }));

    const std::string unmarked = folder + "/qbd-sleeper";
    const uid_t user = ::geteuid();
    EXPECT_TRUE(sys::findProcessesByExecutablePath(unmarked, user).empty());
    ASSERT_TRUE(QFile::copy("/bin/sleep", QString::fromStdString(unmarked)));
    EXPECT_TRUE(sys::findProcessesByExecutablePath(unmarked, user).empty());
    EXPECT_EQ(sys::findProcessesByExecutablePath(marked.path(), user),
              std::vector<pid_t>{child.pid()});
}

TEST(ProcessTableTest, SkipsZombiesAndGonePids) {
    SleeperCopy sleeper;
    ASSERT_TRUE(sleeper.ok());
    RawChild child(sleeper.path(), {"0"});
    ASSERT_GT(child.pid(), 0);
    // Not reaped: it stays a zombie until the end of the test.
    ASSERT_TRUE(waitUntil([&] { return sys::isZombie(child.pid()); }));
    EXPECT_FALSE(contains(sys::findProcessesByExecutableName(sleeper.name()), child.pid()));
    EXPECT_FALSE(
        contains(sys::findProcessesByExecutablePath(sleeper.path(), ::geteuid()), child.pid()));
    EXPECT_FALSE(sys::isZombie(::getpid()));

    RawChild gone("/bin/true", {});
    ASSERT_GT(gone.pid(), 0);
    const pid_t pid = gone.pid();
    ASSERT_EQ(gone.reap(), pid);
    EXPECT_EQ(sys::executableName(pid), std::nullopt);
    EXPECT_FALSE(sys::isZombie(pid));
}

// A process reaped between the opening of its /proc entry and the reading is gone: another
// thread that reads its state meanwhile gets "not a zombie", no exception. Each child is reaped
// while the reader goes round; some of the reaps fall between its open and its read.
TEST(ProcessTableTest, AProcessReapedWhileItsStateIsReadIsGoneNotAnError) {
    std::atomic<pid_t> watched{-1};
    std::atomic<int> reads{0};
    std::atomic<int> throws{0};
    std::jthread reader([&](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            const pid_t pid = watched;
            if (pid <= 0) {
                continue;
            }
            try {
                sys::isZombie(pid);
            } catch (...) {
                ++throws;
            }
            ++reads;
        }
    });
    for (int i = 0; i < 200; ++i) {
        RawChild child("/bin/true", {});
        ASSERT_GT(child.pid(), 0);
        siginfo_t info{};
        ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOWAIT), 0);
        const int before = reads;
        watched = child.pid();
        // The reader goes round on this pid before it is reaped.
        ASSERT_TRUE(waitUntil([&] { return reads > before + 1; }));
        ASSERT_EQ(child.reap(), info.si_pid);
        watched = -1;
    }
    reader.request_stop();
    reader.join();
    EXPECT_EQ(throws, 0);
}

// The name in /proc/<pid>/stat stands in parentheses and may hold ") " and a state letter itself.
TEST(ProcessTableTest, ReadsTheStateAfterTheWholeName) {
    const struct {
        const char* name;
        bool ended; // ended but not reaped: a zombie
    } cases[] = {
        {"x) Z y", false}, {"x) X y", false},  {"a) x) Z", false},
        {"x) S y", true},  {"x) R (y)", true},
    };
    for (const auto& c : cases) {
        SleeperCopy sleeper(c.name);
        ASSERT_TRUE(sleeper.ok()) << c.name;
        RawChild child(sleeper.path(), {c.ended ? "0" : "30"});
        ASSERT_GT(child.pid(), 0) << c.name;
        if (c.ended) {
            siginfo_t info{};
            ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOWAIT), 0)
                << c.name;
        }
        // The kernel's copy of the name, which the state follows; it is set a moment after the
        // start returns.
        const std::string comm = "/proc/" + std::to_string(child.pid()) + "/comm";
        ASSERT_TRUE(waitUntil([&] {
            return testing_support::readFile(comm) == std::string(c.name) + "\n";
        })) << c.name;
        EXPECT_EQ(sys::isZombie(child.pid()), c.ended) << c.name;
        EXPECT_EQ(contains(sys::findProcessesByExecutableName(sleeper.name()), child.pid()),
                  !c.ended)
            << c.name;
    }
}

} // namespace
