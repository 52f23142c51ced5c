#include "controller/Handler.h"
#include "controller/proxy_process_control.h"
#include "identity/frontegg_environment_testing.h"
#include "system/process_table.h"
#include "system/program_file_writers.h"
#include "system/tests/held_writer_scans.h"
#include "system/tests/process_test_support.h"
#include "system/tests/stepped_install.h"
#include "system/u_Process.h"
#include "system/unique_fd.h"
#include "webclient/tests/collecting_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <optional>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::waitUntil;

// Process control whose looks wait for the writer scan they ask for, however busy the machine:
// what a look tells then does not hang on whether the scan ends within the tray's short wait.
std::unique_ptr<ProcessControl> scannedProcessControl(ProgramFileWatch::Clock clock = {}) {
    return systemProcessControl(ProgramFileWatch(std::move(clock), {}, 1min));
}

// What a start of the file says of it, or nothing where it started (that proxy is then killed).
std::optional<ProgramFileState> startRefusal(ProcessControl& control, const QString& path) {
    try {
        const auto started = control.findOrCreateProcess(path.toStdWString());
        ::kill(started->pid(), SIGKILL);
        EXPECT_TRUE(waitUntil([&] { return !started->isRunning(); }));
        return std::nullopt;
    } catch (const ProxyStartError& e) {
        EXPECT_EQ(e.what(), "Cannot start \"" + path.toStdString() + "\": " + e.cause().why);
        return e.cause();
    }
}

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
    std::unique_ptr<ProcessControl> control = scannedProcessControl();
};

TEST_F(ProxyProcessControlTest, AdoptsTheProxyOfTheProgramFolder) {
    const auto running = start(own.wpath(), {});
    ASSERT_TRUE(waitUntil([&] { return ownRunning().size() == 1; }));

    const auto adopted = control->findProcess(own.wpath());
    ASSERT_NE(adopted, nullptr);
    EXPECT_TRUE(control->programFile(own.wpath()).startable());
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

// Writes the bytes as an executable file.
bool writeProgram(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
           file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A copy of cat whose program loader is named `loader`, a name no longer than its own.
bool writeProgramWithLoader(const QString& path, const std::string& loader) {
    QFile cat("/bin/cat");
    if (!cat.open(QIODevice::ReadOnly)) {
        return false;
    }
    QByteArray bytes = cat.readAll();
    Elf64_Ehdr header{};
    if (static_cast<std::size_t>(bytes.size()) < sizeof header) {
        return false;
    }
    std::memcpy(&header, bytes.constData(), sizeof header);
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr entry{};
        std::memcpy(&entry, bytes.constData() + header.e_phoff + i * sizeof entry, sizeof entry);
        if (entry.p_type == PT_INTERP && loader.size() < entry.p_filesz) {
            std::memset(bytes.data() + entry.p_offset, 0, entry.p_filesz);
            std::memcpy(bytes.data() + entry.p_offset, loader.data(), loader.size());
            return writeProgram(path, bytes);
        }
    }
    return false;
}

QString folderOf(const QString& path) {
    return QFileInfo(path).path();
}

QByteArray build() {
    QFile cat("/bin/cat");
    return cat.open(QIODevice::ReadOnly) ? cat.readAll() : QByteArray();
}

// A copy still going on: another process holds the file open for writing until its input ends.
class CopyInProgress {
public:
    explicit CopyInProgress(const QString& path) {
        struct stat file {};
        if (::stat(path.toStdString().c_str(), &file) != 0) {
            return;
        }
        writer_ = Process::create(L"/bin/dd", L"conv=notrunc status=none of=" + path.toStdWString(),
                                  {}, L"copy", true);
        writer_->setStopTimeouts(fastStop);
        seen_ = waitUntil([&] { return processWritingTo(file.st_dev, file.st_ino).has_value(); });
    }

    // Whether it holds the file open for writing.
    bool holds() const { return seen_; }
    pid_t pid() const { return writer_ ? writer_->pid() : 0; }
    bool end() {
        writer_->endInput();
        return waitUntil([&] { return !writer_->isRunning(); });
    }

private:
    std::unique_ptr<Process> writer_;
    bool seen_ = false;
};

// A file system mounted without execution over a folder, seen by this thread only (and what it
// starts): the thread gets a mount namespace of its own, given up again at the end. Needs the
// right to mount.
class NoExecutionMount {
public:
    explicit NoExecutionMount(const QString& folder) : folder_(folder.toStdString()) {
        sys::UniqueFd own(::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC));
        if (!own || ::unshare(CLONE_NEWNS) != 0) {
            return;
        }
        previous_ = std::move(own);
        mounted_ = ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOEXEC | MS_NOSUID | MS_NODEV,
                           "size=16m") == 0;
    }
    ~NoExecutionMount() {
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
        if (previous_) {
            EXPECT_EQ(::setns(previous_.get(), CLONE_NEWNS), 0) << std::strerror(errno);
        }
    }
    NoExecutionMount(const NoExecutionMount&) = delete;
    NoExecutionMount& operator=(const NoExecutionMount&) = delete;

    bool mounted() const { return mounted_; }

private:
    std::string folder_;
    sys::UniqueFd previous_;
    bool mounted_ = false;
};

// A program file that an update may leave, and what looking at it tells.
struct ProgramFileCase {
    const char* name;
    // Puts it at the path, in a folder that is there; false when it cannot.
    std::function<bool(const QString& path)> make;
    // Why it cannot be started, with '<folder>' for its folder; empty: nothing seen. A start
    // says this too, after 'Cannot start "<path>": '.
    std::string why;
    // For a file in which nothing is seen: what a start says.
    std::string started = {};
    bool needsMount = false; // needs its folder on a file system mounted without execution
    // A look while no file was there came before it was put there.
    bool lookedAtWhileMissing = false;
    // A copy holds it open for writing while it is looked at; '<copy>' stands for the copy's pid.
    bool heldOpenForWriting = false;
    // For a file still being copied in: ends the copy; the proxy is replaced at the check given.
    std::function<bool(const QString& path)> endCopy = {};
    int replacedAtCheck = 0;
    // What a look tells first where one before saw another file, when not `why`: a file without
    // its execute permission is a copy going on until two looks have seen it settled.
    std::string toldFirst = {};
};

