// Saves of the settings that fail as they do on users' machines, each in a child process so that
// its limits and lost privileges stay there and a hang is cut short: root included.

#include "system/config.h"
#include "system/tests/child_run.h"
#include "system/tests/file_permissions.h"
#include "testing/test_files.h"

#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::readFile;
using testing_support::runInChild;
using testing_support::ScopedFilePermissions;
using testing_support::writeFile;

// Far beyond the lock wait the tests give: a save that hangs is killed.
constexpr auto saveDeadline = 20s;

struct FileState {
    std::string bytes;
    ino_t inode = 0;
    mode_t mode = 0;
};

FileState stateOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return {readFile(path), st.st_ino, st.st_mode};
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// In the child: what the default logger gets from now on, as "<level>|<message>" lines.
std::shared_ptr<std::ostringstream> recordChildLog() {
    auto log = std::make_shared<std::ostringstream>();
    auto logger = std::make_shared<spdlog::logger>(
        "childRecorder", std::make_shared<spdlog::sinks::ostream_sink_st>(*log));
    logger->set_pattern("%l|%v");
    spdlog::set_default_logger(logger);
    return log;
}

// The save's result ("saved" or its error) and what was logged.
struct Reported {
    std::string result;
    std::string log;
};

Reported parse(const std::string& text) {
    const auto split = text.find('\n');
    return {text.substr(0, split), split == std::string::npos ? "" : text.substr(split + 1)};
}

std::string report(const SharedFileResult& result, const std::ostringstream& log) {
    return (result ? std::string("saved") : result.error()) + "\n" + log.str();
}

// The settings library cuts its copy short when a write fails as it closes it, and says
// nothing: the copy must never replace the file.
TEST(SettingsSaveFailureTest, ACopyCutShortByAFileSizeLimitLeavesTheFileAsItWas) {
    constexpr rlim_t sizeLimit = 1024;
    const std::string stored = "[Extra]\npadding=" + std::string(800, 'p') +
                               "\n\n[Server]\nhost=file.example\nport=1000\n";
    ASSERT_LT(stored.size(), sizeLimit);
    const std::string longText(300, 'x');
    struct Case {
        const char* name;
        std::function<SharedFileResult(Config&)> save;
    };
    const Case cases[] = {
        {"server",
         [&](Config& config) {
             config.setProxyParams({QString::fromStdString(longText), 2, true});
             return config.writeProxyParams();
         }},
        {"credentials",
         [&](Config& config) {
             config.setCredentials({longText, longText});
             return config.writeCredentials();
         }},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const std::string file = dir.filePath("settings.ini").toStdString();
        writeFile(file, stored);
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        const FileState before = stateOf(file);

        const auto output = runInChild(
            [&] {
                const auto log = recordChildLog();
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit limit{};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = sizeLimit;
                ::setrlimit(RLIMIT_FSIZE, &limit);
                Config config(QString::fromStdString(file));
                const SharedFileResult result = c.save(config);
                // What is held afterwards is the file's.
                const std::string held = config.getProxyParams().host.toStdString() + "/" +
                                         config.getCredentials().clientId;
                return report(result, *log) + "held|" + held + "\n";
            },
            saveDeadline);

        ASSERT_TRUE(output) << c.name;
        const Reported reported = parse(*output);
        EXPECT_EQ(reported.result.rfind(
                      "The settings could not be saved. Cannot write \"" + file + "\" whole", 0),
                  0u)
            << c.name << ": " << reported.result;
        EXPECT_NE(reported.log.find("error|Saving the settings in '" + file +
                                    "' failed: Cannot write \"" + file + "\" whole"),
                  std::string::npos)
            << c.name << ": " << reported.log;
        EXPECT_NE(reported.log.find("held|file.example/\n"), std::string::npos)
            << c.name << ": " << reported.log;
        const FileState after = stateOf(file);
        EXPECT_EQ(after.bytes, before.bytes) << c.name;
        EXPECT_EQ(after.inode, before.inode) << c.name;
        EXPECT_EQ(after.mode, before.mode) << c.name;
        // Neither the copy nor a lock file stays.
        EXPECT_EQ(namesIn(dir.path().toStdString()), std::vector<std::string>{"settings.ini"})
            << c.name;
    }
}

// A process id that no process has now.
qint64 endedProcessId() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// A lock file as the lock library writes it.
void writeLockFile(const std::string& path, qint64 pid) {
    writeFile(path, std::to_string(pid) + "\nqbd-proxy-controller\n" +
                        QSysInfo::machineHostName().toStdString() + "\n");
}

