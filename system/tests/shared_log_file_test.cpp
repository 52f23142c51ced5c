#include "system/fd_io.h"
#include "system/shared_log_file.h"
#include "system/unique_fd.h"
#include "testing/test_files.h"

#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <poll.h>
#include <regex>
#include <spdlog/logger.h>
#include <spdlog/spdlog.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;
using utils::SharedRotatingFileSink;

class SharedLogFileTest : public testing::Test {
protected:
    std::string at(const std::string& name) const {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }

    // The folder as README has an administrator make the shared one: writable by all, not
    // sticky.
    void makeShared() { ASSERT_EQ(::chmod(dir.path().toLocal8Bit().constData(), 0777), 0); }

    QTemporaryDir dir;
};

std::shared_ptr<spdlog::logger> lineLogger(std::shared_ptr<SharedRotatingFileSink> sink) {
    auto logger = std::make_shared<spdlog::logger>("sharedLogFileTest", std::move(sink));
    logger->set_pattern("%v");
    return logger;
}

// Lines of the kept files by writer: the numbers in the order found, and the lines that are no
// writer's whole line.
struct Kept {
    std::map<std::string, std::vector<int>> numbers;
    std::vector<std::string> broken;
};

// The files are read in the order given: the oldest first.
Kept keptLines(const std::vector<std::string>& files) {
    static const std::regex line(R"(([a-z]+) (\d{4}) \.+)");
    Kept kept;
    for (const std::string& file : files) {
        std::istringstream text(readFile(file));
        for (std::string each; std::getline(text, each);) {
            std::smatch match;
            if (std::regex_match(each, match, line)) {
                kept.numbers[match[1]].push_back(std::stoi(match[2]));
            } else {
                kept.broken.push_back(each);
            }
        }
    }
    return kept;
}

// Two controllers, a busy one and a quiet one, append to one small log at once, each through a
// sink of its own (as two processes would: each opens the file itself). Whoever rotates it, each
// writer's lines since its oldest kept one are in the files once and in the order written, read
// from the oldest copy to the log, the quiet writer's last line included; each rotated file was
// full when it was moved (one rotation for one crossing), and no file is beyond the number kept
// or past the size, but for the lines that may have been written without the lock.
TEST_F(SharedLogFileTest, TwoWritersKeepEveryLineWhoeverRotates) {
    constexpr std::size_t maxSize = 4096;
    constexpr std::size_t maxFiles = 3;
    constexpr int busyLines = 600;
    constexpr int quietLines = 20;
    constexpr int busyPerQuiet = 30;
    constexpr std::size_t lineSize = 40;
    const std::string log = at("shared.log");
    auto busy = lineLogger(std::make_shared<SharedRotatingFileSink>(log, maxSize, maxFiles));
    auto quiet = lineLogger(std::make_shared<SharedRotatingFileSink>(log, maxSize, maxFiles));
    const auto text = [](const char* who, int number) {
        const std::string start = fmt::format("{} {:04} ", who, number);
        return start + std::string(lineSize - start.size() - 1, '.');
    };
    // A line is written without the lock only once its call has taken the whole wait for the
    // lock, and the writer's next lines may be too: each may take a file past the size.
    std::atomic<std::size_t> mayBeWithoutLock{0};
    const auto write = [&](spdlog::logger& logger, const char* who, int number, bool& waitedOut) {
        const auto start = std::chrono::steady_clock::now();
        logger.info(text(who, number));
        waitedOut =
            waitedOut || std::chrono::steady_clock::now() - start >= utils::sharedLogLockWait;
        if (waitedOut) {
            ++mayBeWithoutLock;
        }
    };
    std::atomic<int> busyWritten{0};
    std::thread busyWriter([&] {
        bool waitedOut = false;
        for (int i = 1; i <= busyLines; ++i) {
            write(*busy, "busy", i, waitedOut);
            busyWritten.store(i);
        }
    });
    // Its lines among the busy one's, and its last after all of them.
    bool quietWaitedOut = false;
    for (int i = 1; i < quietLines; ++i) {
        while (busyWritten.load() < i * busyPerQuiet) {
            std::this_thread::yield();
        }
        write(*quiet, "quiet", i, quietWaitedOut);
    }
    busyWriter.join();
    write(*quiet, "quiet", quietLines, quietWaitedOut);
    const std::size_t sizeBound = maxSize + mayBeWithoutLock.load() * lineSize;

    // The oldest first.
    std::vector<std::string> files;
    for (std::size_t i = maxFiles + 1; i-- > 0;) {
        files.push_back(utils::rotatedLogName(log, i));
        ASSERT_TRUE(fs::exists(files.back())) << files.back();
        EXPECT_LE(fs::file_size(files.back()), sizeBound) << files.back();
        if (i > 0) {
            EXPECT_GT(fs::file_size(files.back()), maxSize - lineSize) << files.back();
        }
    }
    EXPECT_FALSE(fs::exists(utils::rotatedLogName(log, maxFiles + 1)));
    const Kept kept = keptLines(files);
    EXPECT_TRUE(kept.broken.empty()) << kept.broken.front();
    const std::map<std::string, int> last{{"busy", busyLines}, {"quiet", quietLines}};
    for (const auto& [who, lastNumber] : last) {
        SCOPED_TRACE(who);
        const auto found = kept.numbers.find(who);
        ASSERT_NE(found, kept.numbers.end());
        const std::vector<int>& numbers = found->second;
        ASSERT_LE(numbers.front(), lastNumber);
        // Each since the oldest kept, once and in order.
        std::vector<int> written(static_cast<std::size_t>(lastNumber - numbers.front() + 1));
        std::iota(written.begin(), written.end(), numbers.front());
        const auto [got, due] =
            std::mismatch(numbers.begin(), numbers.end(), written.begin(), written.end());
        const auto shown = [](auto it, const std::vector<int>& in) {
            return it == in.end() ? std::string("none") : std::to_string(*it);
        };
        EXPECT_EQ(numbers, written) << "first out of place: line " << shown(got, numbers)
                                    << ", due: line " << shown(due, written);
    }
    // Each rotated file holds whole lines up to its size: the busy one's fill them.
    EXPECT_GE(kept.numbers.at("busy").size(), maxFiles * (maxSize / lineSize) - quietLines);
}