std::string withFolder(std::string text, const QString& path, pid_t copy = 0) {
    for (const auto& [mark, value] :
         {std::pair<std::string, std::string>{"<folder>", folderOf(path).toStdString()},
          {"<copy>", std::to_string(copy)}}) {
        if (const auto at = text.find(mark); at != std::string::npos) {
            text.replace(at, mark.size(), value);
        }
    }
    return text;
}

const std::vector<ProgramFileCase>& programFileCases() {
    static const std::vector<ProgramFileCase> cases = {
        {"a build that starts", [](const QString& path) { return QFile::copy("/bin/cat", path); },
         "", ""},
        {"missing", [](const QString&) { return true; }, "the program file is missing", ""},
        {"a path through a plain file",
         [](const QString& path) {
             const QString folder = folderOf(path);
             QFile plain(folder);
             return QDir(folder).removeRecursively() && plain.open(QIODevice::WriteOnly);
         },
         "the program file is missing: \"<folder>\" on its path is a file, not a folder", ""},
        {"a folder", [](const QString& path) { return QDir().mkdir(path); },
         "the program file is a folder", ""},
        {"not executable",
         [](const QString& path) {
             return QFile::copy("/bin/cat", path) &&
                    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
         },
         "the program file is not executable for this user",
         "",
         false,
         false,
         false,
         {},
         0,
         "the program file is still being copied in (it is not executable yet, and it has changed "
         "since the last look)"},
        {"on a file system mounted without execution",
         [](const QString& path) { return QFile::copy("/bin/cat", path); },
         "the program file lies on a file system mounted without execution (noexec)", "", true},
        {"a script whose interpreter is missing",
         [](const QString& path) {
             return writeProgram(path, "#!/nonexistent/interpreter -x\necho\n");
         },
         "the #! interpreter \"/nonexistent/interpreter\" of the program file is missing", ""},
        {"a program whose loader is missing",
         [](const QString& path) { return writeProgramWithLoader(path, "/nonexistent/ld.so"); },
         "the program loader \"/nonexistent/ld.so\" of the program file is missing", ""},
        {"a script whose interpreter's loader is missing",
         [](const QString& path) {
             const QString interpreter = folderOf(path) + "/python3";
             return writeProgramWithLoader(interpreter, "/nonexistent/ld.so") &&
                    writeProgram(path, "#! " + interpreter.toUtf8() + "\n");
         },
         "the program loader \"/nonexistent/ld.so\" of the #! interpreter \"<folder>/python3\" "
         "of the program file is missing",
         ""},
        {"a script saved with Windows line ends",
         [](const QString& path) { return writeProgram(path, "#!/bin/sh\r\necho\r\n"); },
         "the program file has a #! line that ends in a carriage return (saved with Windows line "
         "ends)",
         ""},
        // What a copy leaves while it goes on; the proxy is replaced at the first check that
        // finds the file whole and as the last look found it.
        {.name = "held open for writing by a copy",
         .make = [](const QString& path) { return QFile::copy("/bin/cat", path); },
         .why = "the program file is still being copied in (process <copy> holds it open for "
                "writing)",
         .heldOpenForWriting = true,
         .endCopy = [](const QString&) { return true; },
         .replacedAtCheck = 1},
        {.name = "empty",
         .make = [](const QString& path) { return writeProgram(path, {}); },
         .why = "the program file is still being copied in (it is empty)",
         .endCopy =
             [](const QString& path) {
                 const QString next = path + ".new";
                 return QFile::copy("/bin/cat", next) &&
                        ::rename(next.toStdString().c_str(), path.toStdString().c_str()) == 0;
             },
         .replacedAtCheck = 2},
        {.name = "cut short",
         .make = [](const QString& path) { return writeProgram(path, build().left(40000)); },
         .why = "the program file is still being copied in (it ends before the end that its "
                "headers give)",
         .endCopy =
             [](const QString& path) {
                 QFile file(path);
                 return file.open(QIODevice::Append) && file.write(build().mid(40000)) > 0;
             },
         .replacedAtCheck = 2},
        {.name = "there since the last look, while a restart was due",
         .make = [](const QString& path) { return QFile::copy("/bin/cat", path); },
         .why = "the program file is still being copied in (it has changed since the last look)",
         .lookedAtWhileMissing = true,
         .endCopy = [](const QString&) { return true; },
         .replacedAtCheck = 1},
        {"a script whose #! line names no interpreter",
         [](const QString& path) { return writeProgram(path, "#!  \necho\n"); },
         "the program file has a #! line that names no interpreter", ""},
        // The system may start other formats by other means: nothing is told before the start.
        {"a file of no format known here",
         [](const QString& path) { return writeProgram(path, QByteArray(64, '\x7f')); }, "",
         "Exec format error"},
    };
    return cases;
}

// Each file is told by its cause, by the check and by a start, never as missing when it is there.
TEST_F(ProxyProcessControlTest, TellsWhetherTheProgramFileCanBeStartedAndWhyAStartFailed) {
    for (const ProgramFileCase& c : programFileCases()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString folder = dir.filePath("program");
        ASSERT_TRUE(QDir().mkdir(folder));
        std::optional<NoExecutionMount> mount;
        if (c.needsMount) {
            mount.emplace(folder);
            if (!mount->mounted()) {
                std::cout << "[  NOTE    ] no right to mount: not tried " << c.name << "\n";
                continue;
            }
        }
        const QString path = folder + "/" + QString::fromStdWString(std::wstring(Handler::exeName));
        if (c.lookedAtWhileMissing) {
            EXPECT_EQ(control->programFile(path.toStdWString()).fault, ProgramFault::missing);
        }
        ASSERT_TRUE(c.make(path));
        std::optional<CopyInProgress> copy;
        if (c.heldOpenForWriting) {
            ASSERT_TRUE(copy.emplace(path).holds());
        }
        const std::string why = withFolder(c.why, path, copy ? copy->pid() : 0);

        ProgramFileState state = control->programFile(path.toStdWString());
        if (copy) {
            // Writers are looked for aside: a look after the scan that an earlier one asked for
            // tells the writer.
            EXPECT_TRUE(waitUntil([&] {
                state = control->programFile(path.toStdWString());
                return state.why == why;
            }));
        }
        EXPECT_EQ(state.why, why);
        EXPECT_EQ(state.startable(), why.empty());
        if (c.started.empty() && why.empty()) {
            continue;
        }
        // Unchanged since that look, it starts.
        if (c.lookedAtWhileMissing) {
            const auto started = control->findOrCreateProcess(path.toStdWString());
            ASSERT_NE(started, nullptr);
            ::kill(started->pid(), SIGTERM);
            EXPECT_TRUE(waitUntil([&] { return !started->isRunning(); }));
            continue;
        }
        try {
            control->findOrCreateProcess(path.toStdWString());
            ADD_FAILURE() << "started";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), "Cannot start \"" + path.toStdString() +
                                    "\": " + (why.empty() ? c.started : why));
        }
    }
}