// Taking the lock waits a bounded time; a lock left by a writer that ended is removed where it
// can be; otherwise the save fails and says why, and nothing hangs.
TEST(SettingsSaveFailureTest, ALockThatCannotBeHadFailsTheSaveInTime) {
    struct Case {
        const char* name;
        // Puts the obstacle in place beside the file.
        std::function<void(const std::string& file, const std::string& lock)> make;
        // The save's result: "saved" or the start of its error; the lock file's name is
        // appended.
        std::function<std::string(const std::string& file, const std::string& lock)> expected;
        bool lockStays;
        // Changes the saving child before it saves.
        std::function<void()> inChild = [] {};
    };
    std::unique_ptr<QLockFile> held;
    const Case cases[] = {
        {"stale lock",
         [](const std::string&, const std::string& lock) { writeLockFile(lock, endedProcessId()); },
         [](const std::string&, const std::string&) { return std::string("saved"); }, false},
        {"stale lock in a folder that cannot be written",
         [](const std::string& file, const std::string& lock) {
             writeLockFile(lock, endedProcessId());
             fs::permissions(fs::path(file).parent_path(),
                             fs::perms::owner_read | fs::perms::owner_exec);
         },
         [](const std::string& file, const std::string& lock) {
             return "Cannot lock \"" + file + "\": its lock file \"" + lock +
                    "\" was left behind and cannot be removed: Permission denied";
         },
         true},
        {"lock held by a running writer",
         [&](const std::string&, const std::string& lock) {
             held = std::make_unique<QLockFile>(QString::fromStdString(lock));
             ASSERT_TRUE(held->tryLock(0));
         },
         [](const std::string& file, const std::string& lock) {
             return "Cannot lock \"" + file + "\": its lock file \"" + lock +
                    "\" is held by process " + std::to_string(::getpid()) +
                    ", which is still running: try again later";
         },
         true},
        // As on a full disk: the lock file is made but its text cannot be written.
        {"no room for the lock file's text", [](const std::string&, const std::string&) {},
         [](const std::string& file, const std::string& lock) {
             return "Cannot lock \"" + file + "\": its lock file \"" + lock +
                    "\" cannot be created: File too large";
         },
         false,
         [] {
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit limit{};
             ::getrlimit(RLIMIT_FSIZE, &limit);
             limit.rlim_cur = 0;
             ::setrlimit(RLIMIT_FSIZE, &limit);
         }},
    };
    for (const Case& c : cases) {
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const std::string folder = root.filePath("settings").toStdString();
        fs::create_directory(folder);
        const std::string file = folder + "/settings.ini";
        const std::string lock = file + ".lock";
        writeFile(file, "[Server]\nhost=file.example\n");
        const FileState before = stateOf(file);
        c.make(file, lock);

        const auto started = std::chrono::steady_clock::now();
        const auto output = runInChild(
            [&] {
                const auto log = recordChildLog();
                const ScopedFilePermissions permissions;
                if (!permissions.active()) {
                    return std::string("permission bits cannot be made to hold\n");
                }
                c.inChild();
                Config config(QString::fromStdString(file), 300ms);
                config.setProxyParams({QStringLiteral("new.example"), 2, true});
                return report(config.writeProxyParams(), *log);
            },
            saveDeadline);
        const auto took = std::chrono::steady_clock::now() - started;
        const bool lockLeft = fs::exists(lock);
        held.reset();
        fs::permissions(folder, fs::perms::owner_all);

        ASSERT_TRUE(output) << c.name << ": the save did not return";
        EXPECT_LT(took, 10s) << c.name;
        const Reported reported = parse(*output);
        const std::string expected = c.expected(file, lock);
        if (expected == "saved") {
            EXPECT_EQ(reported.result, "saved") << c.name;
            EXPECT_NE(readFile(file).find("host=new.example"), std::string::npos) << c.name;
        } else {
            EXPECT_EQ(reported.result, "The settings could not be saved. " + expected + ".")
                << c.name;
            EXPECT_NE(reported.log.find("error|Saving the settings in '" + file +
                                        "' failed: " + expected),
                      std::string::npos)
                << c.name << ": " << reported.log;
            const FileState after = stateOf(file);
            EXPECT_EQ(after.bytes, before.bytes) << c.name;
            EXPECT_EQ(after.inode, before.inode) << c.name;
        }
        EXPECT_EQ(lockLeft, c.lockStays) << c.name;
    }
}

} // namespace