// Another process's rotation moved the file that a sink holds: its next line goes to the file
// at the log's name, and the moved copy keeps what it had.
TEST_F(SharedLogFileTest, WritesToTheFileAtTheNameOnceItsOwnWasMovedAway) {
    const std::string log = at("moved.log");
    auto logger = lineLogger(std::make_shared<SharedRotatingFileSink>(log, 4096, 3));
    logger->info("before");
    ASSERT_EQ(::rename(log.c_str(), at("moved.1.log").c_str()), 0);
    writeFile(log, "another controller's first line\n");
    logger->info("after");
    EXPECT_EQ(readFile(at("moved.1.log")), "before\n");
    EXPECT_EQ(readFile(log), "another controller's first line\nafter\n");

    // Moved away with nothing at the name: the sink makes the file.
    ASSERT_EQ(::rename(log.c_str(), at("moved.2.log").c_str()), 0);
    logger->info("made again");
    EXPECT_EQ(readFile(log), "made again\n");
}

// Another controller writing the log: it holds the lock on the file at the name as a sink does,
// flock() on a descriptor of its own, and moves the log on under it as its rotation would.
class RotatingWriter {
public:
    RotatingWriter(std::string log, std::size_t maxFiles, std::string full)
        : log_(std::move(log)), maxFiles_(maxFiles), full_(std::move(full)),
          held_(::open(log_.c_str(), O_WRONLY | O_CLOEXEC)) {
        EXPECT_TRUE(held_ && ::flock(held_.get(), LOCK_EX | LOCK_NB) == 0) << log_;
    }