// A copy that stopped: a file that is empty or cut short, that no process writes and that has not
// changed for a minute, is refused at a start as left incomplete; short of the minute, as a copy
// still going on. The watch's clock is moved, not waited for.
TEST_F(ProxyProcessControlTest, AStartOfAFileLeftIncompleteIsRefusedAsSuch) {
    const struct {
        const char* name;
        QByteArray bytes;
        std::string sign;
    } cases[] = {
        {"empty", {}, "it is empty"},
        {"cut short", build().left(40000), "it ends before the end that its headers give"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QString::fromStdWString(std::wstring(Handler::exeName)));
        ASSERT_TRUE(writeProgram(path, c.bytes));
        const std::wstring file = path.toStdWString();
        auto now = std::chrono::steady_clock::time_point{} + 1h;
        const auto controlled = scannedProcessControl([&] { return now; });
        const auto startRefused = [&] { return startRefusal(*controlled, path); };

        const std::string copying = "the program file is still being copied in (" + c.sign + ")";
        EXPECT_EQ(controlled->programFile(file).why, copying);
        now += ProgramFileWatch::abandonedAfter - 1s;
        std::optional<ProgramFileState> refused = startRefused();
        ASSERT_TRUE(refused.has_value()) << "started";
        EXPECT_EQ(refused->why, copying);

        now += 1s;
        // Taken as left so once a scan since the first look has found no writer.
        ASSERT_TRUE(waitUntil(
            [&] { return controlled->programFile(file).fault == ProgramFault::leftIncomplete; }));
        refused = startRefused();
        ASSERT_TRUE(refused.has_value()) << "started";
        EXPECT_EQ(refused->fault, ProgramFault::leftIncomplete);
        EXPECT_EQ(refused->why, "the program file is incomplete and no copy goes on (" + c.sign +
                                    "; it has not changed for a minute)");
        EXPECT_TRUE(sys::findProcessesByExecutablePath(path.toStdString(), ::geteuid()).empty());
    }
}

// The tray's own process control, where a scan for a writer takes longer than a look waits (many
// processes holding many files open for writing): a start refused for a file that nobody writes
// and that is not executable is a copy going on until a scan of the file has ended, then not
// executable at every start, never the one and the other by turns.
TEST_F(ProxyProcessControlTest, ARefusedStartIsToldAlikeWhereTheScanIsSlowerThanTheTraysWait) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QString::fromStdWString(std::wstring(Handler::exeName)));
    ASSERT_TRUE(QFile::copy("/bin/cat", path) &&
                QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    const std::wstring file = path.toStdWString();
    // Held far longer than a look waits; the guard ends a hang only.
    testsupport::HeldWriterScans scans(2s);
    if (!scans.ready()) {
        if (scans.lacksTheRight()) {
            GTEST_SKIP() << "no right to mount, which holding the scans needs (" << scans.failure()
                         << "): ARefusedStartIsToldAsTheControlsOwnLooksTellIt catches the same "
                            "fault without it";
        }
        FAIL() << "the scans cannot be held here: " << scans.failure();
    }
    const std::unique_ptr<ProcessControl> tray = systemProcessControl();
    // Its scan thread ends once its scan goes on.
    const struct LetGo {
        testsupport::HeldWriterScans& scans;
        ~LetGo() { scans.hold(false); }
    } letGo{scans};
    const auto refusal = [&] { return startRefusal(*tray, path); };

    std::optional<ProgramFileState> refused = refusal();
    ASSERT_TRUE(refused.has_value()) << "started";
    EXPECT_EQ(refused->why, "the program file is still being copied in (it is not executable yet, "
                            "and no search for a process writing to it has ended since it "
                            "appeared or changed)");

    scans.hold(false);
    ASSERT_TRUE(
        waitUntil([&] { return tray->programFile(file).fault == ProgramFault::notExecutable; }));
    scans.hold(true);
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        refused = refusal();
        ASSERT_TRUE(refused.has_value()) << "started";
        EXPECT_EQ(refused->fault, ProgramFault::notExecutable);
        EXPECT_EQ(refused->why, "the program file is not executable for this user");
    }
}

// A start that the system refuses is told as the looks of the control's own watch tell it, not
// as those of a new watch: here the control's scans see no writer (as a process of another user
// is not seen), while a new watch's scan would find the copy that holds the file, or would not
// end within its wait. Needs no right to mount.
TEST_F(ProxyProcessControlTest, ARefusedStartIsToldAsTheControlsOwnLooksTellIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QString::fromStdWString(std::wstring(Handler::exeName)));
    ASSERT_TRUE(QFile::copy("/bin/cat", path) &&
                QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    CopyInProgress copy(path);
    ASSERT_TRUE(copy.holds());
    const WriterScan seesNone = [](const WrittenFile&, std::stop_token) {
        return std::optional<pid_t>();
    };
    const auto controlled = systemProcessControl(ProgramFileWatch({}, seesNone, 1min));
    ASSERT_EQ(controlled->programFile(path.toStdWString()).fault, ProgramFault::notExecutable);

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        const std::optional<ProgramFileState> refused = startRefusal(*controlled, path);
        ASSERT_TRUE(refused.has_value()) << "started";
        EXPECT_EQ(refused->why, "the program file is not executable for this user");
    }
}

