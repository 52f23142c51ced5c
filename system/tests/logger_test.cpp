/*
 * Tests the file loggers made by utils::createFileLogger, the null logger, and the logAndSentry
 * helpers. The fixture swaps in a recording default logger whose "level|message" lines capture the
 * warnings and errors that a logger's creation reports. After each test it restores the previous
 * default and clears the all-loggers-to-stdout flag. Logged lines reach files through an
 * asynchronous queue, so tests poll the file with waitForText. Each test drops the loggers it
 * registered by name, so a later test can reuse a name. The cases cover file modes, appending,
 * rotation, standard output sinks, fallback file naming, fifos, a folder shared by several users,
 * and re-creation under the same name.
 */
#include "system/startup_paths.h"
#include "system/tests/file_permissions.h"
#include "system/tests/xdg_sandbox.h"
#include "system/u_CreateLogger.h"
#include "system/u_LogAndSentry.h"
#include "system/unique_fd.h"
#include "testing/test_files.h"

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using sys::UniqueFd;
using testing_support::modeOf;
using testing_support::readFile;
using testing_support::ScopedThreadUser;
using testing_support::ScopedUmask;
using testing_support::writeFile;
namespace fs = std::filesystem;

// 4 MiB (4194304 bytes), the rotation size for the tests that do not test rotation: far above what
// any of them writes.
constexpr unsigned long long maxSize = 4 * 1024 * 1024;

