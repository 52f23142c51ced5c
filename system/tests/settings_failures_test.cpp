// Saves of the settings that fail as they do on users' machines, each in a child process so that
// its limits and lost privileges stay there and a hang is cut short: root included.

#include "system/config.h"
#include "system/tests/child_run.h"
#include "system/tests/file_permissions.h"
#include "system/unique_fd.h"
#include "testing/test_files.h"

#include <QLockFile>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sched.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

// The lock wait the tests give a save.
constexpr auto lockWait = 300ms;
// Only cuts a save that hangs. Past its lock wait a save has no time limit of its own: the disk
// takes what it takes to write and flush the copy, and on a loaded machine that is many seconds.
constexpr auto saveDeadline = 180s;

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

// In the child: makes every write of a file grow at most to the limit, for root too.
void limitFileSize(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Reads of the files whose names start with readFaultPrefix fail with EIO (lock files excepted):
// the first readFaultsLeft of them, or all when it is negative. Set only in a child.
char readFaultPrefix[4096];
int readFaultsLeft = 0;

bool readFails(int fd) {
    if (readFaultPrefix[0] == '\0' || readFaultsLeft == 0) {
        return false;
    }
    char name[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), name, sizeof name - 1);
    if (length <= 0) {
        return false;
    }
    const std::string_view file(name, static_cast<std::size_t>(length));
    if (!file.starts_with(readFaultPrefix) || file.ends_with(".lock") ||
        file.ends_with(".rmlock")) {
        return false;
    }
    if (readFaultsLeft > 0) {
        --readFaultsLeft;
    }
    return true;
}

void failReadsOf(const std::string& prefix, int count) {
    ASSERT_LT(prefix.size(), sizeof readFaultPrefix);
    std::copy(prefix.begin(), prefix.end(), readFaultPrefix);
    readFaultPrefix[prefix.size()] = '\0';
    readFaultsLeft = count;
}

// In the child: the folder becomes a read-only file system of its own, a read-only bind mount in
// a mount namespace of the child's; root makes it as root, another user in a user namespace of
// its own, where the system allows one. Empty, or why it could not be made.
std::string mountReadOnly(const std::string& folder) {
    const auto failed = [](const std::string& what) { return what + ": " + std::strerror(errno); };
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t user = ::getuid();
        const gid_t group = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return failed("a mount namespace of its own");
        }
        writeFile("/proc/self/setgroups", "deny");
        writeFile("/proc/self/uid_map", "0 " + std::to_string(user) + " 1");
        writeFile("/proc/self/gid_map", "0 " + std::to_string(group) + " 1");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return failed("private mounts");
    }
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return failed("a bind mount of " + folder);
    }
    // The flags that the mount holds from its parent stay.
    struct statvfs status {};
    if (::statvfs(folder.c_str(), &status) != 0) {
        return failed("the flags of " + folder);
    }
    unsigned long flags = MS_BIND | MS_REMOUNT | MS_RDONLY;
    const std::pair<unsigned long, unsigned long> kept[] = {
        {ST_NOSUID, MS_NOSUID},   {ST_NODEV, MS_NODEV},           {ST_NOEXEC, MS_NOEXEC},
        {ST_NOATIME, MS_NOATIME}, {ST_NODIRATIME, MS_NODIRATIME}, {ST_RELATIME, MS_RELATIME}};
    for (const auto& [held, flag] : kept) {
        if ((status.f_flag & held) != 0) {
            flags |= flag;
        }
    }
    if (::mount(nullptr, folder.c_str(), nullptr, flags, nullptr) != 0) {
        return failed("a read-only mount of " + folder);
    }
    return {};
}

} // namespace

// Every read of this program goes through here, so that a test can make the disk fail a read.
extern "C" ssize_t read(int fd, void* buffer, size_t size) {
    using Read = ssize_t (*)(int, void*, size_t);
    static const auto next = reinterpret_cast<Read>(::dlsym(RTLD_NEXT, "read"));
    if (readFails(fd)) {
        errno = EIO;
        return -1;
    }
    return next(fd, buffer, size);
}