class KeptProxyPresenter : public HandlerPresenter {
public:
    explicit KeptProxyPresenter(std::vector<QString>& balloons,
                                std::vector<QString>* boxes = nullptr)
        : balloons_(balloons), boxes_(boxes) {}
    std::function<void()> showMessageBox(const QString& text, const QString&,
                                         std::function<void()>) override {
        if (boxes_ != nullptr) {
            boxes_->push_back(text);
        }
        return [] {};
    }
    std::function<void()> showSignInAddress(const QString&, const QString&, const QString&,
                                            std::function<void()>) override {
        return [] {};
    }
    void showBalloon(const QString& text) override { balloons_.push_back(text); }

private:
    std::vector<QString>& balloons_;
    std::vector<QString>* boxes_;
};

bool runs(pid_t pid) {
    return ::kill(pid, 0) == 0 && !sys::isZombie(pid);
}

// The controller started the proxy; an update moves its file aside and leaves one of the files
// above in its place. A restart of the controller's own keeps the running proxy when looking at
// the file shows that it cannot be started, and says why; otherwise the proxy is replaced, or,
// should the start fail all the same, the log says why.
TEST_F(ProxyProcessControlTest, ARestartKeepsTheRunningProxyWhenItsNewFileCannotStart) {
    for (const ProgramFileCase& c : programFileCases()) {
        SCOPED_TRACE(c.name);
        frontegg::resetCurrentEnvironmentForTesting();
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString folder = dir.filePath("program");
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString path = folder + "/" + QString::fromStdWString(std::wstring(Handler::exeName));
        ASSERT_TRUE(QFile::copy("/bin/cat", path));
        std::vector<QString> balloons;
        HandlerServices services;
        services.presenter = std::make_unique<KeptProxyPresenter>(balloons);
        services.scheduleOnce = [](std::chrono::milliseconds, std::function<void()>) {};
        services.configPath = dir.filePath("settings.ini");
        services.programFolder = folder;
        services.processes = scannedProcessControl();
        ProcessControl& processes = *services.processes; // the handler's
        std::optional<Handler> handler(std::in_place, std::make_shared<QSystemTrayIcon>(),
                                       std::move(services));
        handler->restartProcess();
        const std::vector<pid_t> started =
            sys::findProcessesByExecutablePath(path.toStdString(), ::geteuid());
        ASSERT_EQ(started.size(), 1u);
        const pid_t old = started.front();

        // The update, as README tells it: the running file first moves aside.
        ASSERT_EQ(::rename(path.toStdString().c_str(), (path + ".old").toStdString().c_str()), 0);
        if (c.lookedAtWhileMissing) {
            handler->restartProcess();
            ASSERT_TRUE(handler->isWaitingForTheProgramFile());
        }
        std::optional<NoExecutionMount> mount;
        if (c.needsMount) {
            mount.emplace(folder);
            if (!mount->mounted()) {
                std::cout << "[  NOTE    ] no right to mount: not tried " << c.name << "\n";
                ::kill(old, SIGTERM);
                ASSERT_TRUE(waitUntil([&] { return !runs(old); }));
                continue;
            }
        }
        ASSERT_TRUE(c.make(path));
        std::optional<CopyInProgress> copy;
        if (c.heldOpenForWriting) {
            ASSERT_TRUE(copy.emplace(path).holds());
        }
        const std::string why = withFolder(c.why, path, copy ? copy->pid() : 0);
        if (copy) {
            // Writers are looked for aside: the restart's look tells one that an earlier scan
            // found.
            ASSERT_TRUE(
                waitUntil([&] { return processes.programFile(path.toStdWString()).why == why; }));
        }
        webtest::CollectingLog log(true);
        balloons.clear();
        handler->restartProcess();
        if (!c.toldFirst.empty()) {
            ASSERT_EQ(balloons.size(), 1u);
            EXPECT_TRUE(balloons.front().contains(QString::fromStdString(c.toldFirst)))
                << balloons.front().toStdString();
            balloons.clear();
            handler->checkProcess();
        }

        std::vector<pid_t> running = {old};
        if (!why.empty()) {
            EXPECT_TRUE(runs(old));
            EXPECT_TRUE(handler->isWaitingForTheProgramFile());
            EXPECT_EQ(handler->status(), ProxyStatus::running);
            ASSERT_EQ(balloons.size(), 1u);
            EXPECT_TRUE(balloons.front().contains(QString::fromStdString(why)))
                << balloons.front().toStdString();
            if (c.endCopy) {
                ASSERT_TRUE(c.endCopy(path));
                if (copy) {
                    ASSERT_TRUE(copy->end());
                }
                for (int check = 1; check < c.replacedAtCheck; ++check) {
                    handler->checkProcess();
                    EXPECT_TRUE(runs(old)) << "check " << check;
                }
                handler->checkProcess();
                EXPECT_FALSE(runs(old));
                EXPECT_FALSE(handler->isWaitingForTheProgramFile());
                EXPECT_EQ(handler->status(), ProxyStatus::running);
                running = sys::findProcessesByExecutablePath(path.toStdString(), ::geteuid());
                EXPECT_EQ(running.size(), 1u); // the new build
            }
        } else {
            EXPECT_FALSE(runs(old));
            EXPECT_FALSE(handler->isWaitingForTheProgramFile());
            if (c.started.empty()) {
                running = sys::findProcessesByExecutablePath(path.toStdString(), ::geteuid());
                EXPECT_EQ(running.size(), 1u); // the new build
                EXPECT_EQ(handler->status(), ProxyStatus::running);
            } else {
                EXPECT_EQ(handler->status(), ProxyStatus::down);
                const auto errors = log.at(spdlog::level::err);
                EXPECT_EQ(errors, std::vector<std::string>{
                                      "Exception occurred while starting process: Cannot start \"" +
                                      path.toStdString() + "\": " + c.started});
            }
        }
        // Ended from outside, so that the handler's end does not wait for it.
        for (const pid_t pid : running) {
            ::kill(pid, SIGTERM);
            EXPECT_TRUE(waitUntil([&] { return !runs(pid); }));
        }
        handler.reset();
    }
    frontegg::resetCurrentEnvironmentForTesting();
}