// The logger writes on its worker thread; wait (bounded) until the text reaches the file.
bool waitForText(const std::string& path, const std::string& text) {
    // The whole file is reread every 2 ms for at most 20 seconds. Returning false, rather than
    // waiting on, lets the caller's EXPECT report a line that never arrived instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (readFile(path).find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Standard output or standard error go into a file while it lives.
class ScopedStreamCapture {
public:
    ScopedStreamCapture(int stream, const std::string& file) : stream_(stream) {
        // C stdio buffers are flushed first, so output made before the capture goes to the old
        // target and not into the file.
        std::fflush(nullptr);
        // A duplicate of the original descriptor is kept for the destructor to put back. After
        // dup2 the stream number refers to the file, so the descriptor that open returned is no
        // longer needed. O_TRUNC makes each capture start empty.
        saved_ = ::dup(stream);
        const int to = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(to, 0) << file;
        ::dup2(to, stream);
        ::close(to);
    }
    ScopedStreamCapture(const ScopedStreamCapture&) = delete;
    ScopedStreamCapture& operator=(const ScopedStreamCapture&) = delete;
    ~ScopedStreamCapture() {
        // Flushed again, so lines buffered during the capture land in the file before the stream
        // number is pointed back at its saved original.
        std::fflush(nullptr);
        ::dup2(saved_, stream_);
        ::close(saved_);
    }

private:
    // The descriptor number being redirected, STDOUT_FILENO or STDERR_FILENO in this file.
    int stream_;
    // The duplicate of the stream's original target, closed once it has been restored.
    int saved_;
};

std::wstring wide(const std::string& path) {
    // createFileLogger takes a wide path. QString reads the std::string as UTF-8 before widening
    // it.
    return QString::fromStdString(path).toStdWString();
}

std::string fileOf(const spdlog::logger& logger) {
    // The tests expect the logger's file path here, and an empty string when the logger writes to
    // no file.
    return utils::logFileOf(logger);
}

// Every test runs with a default logger that records "<level>|<message>" lines, and gets the
// previous default back afterwards.
class LoggerTest : public testing::Test {
protected:
    void SetUp() override {
        // The pattern "%l|%v" gives lines such as "warning|text". The trace level lets every level
        // through, so any report the code under test makes is recorded.
        previousDefault = spdlog::default_logger();
        recorder = std::make_shared<spdlog::logger>(
            "recorder", std::make_shared<spdlog::sinks::ostream_sink_mt>(recorded));
        recorder->set_pattern("%l|%v");
        recorder->set_level(spdlog::level::trace);
        spdlog::set_default_logger(recorder);
    }

    void TearDown() override {
        spdlog::set_default_logger(previousDefault);
        // Clearing the flag keeps a test that sets it from giving the next test's loggers a
        // standard output sink.
        utils::setAllLoggersWriteToStdout(false);
    }

    std::string at(const std::string& name) const {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }

    std::shared_ptr<spdlog::logger> create(const std::string& name, const std::string& path,
                                           unsigned long long size = maxSize,
                                           unsigned long long files = 3, bool toStdout = false) {
        // Trace level with flush_on trace flushes after every line, so the text reaches the file
        // as soon as the worker writes it, not when a buffer fills.
        auto logger = utils::createFileLogger(name, wide(path), size, files, toStdout);
        logger->set_level(spdlog::level::trace);
        logger->flush_on(spdlog::level::trace);
        return logger;
    }

    QTemporaryDir dir;
    std::ostringstream recorded;
    std::shared_ptr<spdlog::logger> recorder;
    std::shared_ptr<spdlog::logger> previousDefault;
};

TEST_F(LoggerTest, WritesThroughItsQueueAndIsRegistered) {
    const std::string path = at("a.log");
    auto logger = create("loggerWrites", path);

    EXPECT_EQ(logger->name(), "loggerWrites");
    // Asynchronous, registered under its name, with a single file sink when no standard output
    // sink was asked for.
    EXPECT_NE(std::dynamic_pointer_cast<spdlog::async_logger>(logger), nullptr);
    EXPECT_EQ(spdlog::get("loggerWrites"), logger);
    ASSERT_EQ(logger->sinks().size(), 1u);
    EXPECT_EQ(fileOf(*logger), path);

    logger->info("hello {} {}", "world", 42);
    EXPECT_TRUE(waitForText(path, "hello world 42"));
    // Nothing is recorded: opening the file succeeded, so creation reports nothing.
    EXPECT_EQ(recorded.str(), "");
    spdlog::drop("loggerWrites");
}

TEST_F(LoggerTest, SharedFolderAndFileGetTheirModesOnTheFirstRun) {
    // Even under umask 077 the modes come out as 0644 and 0755, so the logger sets them itself
    // instead of leaving them to the umask.
    const ScopedUmask umask(077);
    testing_support::XdgSandbox sandbox;
    initQbdRemoteProxyPaths();
    const std::string path = qbdRemoteProxyControllerLogsPath;
    // rfind(prefix, 0) == 0 is a prefix check: the path lies inside the sandbox's machine folder.
    ASSERT_EQ(path.rfind(sandbox.machine(), 0), 0u) << path;
    // The parent folder is missing, so this is a first run and the logger must create both folder
    // levels.
    ASSERT_FALSE(fs::exists(fs::path(path).parent_path()));

    auto logger = create("controllerFirstRun", path);

    EXPECT_EQ(fileOf(*logger), path);
    EXPECT_EQ(modeOf(path), 0644);
    EXPECT_EQ(modeOf(fs::path(path).parent_path().string()), 0755);
    EXPECT_EQ(modeOf(fs::path(path).parent_path().parent_path().string()), 0755);
    spdlog::drop("controllerFirstRun");
}

TEST_F(LoggerTest, AppendsToTheFileOfAnEarlierRun) {
    const std::string path = at("appended.log");
    std::ofstream(path) << "earlier run\n";

    auto logger = create("loggerAppends", path);
    logger->info("this run");
    ASSERT_TRUE(waitForText(path, "this run"));
    // The file still begins with the earlier line: it was opened for appending, not truncated.
    EXPECT_EQ(readFile(path).rfind("earlier run\n", 0), 0u);
    spdlog::drop("loggerAppends");
}

TEST_F(LoggerTest, RotatesAtItsSizeAndKeepsItsNumberOfFilesAllWithTheSharedMode) {
    const ScopedUmask umask(077);
    const std::string path = at("rot.log");
    auto logger = create("loggerRotates", path, 1000, 2);
    // With "%v" each line is its 99 characters plus a newline, 100 bytes. The 100 lines make about
    // 10000 bytes against three files of at most 1000 bytes each, so rotation must run and the
    // oldest lines are dropped.
    logger->set_pattern("%v");
    const std::string line(99, 'x');
    for (int i = 0; i < 100; ++i) {
        logger->info(line);
    }
    logger->info("last line");
    ASSERT_TRUE(waitForText(path, "last line"));

    // Rotated files take their index before the extension, and no more than two are kept next to
    // the current one: "rot.3.log" must not exist.
    for (const char* name : {"rot.log", "rot.1.log", "rot.2.log"}) {
        ASSERT_TRUE(fs::exists(at(name))) << name;
        EXPECT_LE(fs::file_size(at(name)), 1000u) << name;
        EXPECT_GT(fs::file_size(at(name)), 0u) << name;
        EXPECT_EQ(modeOf(at(name)), 0644) << name;
    }
    EXPECT_FALSE(fs::exists(at("rot.3.log")));
    spdlog::drop("loggerRotates");
}

TEST_F(LoggerTest, StandardOutputSinkOnRequestOrForEveryLogger) {
    auto onRequest = create("loggerStdout", at("s1.log"), maxSize, 3, true);
    // Asked for, the standard output sink comes second, after the file sink.
    ASSERT_EQ(onRequest->sinks().size(), 2u);
    EXPECT_NE(std::dynamic_pointer_cast<spdlog::sinks::stdout_sink_mt>(onRequest->sinks()[1]),
              nullptr);

    EXPECT_FALSE(utils::shouldAllLoggersWriteToStdout());
    utils::setAllLoggersWriteToStdout(true);
    EXPECT_TRUE(utils::shouldAllLoggersWriteToStdout());
    // With the flag set, a logger gets the extra sink even though toStdout is false. The flag
    // counts at creation time, and the next creation, after it is cleared, has one sink again.
    auto forEvery = create("loggerStdoutFlag", at("s2.log"));
    EXPECT_EQ(forEvery->sinks().size(), 2u);

    utils::setAllLoggersWriteToStdout(false);
    auto without = create("loggerNoStdout", at("s3.log"));
    EXPECT_EQ(without->sinks().size(), 1u);
    for (const char* name : {"loggerStdout", "loggerStdoutFlag", "loggerNoStdout"}) {
        spdlog::drop(name);
    }
}

TEST_F(LoggerTest, FallsBackBesideAFileThatCannotBeOpened) {
    struct Case {
        std::string blocked;  // a folder where the log file should be
        std::string fallback; // relative to the temporary folder
    };
    // The fallback name inserts "_fallback" before the last dot of the whole path: "two.dots.log"
    // gives "two.dots_fallback.log". In "dir.d/name" the last dot is in the folder's name, so the
    // logger must create the folder "dir_fallback.d" too.
    const Case cases[] = {
        {"c.log", "c_fallback.log"},
        {"two.dots.log", "two.dots_fallback.log"},
        // No dot: the whole path, "_fallback" and a final dot.
        {"noext", "noext_fallback."},
        // The only dot in a folder name.
        {"dir.d/name", "dir_fallback.d/name"},
    };
    // The expected names assume the only dots are those of the cases.
    ASSERT_EQ(dir.path().indexOf('.'), -1) << dir.path().toStdString();
    for (const Case& c : cases) {
        // Cleared for each case, so the prefix check sees this case's warning first.
        recorded.str("");
        fs::create_directories(at(c.blocked));
        // The same name is reused without a drop; the next check expects the registry to hold the
        // newest logger.
        auto logger = create("loggerFallback", at(c.blocked));

        EXPECT_EQ(fileOf(*logger), at(c.fallback)) << c.blocked;
        EXPECT_EQ(spdlog::get("loggerFallback"), logger);
        logger->info("into the fallback");
        EXPECT_TRUE(waitForText(at(c.fallback), "into the fallback")) << c.fallback;
        // The exception's text comes from the system and varies, so only the fixed prefix and the
        // fixed tail are checked.
        EXPECT_EQ(recorded.str().rfind("warning|Failed to open/create logfile '" + at(c.blocked) +
                                           "' for logger 'loggerFallback' with exception: '",
                                       0),
                  0u)
            << recorded.str();
        EXPECT_NE(recorded.str().find("'. fallback file will be used instead.\n"),
                  std::string::npos)
            << recorded.str();
    }
    spdlog::drop("loggerFallback");
}

// A fifo at the log's name, or at both names, is refused without waiting for a reader: the lines
// go to the next file, or to the terminal, after a line that says why.
TEST_F(LoggerTest, FifoAtALogsNameNeverBlocksItsCreation) {
    const std::string log = at("fifo.log");
    const std::string fallback = at("fifo_fallback.log");
    // The tail of the expected report for a name that is a fifo.
    const auto notRegular = [](const std::string& file) {
        return "' with exception: 'Failed opening file " + file +
               " for writing: it is not a regular file'";
    };
    struct Case {
        bool fifoAtTheFallback;
        std::string file; // empty: the terminal
    };
    // Fifo at the log's name only: lines go to the fallback. Fifo at both names: no file, which an
    // empty path stands for.
    for (const Case& c : {Case{false, fallback}, Case{true, ""}}) {
        SCOPED_TRACE(c.fifoAtTheFallback ? "both names" : "the log's name");
        recorded.str("");
        fs::remove(log);
        fs::remove(fallback);
        ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0);
        if (c.fifoAtTheFallback) {
            ASSERT_EQ(::mkfifo(fallback.c_str(), 0666), 0);
        }
        // Created on another thread, so that a creation blocked in open cannot hang the test
        // thread.
        auto made = std::async(std::launch::async,
                               [&] { return create("loggerFifo", log, maxSize, 3, false); });
        // Far beyond what a refusal takes; past it, readers free a blocked open.
        if (made.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the logger's creation waits for a reader";
            // Both readers stay open until the blocked creation has finished, and are closed when
            // the block ends.
            const UniqueFd logReader(::open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            const UniqueFd fallbackReader(
                ::open(fallback.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            made.wait();
        }
        const auto logger = made.get();
        EXPECT_EQ(fileOf(*logger), c.file);
        // Only the first report when the fallback opens; an error line for the fallback follows
        // when it is a fifo too.
        std::string told = "warning|Failed to open/create logfile '" + log +
                           "' for logger 'loggerFifo" + notRegular(log);
        if (c.fifoAtTheFallback) {
            told += ". fallback file will be used instead.\nerror|Failed to open/create fallback "
                    "logfile '" +
                    fallback + "' for logger 'loggerFifo" + notRegular(fallback);
        }
        EXPECT_EQ(recorded.str().rfind(told, 0), 0u) << recorded.str();
        // The fifo itself is left in place, neither replaced nor removed.
        EXPECT_TRUE(fs::is_fifo(log));
        if (!c.file.empty()) {
            logger->info("past the fifo");
            EXPECT_TRUE(waitForText(c.file, "past the fifo"));
        }
    }
    spdlog::drop("loggerFifo");
}

// The users of one shared folder, as README has an administrator make it (writable by all, not
// sticky), start their controllers in turn: each one's lines reach a file that README names, and
// when none can be opened, the terminal, after a line that says which file could not be opened
// and why. Other users are played by this thread reaching files as them, which root alone can.
TEST_F(LoggerTest, EachUserOfASharedFolderLogsToAFileOrElseToTheTerminal) {
    // Switching this thread to another user needs root. Without it only the last two cases run,
    // with this process's own user.
    const bool root = ::geteuid() == 0;
    struct User {
        uid_t uid;
        const char* name;
    };
    const User first{4201, "first"};
    const User second{4202, "second"};
    const User third{4203, "third"};
    enum class Lands { log, fallback, terminal };
    struct Step {
        std::optional<User> user; // nothing: this process's own user
        Lands lands;
        bool toStdout = true; // the controller's
    };
    struct File {
        uid_t owner;
        int mode;
    };
    struct Case {
        const char* name;
        mode_t folderMode;
        // Left by earlier runs.
        std::optional<File> earlierLog = std::nullopt;
        std::optional<File> earlierFallback = std::nullopt;
        // The log's name is a link to another file, owned by this user.
        std::optional<uid_t> plantedLinkOwner = std::nullopt;
        // The log's and the fallback's names are folders: no file can be opened.
        bool foldersAtTheNames = false;
        // A file where the shared folder should be: no folder can be made there.
        bool fileAtTheFolder = false;
        std::vector<Step> steps;
        // What the files are at the end; nothing: none is there.
        std::optional<File> log = std::nullopt;
        std::optional<File> fallback = std::nullopt;
    };
    std::vector<Case> cases;
    if (root) {
        // The first user creates the log as 0666, so the second and third can append to it, and it
        // stays the first user's.
        cases.push_back({.name = "first, second and third user of a folder all may write",
                         .folderMode = 0777,
                         .steps = {{first, Lands::log}, {second, Lands::log}, {third, Lands::log}},
                         .log = File{first.uid, 0666}});
        // A 0644 log of the first user's cannot be opened by the others: the second creates the
        // fallback as 0666 and the third appends to it, while the first still writes its own log.
        cases.push_back(
            {.name = "a log that an earlier build made its owner's only",
             .folderMode = 0777,
             .earlierLog = File{first.uid, 0644},
             .steps = {{second, Lands::fallback}, {third, Lands::fallback}, {first, Lands::log}},
             .log = File{first.uid, 0644},
             .fallback = File{second.uid, 0666}});
        // Neither earlier file is writable by the third user, so its lines reach only the
        // terminal.
        cases.push_back({.name = "a log and a fallback that an earlier build made",
                         .folderMode = 0777,
                         .earlierLog = File{first.uid, 0644},
                         .earlierFallback = File{second.uid, 0644},
                         .steps = {{third, Lands::terminal}},
                         .log = File{first.uid, 0644},
                         .fallback = File{second.uid, 0644}});
        // Under the sticky bit the files are expected at 0644, against 0666 in a plain 0777
        // folder, so each later user is pushed one step further.
        cases.push_back(
            {.name = "a folder with the sticky bit keeps each file its owner's",
             .folderMode = 01777,
             .steps = {{first, Lands::log}, {second, Lands::fallback}, {third, Lands::terminal}},
             .log = File{first.uid, 0644},
             .fallback = File{second.uid, 0644}});
        // The first user refuses to follow a link owned by another user and writes to the
        // fallback; the linked file must stay unchanged.
        cases.push_back({.name = "a link that another user put at the log's name",
                         .folderMode = 0777,
                         .plantedLinkOwner = second.uid,
                         .steps = {{first, Lands::fallback}},
                         .fallback = File{first.uid, 0666}});
    } else {
        std::cout << "[ NOTE     ] other users' files are made by root only: their rows run as "
                     "root\n";
    }
    // The second step passes toStdout false, so its lines go to standard error.
    cases.push_back(
        {.name = "no file can be opened",
         .folderMode = 0777,
         .foldersAtTheNames = true,
         .steps = {{std::nullopt, Lands::terminal}, {std::nullopt, Lands::terminal, false}}});
    cases.push_back({.name = "no folder can be made",
                     .folderMode = 0777,
                     .fileAtTheFolder = true,
                     .steps = {{std::nullopt, Lands::terminal}}});

    // Every user reaches the shared folder.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::ExeOther));
    const fs::path folder = at("shared");
    const std::string log = (folder / "!VIR Urezuv Izori Controller.log").string();
    const std::string fallback = (folder / "!VIR Urezuv Izori Controller_fallback.log").string();
    const std::string victim = at("victim");
    // The owner's uid is used as the group id as well. A failed ASSERT only leaves the lambda, so
    // callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the case.
    const auto make = [](const std::string& path, const File& file) {
        writeFile(path, "an earlier run\n");
        ASSERT_EQ(::chown(path.c_str(), file.owner, file.owner), 0);
        ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(file.mode)), 0);
    };
    const auto check = [](const std::string& path, const std::optional<File>& expected) {
        struct stat status {};
        if (!expected) {
            EXPECT_FALSE(fs::exists(path)) << path;
            return;
        }
        // lstat, so a link at the name is seen as a link and is not followed. The 07777 mask keeps
        // the sticky and set-id bits in the comparison.
        ASSERT_EQ(::lstat(path.c_str(), &status), 0) << path;
        EXPECT_TRUE(S_ISREG(status.st_mode)) << path;
        EXPECT_EQ(status.st_uid, expected->owner) << path;
        EXPECT_EQ(status.st_mode & 07777, static_cast<mode_t>(expected->mode)) << path;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no shared folder at all.
        fs::remove_all(folder);
        if (c.fileAtTheFolder) {
            writeFile(folder, "a plain file\n");
        } else {
            fs::create_directories(folder);
            // chmod after creation applies the mode exactly, whatever the umask took off when the
            // folder was made.
            ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        }
        if (c.earlierLog) {
            ASSERT_NO_FATAL_FAILURE(make(log, *c.earlierLog));
        }
        if (c.earlierFallback) {
            ASSERT_NO_FATAL_FAILURE(make(fallback, *c.earlierFallback));
        }
        if (c.plantedLinkOwner) {
            writeFile(victim, "the first user's own file\n");
            ASSERT_EQ(::chown(victim.c_str(), first.uid, first.uid), 0);
            fs::create_symlink(victim, log);
            // lchown changes the link's own owner, not that of the file it points to.
            ASSERT_EQ(::lchown(log.c_str(), *c.plantedLinkOwner, *c.plantedLinkOwner), 0);
        }
        if (c.foldersAtTheNames) {
            fs::create_directories(log);
            fs::create_directories(fallback);
        }
        int number = 0;
        for (const Step& step : c.steps) {
            const std::string line = std::string("line ") + std::to_string(++number) + " of the " +
                                     (step.user ? step.user->name : "own") + " user";
            SCOPED_TRACE(line);
            recorded.str("");
            const std::string terminalFile = at("terminal");
            std::shared_ptr<spdlog::logger> logger;
            bool asTheUser = false;
            bool onTheTerminal = false;
            {
                // A failure reported meanwhile would go to the file: the checks follow.
                const ScopedStreamCapture terminal(step.toStdout ? STDOUT_FILENO : STDERR_FILENO,
                                                   terminalFile);
                {
                    std::optional<ScopedThreadUser> as;
                    if (step.user) {
                        // The logger is created while this thread acts as the user, so its files
                        // are opened and created as that user. The line is written after the user
                        // scope ends, through the file already open.
                        as.emplace(step.user->uid);
                    }
                    // Own-user steps need no switch and always count as done.
                    asTheUser = !as || as->active();
                    if (asTheUser) {
                        logger = create("sharedFolderUser", log, maxSize, 3, step.toStdout);
                    }
                }
                if (logger) {
                    logger->info(line);
                    // Waited for inside the capture, before the stream is restored, so the line
                    // reaches the captured file.
                    onTheTerminal = waitForText(terminalFile, line);
                }
            }
            // Without the switch to the user, nothing that follows applies to this step.
            ASSERT_TRUE(asTheUser);
            // The terminal gets each line, with or without a file (standard output: the
            // controller's).
            EXPECT_TRUE(onTheTerminal);
            switch (step.lands) {
            case Lands::log:
                EXPECT_EQ(fileOf(*logger), log);
                EXPECT_TRUE(waitForText(log, line));
                // No report when the log itself opens.
                EXPECT_EQ(recorded.str(), "");
                break;
            case Lands::fallback:
                EXPECT_EQ(fileOf(*logger), fallback);
                EXPECT_TRUE(waitForText(fallback, line));
                EXPECT_EQ(recorded.str().rfind("warning|Failed to open/create logfile '" + log +
                                                   "' for logger 'sharedFolderUser' with "
                                                   "exception: '",
                                               0),
                          0u)
                    << recorded.str();
                break;
            case Lands::terminal: {
                // Only the terminal sink remains and no file is attached; the exact report names
                // both files, both reasons and the stream that is used.
                ASSERT_EQ(logger->sinks().size(), 1u);
                EXPECT_EQ(fileOf(*logger), "");
                const auto why = [&](const std::string& file) {
                    // A file where the folder should be makes both names fail at the folder's
                    // creation, with the same reason for each.
                    if (c.fileAtTheFolder) {
                        return "The folder \"" + folder.string() +
                               "\" cannot be created: Not a directory";
                    }
                    return "Failed opening file " + file + " for writing: " +
                           (c.foldersAtTheNames ? "Is a directory" : "Permission denied");
                };
                EXPECT_EQ(recorded.str(),
                          "warning|Failed to open/create logfile '" + log +
                              "' for logger 'sharedFolderUser' with exception: '" + why(log) +
                              "'. fallback file will be used instead.\n"
                              "error|Failed to open/create fallback logfile '" +
                              fallback + "' for logger 'sharedFolderUser' with exception: '" +
                              why(fallback) + "'. no log file: its lines go to standard " +
                              (step.toStdout ? "output" : "error") + " only\n");
                break;
            }
            }
            // Each step's creation replaces the logger registered under the same name.
            EXPECT_EQ(spdlog::get("sharedFolderUser"), logger);
        }
        // The log's name is left out when it is a folder, lies under a plain file, or is a planted
        // link, which is checked below; the fallback is still checked in the link case.
        if (!c.foldersAtTheNames && !c.fileAtTheFolder && !c.plantedLinkOwner) {
            check(log, c.log);
        }
        if (!c.foldersAtTheNames && !c.fileAtTheFolder) {
            check(fallback, c.fallback);
        }
        if (c.plantedLinkOwner) {
            EXPECT_TRUE(fs::is_symlink(log));
            // The linked file's text is unchanged, so nothing was written through the link, and
            // the report names the uid of the link's owner.
            EXPECT_EQ(readFile(victim), "the first user's own file\n");
            EXPECT_NE(recorded.str().find("exception: 'Cannot follow the symbolic link \"" + log +
                                          "\": it is owned by user " +
                                          std::to_string(*c.plantedLinkOwner) + "'"),
                      std::string::npos)
                << recorded.str();
        }
    }
    spdlog::drop("sharedFolderUser");
}

TEST_F(LoggerTest, CreatingTwiceReplacesTheEarlierLogger) {
    const std::string path = at("twice.log");
    auto first = create("loggerTwice", path);
    // Making the first logger the default checks that re-creation replaces the default too, not
    // only the registry entry.
    spdlog::set_default_logger(first);

    auto second = create("loggerTwice", path);

    EXPECT_NE(second, first);
    EXPECT_EQ(fileOf(*second), path);
    // The second logger opens the same file while the first still holds it, with no fallback.
    EXPECT_FALSE(fs::exists(at("twice_fallback.log")));
    EXPECT_EQ(spdlog::get("loggerTwice"), second);
    EXPECT_EQ(spdlog::default_logger(), second);
    EXPECT_EQ(recorded.str(), "");

    second->info("from the second");
    EXPECT_TRUE(waitForText(path, "from the second"));
    spdlog::drop("loggerTwice");
}

TEST_F(LoggerTest, NullLoggerIsOneRegisteredDiscardingLogger) {
    const auto logger = utils::getNullLogger();
    // Every call returns the same shared instance.
    EXPECT_EQ(utils::getNullLogger(), logger);
    EXPECT_EQ(logger->name(), "nullLogger");
    EXPECT_EQ(spdlog::get("nullLogger"), logger);
    ASSERT_EQ(logger->sinks().size(), 1u);
    EXPECT_NE(std::dynamic_pointer_cast<spdlog::sinks::null_sink_st>(logger->sinks()[0]), nullptr);
    logger->error("discarded");

    // Only a logger without any sink counts as null.
    EXPECT_FALSE(utils::isNullLogger(*logger));
    const spdlog::logger noSinks("noSinks", spdlog::sinks_init_list{});
    EXPECT_TRUE(utils::isNullLogger(noSinks));
}

TEST_F(LoggerTest, LogAndSentryLogsTheMessageAsItIs) {
    utils::logAndSentry(std::string_view("narrow {} {:d}"));
    utils::logAndSentry(std::runtime_error("exception {}"));
    utils::logAndSentry(std::wstring_view(L"wide \u00e9 {}"));
    EXPECT_EQ(recorded.str(), "error|narrow {} {:d}\nerror|exception {}\nerror|wide \xC3\xA9 {}\n");
}

TEST_F(LoggerTest, LogAndSentryWithSettingsUsesTheirLoggerAndLevel) {
    std::ostringstream other;
    spdlog::logger target("target", std::make_shared<spdlog::sinks::ostream_sink_mt>(other));
    target.set_pattern("%l|%v");
    target.set_level(spdlog::level::warn);

    // Each call takes a logger pointer and a level. The info message falls below the target's warn
    // level and is dropped, and the recorder sees nothing.
    utils::logAndSentry({&target, spdlog::level::critical}, std::string_view("a {}"));
    utils::logAndSentry({&target, spdlog::level::warn}, std::logic_error("b"));
    utils::logAndSentry({&target, spdlog::level::info}, std::wstring_view(L"below the level"));
    EXPECT_EQ(other.str(), "critical|a {}\nwarning|b\n");
    EXPECT_EQ(recorded.str(), "");

    // Below the level, a message still reaches a backtrace that the logger keeps.
    target.enable_backtrace(4);
    utils::logAndSentry({&target, spdlog::level::debug}, std::wstring_view(L"kept {}"));
    EXPECT_EQ(other.str(), "critical|a {}\nwarning|b\n");
    target.dump_backtrace();
    EXPECT_NE(other.str().find("debug|kept {}\n"), std::string::npos) << other.str();
}

} // namespace