namespace {

// A save that cannot put the whole file on the disk, or cannot read what it must keep, fails
// and leaves the file as it was: the settings library says nothing of a write that failed as it
// closed its file, nor of a read that failed, which it takes for an empty file.
TEST(SettingsSaveFailureTest, ASaveThatCannotKeepTheFileWholeLeavesItAsItWas) {
    const std::string stored = "[Credentials]\nclientId=stored-id\nsecret=stored-secret\n\n"
                               "[Extra]\npadding=" +
                               std::string(600, 'p') +
                               "\n\n[Server]\nhost=file.example\nport=1000\n";
    const std::string longText(600, 'x');
    const auto saveServer = [](Config& config) {
        config.setProxyParams({QStringLiteral("new.example"), 2, true});
        return config.writeProxyParams();
    };
    // Where the value written last, "secured", begins in the file that the server save writes.
    std::size_t lastValueStart = 0;
    {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const std::string file = dir.filePath("settings.ini").toStdString();
        writeFile(file, stored);
        Config config(QString::fromStdString(file));
        ASSERT_TRUE(saveServer(config));
        const std::string saved = readFile(file);
        ASSERT_TRUE(saved.ends_with("\nsecured=true\n")) << saved;
        lastValueStart = saved.size() - std::string("true\n").size();
        ASSERT_LT(stored.size(), lastValueStart);
    }
    const auto whole = [](const std::string& why) {
        return [why](const std::string& file) {
            return "Cannot write \"" + file + "\" whole (is the disk full?): " + why;
        };
    };
    struct Case {
        const char* name;
        std::function<SharedFileResult(Config&)> save;
        // The start of the save's error.
        std::function<std::string(const std::string& file)> expected;
        // Puts the fault in place in the saving child.
        std::function<void(const std::string& file)> fault;
        // What the child holds afterwards: host/clientId.
        std::string held = "file.example/stored-id";
        mode_t mode = 0600;
        // The sign-in's check, which saves nothing: logged as such, in the save's words.
        bool check = false;
    };
    const Case cases[] = {
        {"server values beyond a size limit",
         [&](Config& config) {
             config.setProxyParams({QString::fromStdString(longText), 2, true});
             return config.writeProxyParams();
         },
         whole(""), [](const std::string&) { limitFileSize(1024); }},
        {"credentials beyond a size limit",
         [&](Config& config) {
             config.setCredentials({longText, longText});
             return config.writeCredentials();
         },
         whole(""), [](const std::string&) { limitFileSize(1024); }},
        // The check reads back its copy as the save does: a short write fails it before the
        // browser opens, not the save after the sign-in.
        {"the check of credentials beyond a size limit",
         [](Config& config) { return config.checkCredentialsCanBeSaved(); }, whole(""),
         [](const std::string&) { limitFileSize(1024); }, "file.example/stored-id", 0600, true},
        // Every key is there; the last value is not.
        {"a copy cut inside the last value", saveServer,
         whole("\"Server/secured\" reads back differently"),
         [&](const std::string&) { limitFileSize(lastValueStart); }},
        // The library edits an empty file.
        {"the settings library cannot read the copy", saveServer,
         whole("\"Credentials/clientId\" is missing when it is read back"),
         [](const std::string& file) { failReadsOf(file + ".", 1); }},
        {"no read of the copy succeeds", saveServer,
         [](const std::string& file) {
             return "Cannot read back the copy of \"" + file + "\": Input/output error";
         },
         [](const std::string& file) { failReadsOf(file + ".", -1); }},
        // Root included: its capabilities are lowered.
        {"the file cannot be opened", saveServer,
         [](const std::string& file) { return "Cannot read \"" + file + "\": Permission denied"; },
         [](const std::string& file) { fs::permissions(file, fs::perms::none); },
         "file.example/stored-id", 0},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const std::string file = dir.filePath("settings.ini").toStdString();
        writeFile(file, stored);
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);

        const auto output = runInChild(
            [&] {
                const auto log = recordChildLog();
                const ScopedFilePermissions permissions;
                if (!permissions.active()) {
                    return std::string("permission bits cannot be made to hold\n");
                }
                Config config(QString::fromStdString(file));
                c.fault(file);
                const SharedFileResult result = c.save(config);
                // What is held afterwards is the file's.
                const std::string held = config.getProxyParams().host.toStdString() + "/" +
                                         config.getCredentials().clientId;
                return report(result, *log) + "held|" + held + "\n";
            },
            saveDeadline);
        const FileState after = stateOf(file);
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);