// The new build is whole when the restart looks at it, but a copy opens it for writing while the
// running proxy stops: the start fails, with no box and no try counted, and the first check after
// the copy has ended starts the new build.
TEST_F(ProxyProcessControlTest, AStartThatFindsTheNewBuildBusyIsTriedAgainOnceTheCopyHasEnded) {
    frontegg::resetCurrentEnvironmentForTesting();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("program");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString path = folder + "/" + QString::fromStdWString(std::wstring(Handler::exeName));
    const QString holderFile = folder + "/holder";
    const QString readyFile = folder + "/ready";
    // The running proxy, once told to end, leaves a process holding its program file open for
    // writing, and says which. It says when it is ready, having read itself.
    ASSERT_TRUE(writeProgram(path, "#!/bin/sh\n"
                                   "sleep 100000 & waiter=$!\n"
                                   "trap 'kill $waiter; exec 3>>\"$0\"; sleep 100000 & "
                                   "echo $! >\"$0.tmp\"; mv \"$0.tmp\" " +
                                       holderFile.toUtf8() +
                                       "; exit 0' TERM\n"
                                       ": >" +
                                       readyFile.toUtf8() + "\nwait\n"));
    // Whatever happens, the process holding the file goes, after the handler.
    struct HolderEnd {
        QString file;
        ~HolderEnd() {
            QFile text(file);
            if (const int pid =
                    text.open(QIODevice::ReadOnly) ? text.readAll().trimmed().toInt() : 0;
                pid > 0) {
                ::kill(pid, SIGKILL);
            }
        }
    } holderEnd{holderFile};
    std::vector<QString> balloons;
    std::vector<QString> boxes;
    auto trayIcon = std::make_shared<QSystemTrayIcon>();
    HandlerServices services;
    services.presenter = std::make_unique<KeptProxyPresenter>(balloons, &boxes);
    services.scheduleOnce = [](std::chrono::milliseconds, std::function<void()>) {};
    services.configPath = dir.filePath("settings.ini");
    services.programFolder = folder;
    std::optional<Handler> handler(std::in_place, trayIcon, std::move(services));
    handler->restartProcess();
    ASSERT_EQ(handler->status(), ProxyStatus::running);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(readyFile); }));

    ASSERT_EQ(::rename(path.toStdString().c_str(), (path + ".old").toStdString().c_str()), 0);
    ASSERT_TRUE(QFile::copy("/bin/cat", path));
    handler->restartProcess();
    ASSERT_TRUE(QFileInfo::exists(holderFile));
    QFile holderText(holderFile);
    ASSERT_TRUE(holderText.open(QIODevice::ReadOnly));
    const pid_t holder = holderText.readAll().trimmed().toInt();
    ASSERT_GT(holder, 0);
    const auto endHolder = [&] {
        // Not SIGTERM: the holder may still be the shell's fork, before its exec, which loses a
        // SIGTERM to the trap that it inherited and is about to drop.
        ::kill(holder, SIGKILL);
        return waitUntil([&] { return !runs(holder); });
    };
    ASSERT_TRUE(runs(holder));
    const auto newBuilds = [&] {
        return sys::findProcessesByExecutablePath(path.toStdString(), ::geteuid());
    };

    EXPECT_EQ(handler->status(), ProxyStatus::down);
    EXPECT_TRUE(newBuilds().empty());
    EXPECT_EQ(boxes, std::vector<QString>());
    EXPECT_EQ(handler->tryCount(), 0u);
    // Seen by a scan or refused by the system, as the scan and the start meet.
    const QString seen = "The proxy cannot be started while the program file is still being "
                         "copied in (process " +
                         QString::number(holder) +
                         " holds it open for writing): wait until the copy ends";
    const QString refused = "The proxy cannot be started while the program file is still being "
                            "copied in (a process holds it open for writing: Text file busy): "
                            "wait until the copy ends";
    EXPECT_TRUE(trayIcon->toolTip().contains(seen) || trayIcon->toolTip().contains(refused))
        << trayIcon->toolTip().toStdString();
    // Not while the copy goes on.
    handler->checkProcess();
    EXPECT_TRUE(newBuilds().empty());

    ASSERT_TRUE(endHolder());
    handler->checkProcess();
    const std::vector<pid_t> started = newBuilds();
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(handler->status(), ProxyStatus::running);
    EXPECT_EQ(boxes, std::vector<QString>());
    EXPECT_EQ(handler->tryCount(), 0u);
    EXPECT_FALSE(trayIcon->toolTip().contains("copied in")) << trayIcon->toolTip().toStdString();
    for (const pid_t pid : started) {
        ::kill(pid, SIGTERM);
        EXPECT_TRUE(waitUntil([&] { return !runs(pid); }));
    }
    handler.reset();
    frontegg::resetCurrentEnvironmentForTesting();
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
        // Its exec names the program file a moment before the arguments that it was started with
        // show, and those are what tell a proxy moved aside: an update moves aside one that has
        // started, not one still starting.
        ASSERT_TRUE(waitUntil([&] {
            const auto found = fromFolder();
            return found.size() == 1 && sys::startedAs(found.front()) == folder.path();
        }));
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
        EXPECT_EQ(control->programFile(folder.wpath()).fault,
                  update == Update::removed ? ProgramFault::missing : ProgramFault::none);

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

// The tray's handler over the system's processes, for a program folder of its own; its delayed
// calls are kept until the test makes them come due.
class HandlerOverTheSystem {
public:
    // `processes`: the system's, with the tray's watch, unless given.
    explicit HandlerOverTheSystem(const QString& folder,
                                  std::unique_ptr<ProcessControl> processes = nullptr) {
        HandlerServices services;
        services.processes = std::move(processes);
        services.presenter = std::make_unique<KeptProxyPresenter>(balloons, &boxes);
        services.scheduleOnce = [this](std::chrono::milliseconds, std::function<void()> call) {
            scheduled.push_back(std::move(call));
        };
        services.configPath = settings_.filePath("settings.ini");
        services.programFolder = folder;
        handler_.emplace(trayIcon_, std::move(services));
    }
    ~HandlerOverTheSystem() {
        handler_.reset();
        frontegg::resetCurrentEnvironmentForTesting();
    }
    HandlerOverTheSystem(const HandlerOverTheSystem&) = delete;
    HandlerOverTheSystem& operator=(const HandlerOverTheSystem&) = delete;