    // Moves the file at the name to the first copy, and the copies on, and starts the log again,
    // full, with its lock taken. The moved file's lock is let go of, or kept.
    void moveOn(bool keepMovedLock) {
        for (std::size_t i = maxFiles_; i > 0; --i) {
            ::rename(utils::rotatedLogName(log_, i - 1).c_str(),
                     utils::rotatedLogName(log_, i).c_str());
        }
        sys::UniqueFd started(::open(log_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        ASSERT_TRUE(started) << log_;
        ASSERT_TRUE(sys::writeAll(started.get(), full_));
        ASSERT_EQ(::flock(started.get(), LOCK_EX | LOCK_NB), 0);
        if (keepMovedLock) {
            kept_.push_back(std::move(held_));
        }
        held_ = std::move(started);
        ++moves_;
    }

    void letGo() {
        held_.reset();
        kept_.clear();
    }

    int moves() const { return moves_; }

private:
    std::string log_;
    std::size_t maxFiles_;
    std::string full_;
    sys::UniqueFd held_;
    std::vector<sys::UniqueFd> kept_;
    int moves_ = 0;
};

// Another controller moves the log on while a sink waits for its lock, each time leaving a full
// file at the name: however often that happens during the wait, whether the file that the sink
// waits for is moved past the last copy kept, and whether its lock is let go of or kept, the
// sink's line goes to the file at the name, and each copy kept holds just what it had. A line that
// had the lock within the wait moved the full file on first; one written without it took the
// whole wait, and may take the file past the size.
TEST_F(SharedLogFileTest, WritesToTheFileAtTheNameThatTheLogMovedOnToDuringTheWait) {
    struct Case {
        const char* name;
        int moves;
        int movesPerTry;
        bool keepMovedLock;
        std::size_t maxFiles;
    };
    // Many more tries than a line once had.
    const Case cases[] = {{"the lock let go of after each move", 12, 1, false, 20},
                          {"moved past the last copy at each try", 40, 4, false, 3},
                          {"the moved file's lock kept", 1, 1, true, 20}};
    constexpr std::size_t maxSize = 4096;
    const std::string full = std::string(maxSize - 1, '.') + "\n";
    const auto shown = [&](const std::string& text) {
        return text.starts_with(full) ? "a full file, then \"" + text.substr(full.size()) + '"'
                                      : '"' + text + '"';
    };
    int logs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = at(fmt::format("moving-{}.log", ++logs));
        std::optional<RotatingWriter> other;
        // Called in this thread, while the sink waits for the lock that the other one holds.
        const auto lockTaken = [&] {
            if (!other) {
                ADD_FAILURE() << "the lock was taken before the other controller wrote the log";
            } else if (other->moves() < c.moves) {
                for (int i = 0; i < c.movesPerTry; ++i) {
                    other->moveOn(c.keepMovedLock);
                }
            } else if (!c.keepMovedLock) {
                other->letGo();
            }
        };
        auto logger = lineLogger(std::make_shared<SharedRotatingFileSink>(
            log, maxSize, c.maxFiles, utils::LogFileCheckedHook(), lockTaken));
        logger->info("before");
        other.emplace(log, c.maxFiles, full);
        const auto start = std::chrono::steady_clock::now();
        logger->info("the line");
        const bool waitedOut = std::chrono::steady_clock::now() - start >= utils::sharedLogLockWait;
        const int moves = other->moves();
        other.reset();
        EXPECT_GE(moves, 1);

        const std::string atName = readFile(log);
        const bool movedOnByTheSink = atName == "the line\n";
        const bool pastTheSize = atName == full + "the line\n";
        EXPECT_TRUE(movedOnByTheSink || pastTheSize) << shown(atName);
        EXPECT_TRUE(!pastTheSize || waitedOut) << "written past the size without the whole wait";
        // The newest copy first; the oldest is the file that the sink started on.
        const auto made = static_cast<std::size_t>(moves + (movedOnByTheSink ? 1 : 0));
        const std::size_t kept = std::min(made, c.maxFiles);
        for (std::size_t i = 1; i <= kept; ++i) {
            const std::string copy = utils::rotatedLogName(log, i);
            EXPECT_EQ(shown(readFile(copy)), shown(i == made ? "before\n" : full)) << copy;
        }
        EXPECT_FALSE(fs::exists(utils::rotatedLogName(log, kept + 1)));
    }
}

// Another process that takes the log's lock as a sink does, flock() on a descriptor of its own, and
// keeps it until released or for holdFor.
class LockHolder {
public:
    LockHolder(const std::string& path, std::chrono::seconds holdFor) {
        int ready[2];
        int release[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) {
            return;
        }
        if (::pipe2(release, O_CLOEXEC) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(holdFor);
        child_ = ::fork();
        if (child_ == 0) {
            // Nothing but system calls: the parent may have other threads.
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], "l", 1) != 1) {
                ::_exit(1);
            }
            pollfd released{release[0], POLLIN, 0};
            while (::poll(&released, 1, static_cast<int>(ms.count())) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_.reset(release[1]);
        const sys::UniqueFd told(ready[0]);
        if (child_ < 0) {
            return;
        }
        // The child's word, or the end of its pipe when it ended without the lock.
        char word = 0;
        ssize_t n = 0;
        while ((n = ::read(told.get(), &word, 1)) < 0 && errno == EINTR) {
        }
        holding_ = n == 1;
    }

    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    ~LockHolder() {
        release_.reset();
        if (child_ > 0) {
            int status = 0;
            while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }

    // Whether the child took the lock.
    bool holding() const { return holding_; }

    // Whether the lock is still taken by someone: the child, until it lets go.
    static bool taken(const std::string& path) {
        const sys::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            return false;
        }
        return errno == EWOULDBLOCK;
    }

private:
    pid_t child_ = -1;
    // Closing it ends the hold.
    sys::UniqueFd release_;
    bool holding_ = false;
};

// Another process keeps the log's lock much longer than a sink waits for it, a second: the sink
// waits for the first line only, and writes it and the next ones to the log without the lock, all
// before the holder lets go.
TEST_F(SharedLogFileTest, WritesWithoutTheLockThatAnotherProcessKeeps) {
    const std::string log = at("locked.log");
    auto logger = lineLogger(std::make_shared<SharedRotatingFileSink>(log, 4096, 3));
    logger->info("before");
    // Far past one wait; and a wait for each line would outlast it.
    const LockHolder holder(log, std::chrono::seconds(30));
    ASSERT_TRUE(holder.holding());
    constexpr int lines = 40;
    std::string expected = "before\n";
    for (int i = 1; i <= lines; ++i) {
        logger->info("line {}", i);
        expected += fmt::format("line {}\n", i);
    }
    EXPECT_TRUE(LockHolder::taken(log)) << "the lines were written once the holder let go";
    EXPECT_EQ(readFile(log), expected);
}

// The log's name is refused once the file that a sink holds has been moved away, as another
// process's rotation does, and something else stands at the name: each line goes to the file
// held, and what stands at the name is left as it was.
TEST_F(SharedLogFileTest, KeepsTheLineInTheFileHeldWhileTheNameIsRefused) {
    ASSERT_NO_FATAL_FAILURE(makeShared());
    const std::string target = at("target");
    struct Case {
        const char* name;
        std::string log;
        // Where the file held ends up.
        std::string held;
        std::function<void(const std::string& log)> plant;
        std::function<void(const std::string& log)> check;
    };
    const Case cases[] = {
        {"a fifo", at("fifo.log"), at("fifo.1.log"),
         [&](const std::string& log) {
             ASSERT_EQ(::rename(log.c_str(), at("fifo.1.log").c_str()), 0);
             ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0);
         },
         [](const std::string& log) { EXPECT_TRUE(fs::is_fifo(log)); }},
        {"a link that another user could have put", at("link.log"), at("link.1.log"),
         [&](const std::string& log) {
             ASSERT_EQ(::rename(log.c_str(), at("link.1.log").c_str()), 0);
             fs::create_symlink(target, log);
         },
         [&](const std::string& log) {
             EXPECT_TRUE(fs::is_symlink(log));
             EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
         }},
        {"a file in place of the log's folder", at("folder/log"), at("moved/log"),
         [&](const std::string&) {
             ASSERT_EQ(::rename(at("folder").c_str(), at("moved").c_str()), 0);
             writeFile(at("folder"), "a file");
         },
         [&](const std::string&) { EXPECT_EQ(readFile(at("folder")), "a file"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto logger = lineLogger(std::make_shared<SharedRotatingFileSink>(c.log, 4096, 3));
        logger->info("before");
        ASSERT_NO_FATAL_FAILURE(c.plant(c.log));
        logger->info("kept");
        logger->info("kept too");
        EXPECT_EQ(readFile(c.held), "before\nkept\nkept too\n");
        c.check(c.log);
    }
}

// What stands at the name instead of a file.
enum class Kind { fifo, fifoWithReader, socket, device };

struct Planted {
    Kind kind;
    const char* name;
};

// Puts it at the path; a reader of a fifo, or the socket, stays open as long as the result.
std::optional<sys::UniqueFd> plant(const std::string& path, Kind kind) {
    switch (kind) {
    case Kind::fifo:
        return ::mkfifo(path.c_str(), 0666) == 0 ? std::optional(sys::UniqueFd()) : std::nullopt;
    case Kind::fifoWithReader:
        if (::mkfifo(path.c_str(), 0666) != 0) {
            return std::nullopt;
        }
        return sys::UniqueFd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    case Kind::socket: {
        sys::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) {
            return std::nullopt;
        }
        path.copy(address.sun_path, path.size());
        if (!fd ||
            ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            return std::nullopt;
        }
        return fd;
    }
    case Kind::device:
        // The null device's numbers; root alone makes one.
        return ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0
                   ? std::optional(sys::UniqueFd())
                   : std::nullopt;
    }
    return std::nullopt;
}

// Makes the sink on another thread. One that waits for a fifo's reader would never return: once
// the wait is over, the test opens the fifo for reading, which frees it, and reports it blocked.
std::string whyRefused(const std::string& log, const utils::LogFileCheckedHook& checked,
                       bool& blocked) {
    auto made = std::async(std::launch::async, [&]() -> std::string {
        try {
            SharedRotatingFileSink sink(log, 4096, 3, checked);
            return "opened";
        } catch (const spdlog::spdlog_ex& e) {
            return e.what();
        }
    });
    // Far beyond what a refusal takes: it is made without any wait.
    blocked = made.wait_for(std::chrono::seconds(20)) != std::future_status::ready;
    if (blocked) {
        const sys::UniqueFd reader(::open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    }
    return made.get();
}

// Nothing but a regular file is written: a fifo, a socket or a device at the name, there before
// the sink is made or put there between the check and the open, is refused at once.
TEST_F(SharedLogFileTest, RefusesAtOnceWhatIsNotARegularFile) {
    const Planted planted[] = {{Kind::fifo, "a fifo"},
                               {Kind::fifoWithReader, "a fifo with a reader"},
                               {Kind::socket, "a socket"},
                               {Kind::device, "a device"}};
    const std::string log = at("special.log");
    for (const Planted& p : planted) {
        for (const bool swapped : {false, true}) {
            SCOPED_TRACE(std::string(p.name) + (swapped ? ", swapped in" : ", there before"));
            fs::remove(log);
            if (p.kind == Kind::device && ::geteuid() != 0) {
                continue;
            }
            std::optional<sys::UniqueFd> held;
            utils::LogFileCheckedHook checked;
            if (swapped) {
                writeFile(log, "");
                checked = [&] {
                    if (fs::is_regular_file(fs::symlink_status(log))) {
                        fs::remove(log);
                        held = plant(log, p.kind);
                        EXPECT_TRUE(held) << log;
                    }
                };
            } else {
                held = plant(log, p.kind);
                ASSERT_TRUE(held) << log;
            }
            bool blocked = false;
            EXPECT_EQ(whyRefused(log, checked, blocked),
                      "Failed opening file " + log + " for writing: it is not a regular file");
            EXPECT_FALSE(blocked);
        }
    }
}

// Another user of the shared folder swaps something in between the check of the name and its
// opening: no link is followed to make or open a file, and a file that replaced the one checked
// is not taken for it; the file found instead stays as it was.
TEST_F(SharedLogFileTest, RefusesWhatIsSwappedInAfterTheCheck) {
    ASSERT_NO_FATAL_FAILURE(makeShared());
    const std::string log = at("swapped.log");
    const std::string target = at("target");
    struct Case {
        const char* name;
        bool logThere; // at the check
        std::function<void()> swap;
        std::string refusal;
        std::function<void()> check;
    };
    const std::string linkInShared = "Cannot follow the symbolic link \"" + log +
                                     "\": its folder \"" + dir.path().toStdString() +
                                     "\" can be written by other users";
    const Case cases[] = {
        {"a dangling link where the log is to be made", false,
         [&] { fs::create_symlink(target, log); }, linkInShared,
         [&] { EXPECT_FALSE(fs::exists(fs::symlink_status(target))); }},
        {"a link to a fifo in place of the log", true,
         [&] {
             ASSERT_EQ(::mkfifo(target.c_str(), 0666), 0);
             fs::remove(log);
             fs::create_symlink(target, log);
         },
         "Failed opening file " + log +
             " for writing: another program put a symbolic link at "
             "its name",
         [&] { EXPECT_TRUE(fs::is_fifo(target)); }},
        {"another file in place of the log", true,
         [&] {
             writeFile(target, "");
             ASSERT_EQ(::rename(target.c_str(), log.c_str()), 0);
         },
         "Cannot open \"" + log + "\": another program replaced it while it was opened",
         [&] { EXPECT_EQ(readFile(log), ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log);
        fs::remove(target);
        if (c.logThere) {
            writeFile(log, "");
        }
        bool blocked = false;
        EXPECT_EQ(whyRefused(log, c.swap, blocked), c.refusal);
        EXPECT_FALSE(blocked);
        c.check();
    }
}

TEST(RotatedLogName, PutsTheNumberBeforeTheExtension) {
    EXPECT_EQ(utils::rotatedLogName("/a/b.log", 0), "/a/b.log");
    EXPECT_EQ(utils::rotatedLogName("/a/b.log", 2), "/a/b.2.log");
    EXPECT_EQ(utils::rotatedLogName("/a/c.d/b", 1), "/a/c.d/b.1");
}

} // namespace