        ASSERT_TRUE(output) << c.name;
        const Reported reported = parse(*output);
        const std::string expected = c.expected(file);
        EXPECT_EQ(reported.result.rfind("The settings could not be saved. " + expected, 0), 0u)
            << c.name << ": " << reported.result;
        const std::string logged =
            c.check ? "error|The settings in '" + file +
                          "' cannot be saved now (checked; nothing was saved): " + expected
                    : "error|Saving the settings in '" + file + "' failed: " + expected;
        EXPECT_NE(reported.log.find(logged), std::string::npos) << c.name << ": " << reported.log;
        EXPECT_NE(reported.log.find("held|" + c.held + "\n"), std::string::npos)
            << c.name << ": " << reported.log;
        EXPECT_EQ(readFile(file), stored) << c.name;
        EXPECT_EQ(after.mode & 07777, c.mode) << c.name;
        // Neither the copy nor a lock file stays.
        EXPECT_EQ(namesIn(dir.path().toStdString()), std::vector<std::string>{"settings.ini"})
            << c.name;
    }
}

// Another program that writes or removes the file without taking the lock, while a save holds
// it: what it did stays, and the save says why it failed.
TEST(SettingsSaveFailureTest, AFileChangedByAnotherProgramDuringASaveIsNotOverwritten) {
    const std::string stored = "[Server]\nhost=file.example\n";
    struct Case {
        const char* name;
        // What the file then holds; nothing when it was removed.
        std::optional<std::string> other;
        std::function<void(const std::string& file, const std::optional<std::string>& other)>
            change;
    };
    const Case cases[] = {
        {"renamed onto it", "[Server]\nhost=renamed.example\n",
         [](const std::string& file, const std::optional<std::string>& other) {
             writeFile(file + ".other", *other);
             fs::rename(file + ".other", file);
         }},
        {"rewritten in place", "[Server]\nhost=longer.other.example\n",
         [](const std::string& file, const std::optional<std::string>& other) {
             writeFile(file, *other);
         }},
        // Only the modification time tells.
        {"rewritten in place at the same size", "[Server]\nhost=same.example\n",
         [](const std::string& file, const std::optional<std::string>& other) {
             writeFile(file, *other);
         }},
        {"removed", std::nullopt,
         [](const std::string& file, const std::optional<std::string>&) { fs::remove(file); }},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const std::string file = dir.filePath("settings.ini").toStdString();
        writeFile(file, stored);
        // Older than the clock's resolution, so that a rewrite now changes the time.
        const timespec past[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 60, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), past, 0), 0);

        const SharedFileResult result =
            writeSettingsFile(QString::fromStdString(file), [&](QSettings& settings) {
                settings.setValue("Server/host", "mine.example");
                c.change(file, c.other);
            });

        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(),
                  "Cannot replace \"" + file + "\": another program changed it during the save")
            << c.name;
        if (c.other) {
            EXPECT_EQ(readFile(file), *c.other) << c.name;
            EXPECT_EQ(namesIn(dir.path().toStdString()), std::vector<std::string>{"settings.ini"})
                << c.name;
        } else {
            EXPECT_EQ(namesIn(dir.path().toStdString()), std::vector<std::string>{}) << c.name;
        }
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