    Handler* operator->() { return &*handler_; }
    QString toolTip() const { return trayIcon_->toolTip(); }
    void trigger(const QString& item) {
        for (QAction* action : handler_->menu().actions()) {
            if (action->text() == item) {
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no menu item " << item.toStdString();
    }
    // The delayed calls asked for so far come due.
    void fireScheduled() {
        for (auto& call : std::exchange(scheduled, {})) {
            call();
        }
    }

    std::vector<QString> balloons;
    std::vector<QString> boxes;
    std::vector<std::function<void()>> scheduled;

private:
    QTemporaryDir settings_;
    std::shared_ptr<QSystemTrayIcon> trayIcon_ = std::make_shared<QSystemTrayIcon>();
    std::optional<Handler> handler_;
};

// Ends the processes that run the file, and waits for their end.
void endAll(const std::string& file) {
    for (const pid_t pid : sys::findProcessesByExecutablePath(file, ::geteuid())) {
        ::kill(pid, SIGKILL);
        EXPECT_TRUE(waitUntil([&] { return !runs(pid); }));
    }
}

const QString runFailedBox = "Unable to run QuickBooks Remote Proxy.";

// An update made as README's steps make it: the running proxy moved aside, the copy, then Stop
// and Start: the Start starts the new build at once. Where a restart was due after the move, it
// looked at the file while it was missing; the Stop forgets that look, so that the Start does not
// take the file as changed since.
TEST_F(ProxyProcessControlTest, StopCopyAndStartRunTheNewBuildAtOnce) {
    for (const bool restartDue : {false, true}) {
        SCOPED_TRACE(restartDue ? "a restart due after the move" : "no restart due");
        StandInFolder folder;
        ASSERT_TRUE(folder.ok());
        const QString path = QString::fromStdString(folder.path());
        HandlerOverTheSystem handler(folderOf(path));
        handler->restartProcess();
        ASSERT_EQ(handler->status(), ProxyStatus::running);

        ASSERT_EQ(::rename(folder.path().c_str(), (folder.path() + ".old").c_str()), 0);
        if (restartDue) {
            handler->restartProcess();
            ASSERT_TRUE(handler->isWaitingForTheProgramFile());
        }
        ASSERT_TRUE(QFile::copy("/bin/cat", path));
        handler.trigger("Stop remote proxy");
        ASSERT_EQ(handler->status(), ProxyStatus::stopped);
        handler.trigger("Start remote proxy");

        EXPECT_EQ(handler->status(), ProxyStatus::running);
        EXPECT_EQ(sys::findProcessesByExecutablePath(folder.path(), ::geteuid()).size(), 1u);
        EXPECT_EQ(handler.boxes, std::vector<QString>());
        EXPECT_FALSE(handler.toolTip().contains("program file")) << handler.toolTip().toStdString();
        endAll(folder.path());
    }
}

// "Cancel the start after the copy", then Start: the file is judged as it is then. A copy that
// has ended since the checks looked at it starts at once; one still going on (install's, without
// the execute permission, held open for writing) is told as such, with no box and no try, and
// starts at the first check that finds it whole and as the check before found it.
TEST_F(ProxyProcessControlTest, AStartAfterCancellingTheStartAfterTheCopyJudgesTheFileAsItIsThen) {
    const QByteArray whole = build();
    ASSERT_GT(whole.size(), 40000);
    for (const bool copyEnded : {true, false}) {
        SCOPED_TRACE(copyEnded ? "the copy has ended" : "the copy goes on");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QString::fromStdWString(std::wstring(Handler::exeName)));
        const std::string file = path.toStdString();
        std::optional<CopyInProgress> copy;
        if (copyEnded) {
            // cp has written part of the new build.
            ASSERT_TRUE(writeProgram(path, whole.left(40000)));
        } else {
            ASSERT_TRUE(writeProgram(path, whole) &&
                        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
            ASSERT_TRUE(copy.emplace(path).holds());
        }
        HandlerOverTheSystem handler(folderOf(path));
        handler.trigger("Start remote proxy");
        ASSERT_TRUE(handler->isStartAfterACopyWaiting());
        handler->checkProcess();
        ASSERT_TRUE(handler->isStartAfterACopyWaiting());
        emit handler->menu().aboutToShow();
        handler.trigger("Cancel the start after the copy");
        ASSERT_EQ(handler->status(), ProxyStatus::stopped);

        if (copyEnded) {
            QFile rest(path);
            ASSERT_TRUE(rest.open(QIODevice::Append));
            ASSERT_EQ(rest.write(whole.mid(40000)), whole.size() - 40000);
        }
        handler.trigger("Start remote proxy");
        if (!copyEnded) {
            EXPECT_EQ(handler->status(), ProxyStatus::down);
            EXPECT_TRUE(handler->isStartAfterACopyWaiting());
            EXPECT_TRUE(handler.toolTip().contains("still being copied in ("))
                << handler.toolTip().toStdString();
            EXPECT_TRUE(sys::findProcessesByExecutablePath(file, ::geteuid()).empty());

            // install's end: the file let go, then made executable.
            ASSERT_TRUE(copy->end());
            ASSERT_EQ(::chmod(file.c_str(), 0700), 0);
            handler->checkProcess();
            EXPECT_TRUE(handler->isStartAfterACopyWaiting()); // changed since the check before
            EXPECT_TRUE(sys::findProcessesByExecutablePath(file, ::geteuid()).empty());
            handler->checkProcess();
        }
        EXPECT_EQ(handler->status(), ProxyStatus::running);
        EXPECT_EQ(sys::findProcessesByExecutablePath(file, ::geteuid()).size(), 1u);
        EXPECT_EQ(handler.boxes, std::vector<QString>());
        EXPECT_EQ(handler->tryCount(), 0u);
        EXPECT_FALSE(handler.toolTip().contains("program file")) << handler.toolTip().toStdString();
        endAll(file);
    }
}

// A Stop, or a Cancel of the start after the copy, forgets the last look but not since when an
// incomplete file has stayed as it is: a Start after them on a file left incomplete is told so at
// once, with the way out, where the checks before began its minute; one that changed since is a
// copy going on, whose minute starts again. The watch's clock is moved, not waited for.
TEST_F(ProxyProcessControlTest, AStartAfterStopOrCancelOnAFileLeftIncompleteIsToldSoAtOnce) {
    const QByteArray whole = build();
    ASSERT_GT(whole.size(), 40001);
    const struct {
        const char* name;
        bool proxyKept; // a proxy runs, kept for the file; else a Start waits for the copy
        bool changedAfterTheStop;
    } cases[] = {
        {"Stop of a proxy kept for the file", true, false},
        {"Cancel of a Start made on the file", false, false},
        {"Stop, then a change to the file", true, true},
    };
    const std::string left = "the program file is incomplete and no copy goes on (it ends before "
                             "the end that its headers give; it has not changed for a minute)";
    const std::string copying =
        "the program file is still being copied in (it ends before the end that its headers give)";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QString::fromStdWString(std::wstring(Handler::exeName)));
        const std::string file = path.toStdString();
        auto now = std::chrono::steady_clock::time_point{} + 1h;
        HandlerOverTheSystem handler(folderOf(path), scannedProcessControl([&] { return now; }));
        if (c.proxyKept) {
            ASSERT_TRUE(writeProgram(path, whole));
            handler->restartProcess();
            ASSERT_EQ(handler->status(), ProxyStatus::running);
            ASSERT_EQ(::rename(file.c_str(), (file + ".old").c_str()), 0);
        }
        // A copy cut short.
        ASSERT_TRUE(writeProgram(path, whole.left(40000)));
        if (c.proxyKept) {
            handler->restartProcess();
            ASSERT_TRUE(handler->isWaitingForTheProgramFile());
            now += ProgramFileWatch::abandonedAfter + 5s;
            handler->checkProcess();
            ASSERT_TRUE(handler.toolTip().contains(QString::fromStdString(left)))
                << handler.toolTip().toStdString();
            handler.trigger("Stop remote proxy");
        } else {
            handler.trigger("Start remote proxy");
            ASSERT_TRUE(handler->isStartAfterACopyWaiting());
            now += 15s;
            handler->checkProcess();
            emit handler->menu().aboutToShow();
            handler.trigger("Cancel the start after the copy");
            now += 57s;
        }
        ASSERT_EQ(handler->status(), ProxyStatus::stopped);
        if (c.changedAfterTheStop) {
            QFile more(path);
            ASSERT_TRUE(more.open(QIODevice::Append));
            ASSERT_EQ(more.write(whole.mid(40000, 1)), 1);
        }
        now += 5s;
        const std::size_t boxes = handler.boxes.size();
        handler.trigger("Start remote proxy");

        EXPECT_EQ(handler->status(), ProxyStatus::down);
        EXPECT_TRUE(sys::findProcessesByExecutablePath(file, ::geteuid()).empty());
        if (c.changedAfterTheStop) {
            EXPECT_TRUE(handler->isStartAfterACopyWaiting());
            EXPECT_TRUE(handler.toolTip().contains(QString::fromStdString(copying)))
                << handler.toolTip().toStdString();
            EXPECT_EQ(handler.boxes.size(), boxes);
            EXPECT_EQ(handler->tryCount(), 0u);
        } else {
            EXPECT_FALSE(handler->isStartAfterACopyWaiting());
            EXPECT_TRUE(handler.toolTip().contains(QString::fromStdString(left) +
                                                   ": remove it and copy the new build in again"))
                << handler.toolTip().toStdString();
            ASSERT_EQ(handler.boxes.size(), boxes + 1);
            EXPECT_TRUE(handler.boxes.back().startsWith(runFailedBox))
                << handler.boxes.back().toStdString();
        }
        endAll(file + ".old");
    }
}