// Sets the file's modification time to the given seconds from now.
void setModifiedIn(const std::string& path, std::time_t seconds) {
    const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Taking the lock waits a bounded time; a lock left by a writer that ended, whether it names its
// process or not, is removed where it can be, and so are the copies that such a writer left;
// otherwise the save fails and says why, and nothing hangs.
TEST(SettingsSaveFailureTest, WhatOtherWritersLeftIsRemovedOrFailsTheSaveInTime) {
    struct Case {
        const char* name;
        // Puts the obstacle in place beside the file.
        std::function<void(const std::string& file, const std::string& lock)> make;
        // The save's result: "saved" or the start of its error.
        std::function<std::string(const std::string& file, const std::string& lock)> expected;
        // The names in the file's folder afterwards, besides the file.
        std::vector<std::string> left;
        // Changes the saving child before it saves.
        std::function<void()> inChild = [] {};
    };
    std::vector<std::unique_ptr<QLockFile>> held;
    std::vector<sys::UniqueFd> opened;
    const auto saved = [](const std::string&, const std::string&) { return std::string("saved"); };
    const Case cases[] = {
        {"stale lock",
         [](const std::string&, const std::string& lock) { writeLockFile(lock, endedProcessId()); },
         saved,
         {}},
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
         {"settings.ini.lock"}},
        // Its writer was killed before it wrote its process id.
        {"lock naming no process, left long ago",
         [](const std::string&, const std::string& lock) {
             writeFile(lock, "");
             setModifiedIn(lock, -60);
         },
         saved,
         {}},
        {"lock naming no process, just left",
         [](const std::string&, const std::string& lock) { writeFile(lock, ""); },
         saved,
         {}},
        {"lock naming no process, held",
         [&](const std::string&, const std::string& lock) {
             writeFile(lock, "");
             setModifiedIn(lock, -60);
             opened.emplace_back(::open(lock.c_str(), O_RDONLY | O_CLOEXEC));
             ASSERT_EQ(::flock(opened.back().get(), LOCK_EX), 0);
         },
         [](const std::string& file, const std::string& lock) {
             return "Cannot lock \"" + file + "\": its lock file \"" + lock +
                    "\" is held by a running process: try again later";
         },
         {"settings.ini.lock"}},
        {"lock held by a running writer",
         [&](const std::string&, const std::string& lock) {
             held.push_back(std::make_unique<QLockFile>(QString::fromStdString(lock)));
             ASSERT_TRUE(held.back()->tryLock(0));
         },
         [](const std::string& file, const std::string& lock) {
             return "Cannot lock \"" + file + "\": its lock file \"" + lock +
                    "\" is held by process " + std::to_string(::getpid()) +
                    ", which is still running: try again later";
         },
         {"settings.ini.lock"}},
        // As on a full disk: the lock file is made but its text cannot be written.
        {"no room for the lock file's text",
         [](const std::string&, const std::string&) {},
         [](const std::string& file, const std::string& lock) {
             return "Cannot lock \"" + file + "\": its lock file \"" + lock +
                    "\" cannot be created: File too large";
         },
         {},
         [] {
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit limit{};
             ::getrlimit(RLIMIT_FSIZE, &limit);
             limit.rlim_cur = 0;
             ::setrlimit(RLIMIT_FSIZE, &limit);
         }},
        // Copies, the settings library's files of a copy and copy locks of writers that were
        // killed go; those of a running writer, recent ones and other files stay.
        {"copies left by earlier writers",
         [&](const std::string& file, const std::string&) {
             for (const char* old :
                  {".saving-Ab12Cd", ".saving-Ab12Cd.lock", ".saving-Xy34Zw.Qr56St",
                   ".saving-Ij78Kl", ".backup", ".saving-toolong1", ".saving-Mn90Op.lock.rmlock"}) {
                 writeFile(file + old, "[Credentials]\nsecret=s\n");
                 setModifiedIn(file + old, -60);
             }
             writeLockFile(file + ".saving-Ab12Cd.lock", endedProcessId());
             setModifiedIn(file + ".saving-Ab12Cd.lock", -60);
             writeFile(file + ".saving-Ef56Gh", "recent\n");
             setModifiedIn(file + ".saving-Ef56Gh", 600);
             held.push_back(
                 std::make_unique<QLockFile>(QString::fromStdString(file + ".saving-Ij78Kl.lock")));
             ASSERT_TRUE(held.back()->tryLock(0));
         },
         saved,
         {"settings.ini.backup", "settings.ini.saving-Ef56Gh", "settings.ini.saving-Ij78Kl",
          "settings.ini.saving-Ij78Kl.lock", "settings.ini.saving-toolong1"}},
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
                Config config(QString::fromStdString(file), lockWait);
                config.setProxyParams({QStringLiteral("new.example"), 2, true});
                return report(config.writeProxyParams(), *log);
            },
            saveDeadline);
        const auto took = std::chrono::steady_clock::now() - started;
        std::vector<std::string> left = namesIn(folder);
        held.clear();
        opened.clear();
        fs::permissions(folder, fs::perms::owner_all);

        ASSERT_TRUE(output) << c.name << ": the save did not return";
        const Reported reported = parse(*output);
        const std::string expected = c.expected(file, lock);
        // A lock that another writer holds, or one that cannot be removed, is waited for the
        // whole lock wait before the save gives up; how much longer the wait may last in all is
        // the lock's own tests' matter.
        if (expected.ends_with("try again later") ||
            expected.find("left behind") != std::string::npos) {
            EXPECT_GE(took, lockWait) << c.name;
        }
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
        std::vector<std::string> expectedLeft = c.left;
        expectedLeft.push_back("settings.ini");
        std::sort(expectedLeft.begin(), expectedLeft.end());
        EXPECT_EQ(left, expectedLeft) << c.name;
    }
}