// A real install -s of the new build, held at each of its steps so that each is seen by one check,
// as at checks seconds apart: install closes the file, strip rewrites it, and only then does
// install give it its mode. A Start after a Stop, and a restart that keeps the running proxy, tell
// it as a copy going on at every step, with no box, no try and no word of chmod, and the new build
// starts once the file is whole and as the check before found it.
TEST_F(ProxyProcessControlTest, AnInstallThatStripsTheNewBuildIsACopyGoingOnUntilItEnds) {
    for (const bool proxyKept : {false, true}) {
        SCOPED_TRACE(proxyKept ? "a restart keeps the running proxy" : "a Start after a Stop");
        StandInFolder folder;
        ASSERT_TRUE(folder.ok());
        const QString path = QString::fromStdString(folder.path());
        HandlerOverTheSystem handler(folderOf(path), scannedProcessControl());
        handler->restartProcess();
        ASSERT_EQ(handler->status(), ProxyStatus::running);
        const auto running = [&] {
            return sys::findProcessesByExecutablePath(folder.path(), ::geteuid());
        };
        // The running proxy, kept; none after the Stop.
        std::vector<pid_t> old;
        if (proxyKept) {
            old = running();
            ASSERT_EQ(old.size(), 1u);
            ASSERT_EQ(::rename(folder.path().c_str(), (folder.path() + ".old").c_str()), 0);
        } else {
            handler.trigger("Stop remote proxy");
            ASSERT_EQ(handler->status(), ProxyStatus::stopped);
            ASSERT_TRUE(QFile::remove(path));
        }
        testsupport::SteppedInstall install("/bin/cat", path);
        ASSERT_TRUE(install.ok());
        const auto copyGoesOn = [&](const char* step) {
            SCOPED_TRACE(step);
            EXPECT_TRUE(handler.toolTip().contains("still being copied in ("))
                << handler.toolTip().toStdString();
            EXPECT_FALSE(handler.toolTip().contains("chmod")) << handler.toolTip().toStdString();
            if (proxyKept) {
                EXPECT_TRUE(handler->isWaitingForTheProgramFile());
                EXPECT_EQ(handler->status(), ProxyStatus::running);
            } else {
                EXPECT_TRUE(handler->isStartAfterACopyWaiting());
                EXPECT_EQ(handler->status(), ProxyStatus::down);
            }
            EXPECT_EQ(handler.boxes, std::vector<QString>());
            EXPECT_EQ(handler->tryCount(), 0u);
            EXPECT_EQ(running(), old);
        };

        ASSERT_TRUE(install.reach(testsupport::SteppedInstall::Step::closed));
        if (proxyKept) {
            handler->restartProcess();
        } else {
            handler.trigger("Start remote proxy");
        }
        copyGoesOn("closed");
        install.goOn();
        ASSERT_TRUE(install.reach(testsupport::SteppedInstall::Step::stripped));
        handler->checkProcess();
        copyGoesOn("stripped");
        install.goOn();
        ASSERT_TRUE(install.reach(testsupport::SteppedInstall::Step::ended));
        handler->checkProcess();
        copyGoesOn("given its mode");
        handler->checkProcess();

        EXPECT_EQ(handler->status(), ProxyStatus::running);
        const std::vector<pid_t> started = running();
        EXPECT_EQ(started.size(), 1u);
        EXPECT_NE(started, old);
        EXPECT_EQ(handler.boxes, std::vector<QString>());
        EXPECT_EQ(handler->tryCount(), 0u);
        for (const QString& balloon : handler.balloons) {
            EXPECT_FALSE(balloon.contains("not executable for this user")) << balloon.toStdString();
        }
        EXPECT_FALSE(handler.toolTip().contains("program file")) << handler.toolTip().toStdString();
        endAll(folder.path());
        endAll(folder.path() + ".old");
    }
}

// Start before the copy: the box says so, and the next try waits. The copy made meanwhile is
// followed at every check, and the first check that finds it whole starts the new build; the try
// that was pending then starts nothing and shows nothing.
TEST_F(ProxyProcessControlTest, ACopyMadeWhileATryIsPendingStartsTheNewBuildAtTheFirstCheck) {
    StandInFolder folder;
    ASSERT_TRUE(folder.ok());
    const QString path = QString::fromStdString(folder.path());
    ASSERT_TRUE(QFile::remove(path));
    HandlerOverTheSystem handler(folderOf(path));
    handler.trigger("Start remote proxy");
    ASSERT_EQ(handler.boxes.size(), 1u);
    EXPECT_TRUE(handler.boxes[0].startsWith(runFailedBox)) << handler.boxes[0].toStdString();
    handler->checkProcess();
    ASSERT_TRUE(handler->isRestartPending());
    ASSERT_EQ(handler.scheduled.size(), 1u);

    ASSERT_TRUE(QFile::copy("/bin/cat", path));
    handler->checkProcess();
    EXPECT_EQ(handler->status(), ProxyStatus::restarting);
    EXPECT_TRUE(handler.toolTip().contains("still being copied in (it has changed since the last "
                                           "look): wait until the copy ends"))
        << handler.toolTip().toStdString();
    EXPECT_TRUE(sys::findProcessesByExecutablePath(folder.path(), ::geteuid()).empty());

    handler->checkProcess();
    EXPECT_EQ(handler->status(), ProxyStatus::running);
    EXPECT_FALSE(handler->isRestartPending());
    const std::vector<pid_t> started =
        sys::findProcessesByExecutablePath(folder.path(), ::geteuid());
    EXPECT_EQ(started.size(), 1u);
    EXPECT_FALSE(handler.toolTip().contains("program file")) << handler.toolTip().toStdString();

    handler.balloons.clear();
    handler.fireScheduled();
    handler->checkProcess();
    EXPECT_EQ(sys::findProcessesByExecutablePath(folder.path(), ::geteuid()), started);
    EXPECT_EQ(handler.balloons, std::vector<QString>());
    EXPECT_EQ(handler.boxes.size(), 1u);
    endAll(folder.path());
}

// A process that the starting side cannot see (here: the start is made in a pid namespace of its
// own) holds the new build open for writing: the system refuses the start as "Text file busy",
// which is a copy still going on, not a failure.
TEST_F(ProxyProcessControlTest, ATextFileBusyStartIsACopyStillGoingOnWhateverHoldsTheFile) {
    StandInFolder folder;
    ASSERT_TRUE(folder.ok());
    const QString path = QString::fromStdString(folder.path());
    ASSERT_TRUE(folder.openToAll());
    const auto probe = [&](const std::wstring& unshare) {
        const QString out = QString::fromStdString(folder.path()) + ".probe";
        auto run = Process::create(L"/bin/sh",
                                   L"-c \"exec unshare " + unshare + L" " +
                                       std::wstring(QBD_START_PROBE L"") + L" '" + folder.wpath() +
                                       L"' >'" + out.toStdWString() + L"' 2>&1\"",
                                   {}, L"probe", true);
        EXPECT_TRUE(waitUntil([&] { return !run->isRunning(); }));
        QFile text(out);
        return std::make_pair(run->exitCode(), text.open(QIODevice::ReadOnly)
                                                   ? QString::fromUtf8(text.readAll())
                                                   : QString());
    };
    // Where no pid namespace can be made, nothing is tried.
    std::wstring unshare = L"--pid --fork --mount-proc";
    if (probe(unshare).first != 0) {
        unshare = L"--user --map-root-user --pid --fork --mount-proc";
        if (const auto [code, said] = probe(unshare); code != 0) {
            GTEST_SKIP() << "no pid namespace can be made here: " << said.toStdString();
        }
    }
    CopyInProgress copy(path);
    ASSERT_TRUE(copy.holds());
    const auto [code, said] = probe(unshare);
    EXPECT_EQ(code, 1) << said.toStdString();
    EXPECT_EQ(said, QString::number(static_cast<int>(ProgramFault::beingCopied)) +
                        "\nthe program file is still being copied in (a process holds it open for "
                        "writing: Text file busy)\n");
    ASSERT_TRUE(copy.end());
    EXPECT_EQ(probe(unshare).second, "started\n");
}

} // namespace