// A settings folder on a read-only file system is told as such by the sign-in's check and by each
// save, in the same words: the lock library says of it only that it may not write there, and a
// person would look for a permission that is fine.
TEST(SettingsSaveFailureTest, ASettingsFolderOnAReadOnlyFileSystemIsToldAsSuch) {
    struct Case {
        const char* name;
        bool folderMade;
        bool fileMade;
    };
    const Case cases[] = {
        {"the file in it", true, true},
        {"no file in it", true, false},
        {"the settings folder not made, in a read-only folder", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const std::string readOnly = root.filePath("shared").toStdString();
        const std::string folder = c.folderMade ? readOnly : readOnly + "/settings";
        const std::string file = folder + "/settings.ini";
        fs::create_directories(readOnly);
        if (c.fileMade) {
            writeFile(file, "[Server]\nhost=file.example\n");
        }

        const auto output = runInChild(
            [&] {
                if (const std::string why = mountReadOnly(readOnly); !why.empty()) {
                    return "no read-only file system: " + why;
                }
                const auto log = recordChildLog();
                Config config(QString::fromStdString(file), lockWait);
                const std::string checked = report(config.checkCredentialsCanBeSaved(), *log);
                config.setCredentials({"aWQ=", "cGFpcg=="});
                const SharedFileResult credentials = config.writeCredentials();
                config.setProxyParams({QStringLiteral("new.example"), 2, true});
                const SharedFileResult server = config.writeProxyParams();
                return checked + "\x1f" + (credentials ? "saved" : credentials.error()) + "\x1f" +
                       (server ? "saved" : server.error());
            },
            saveDeadline);
        ASSERT_TRUE(output);
        if (output->starts_with("no read-only file system: ")) {
            if (::geteuid() == 0) {
                FAIL() << *output;
            }
            GTEST_SKIP() << *output << " (root makes one)";
        }
        const auto first = output->find('\x1f');
        const auto second = output->find('\x1f', first + 1);
        const Reported checked = parse(output->substr(0, first));
        const std::string credentials = output->substr(first + 1, second - first - 1);
        const std::string server = output->substr(second + 1);

        const std::string why =
            c.folderMade
                ? "Cannot lock \"" + file + "\": its lock file \"" + file +
                      ".lock\" cannot be created: Read-only file system"
                : "The settings folder \"" + folder + "\" cannot be created: Read-only file system";
        const std::string told = "The settings could not be saved. " + why;
        EXPECT_EQ(checked.result.rfind(told, 0), 0u) << checked.result;
        EXPECT_NE(checked.log.find("error|The settings in '" + file +
                                   "' cannot be saved now (checked; nothing was saved): " + why),
                  std::string::npos)
            << checked.log;
        EXPECT_EQ(credentials.rfind(told, 0), 0u) << credentials;
        EXPECT_EQ(server.rfind(told, 0), 0u) << server;
        EXPECT_EQ(fs::exists(file), c.fileMade);
    }
}

} // namespace
