// The lock on a shared file: when a lock that no running process holds is removed, and how long
// a writer waits while other writers take their turns.

#include "system/shared_file_lock.h"
#include "system/tests/child_run.h"
#include "testing/test_files.h"

#include <QLockFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::readFile;
using testing_support::runInChild;
using testing_support::writeFile;

// A lock file whose writer ended while it held it: made by the lock library in a child that
// exits without unlocking.
void leaveLockOfEndedWriter(const fs::path& lock) {
    const auto output = runInChild(
        [&] {
            QLockFile held(QString::fromStdString(lock.native()));
            if (!held.tryLock(0)) {
                return std::string("not locked");
            }
            ::_exit(0);
        },
        20s);
    ASSERT_EQ(output, std::string());
}

// A writer taking its turn: a new lock file, as the lock library writes one that this running
// process holds, put in place of the last at once. Empty when no such text could be had.
std::function<void()> turnTaker(const QTemporaryDir& dir, const fs::path& lock) {
    const fs::path probe = dir.filePath("probe.lock").toStdString();
    std::string heldText;
    {
        QLockFile held(QString::fromStdString(probe.native()));
        if (!held.tryLock(0)) {
            return {};
        }
        heldText = readFile(probe);
    }
    if (heldText.empty()) {
        return {};
    }
    const fs::path next = dir.filePath("next.lock").toStdString();
    return [next, lock, heldText] {
        writeFile(next, heldText);
        fs::rename(next, lock);
    };
}

// A writer may have just made its lock file and not yet locked it or written its process in it:
// a lock that no running process holds is removed only once it is older than the age given.
TEST(SharedFileLock, AnAbandonedLockIsRemovedOnlyOnceOlderThanTheWait) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path file = dir.filePath("settings.ini").toStdString();
    const fs::path lock = file.native() + ".lock";
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"naming no process", [&] { writeFile(lock, ""); }},
        {"naming a process that ended", [&] { leaveLockOfEndedWriter(lock); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(c.make());
        EXPECT_FALSE(removeAbandonedLock(lock, 60s));
        EXPECT_TRUE(fs::exists(lock));
        std::error_code gone; // when it was removed all the same
        fs::last_write_time(lock, fs::file_time_type::clock::now() - 61s, gone);
        EXPECT_TRUE(removeAbandonedLock(lock, 60s));
        EXPECT_FALSE(fs::exists(lock));
    }

    // Taking the lock past one that names no process (which the lock library keeps for 30 s)
    // waits until it is as old as the wait.
    const auto made = Clock::now();
    writeFile(lock, "");
    const auto taken = lockSharedFile(file, 500ms);
    ASSERT_TRUE(taken) << taken.error();
    // File times come from a clock that lags by up to a tick.
    EXPECT_GE(Clock::now() - made, 450ms);
}

// Writers that hand the lock on without a gap, each holding it for much less than the wait,
// for twice the wait in all: every new holder starts the wait again, so it ends with the lock.
TEST(SharedFileLock, EachNewHolderStartsTheWaitAgain) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path file = dir.filePath("settings.ini").toStdString();
    const fs::path lock = file.native() + ".lock";
    // Long enough that a loaded machine pausing the writers between two turns does not end it.
    constexpr auto lockWait = 3s;
    const auto takeTurn = turnTaker(dir, lock);
    ASSERT_TRUE(takeTurn);
    takeTurn();
    std::atomic<Clock::rep> waitBegan{0};
    auto writers = std::async(std::launch::async, [&] {
        const auto began = [&] { return Clock::time_point(Clock::duration(waitBegan.load())); };
        while (waitBegan.load() == 0 || Clock::now() - began() < 2 * lockWait) {
            std::this_thread::sleep_for(20ms);
            takeTurn();
        }
        fs::remove(lock);
    });
    const auto began = Clock::now();
    waitBegan.store(began.time_since_epoch().count());
    const auto taken = lockSharedFile(file, lockWait);
    const auto took = Clock::now() - began;
    writers.get();
    ASSERT_TRUE(taken) << taken.error();
    EXPECT_GE(took, 2 * lockWait);
}

// Writers that keep handing the lock on without end: each new holder starts the wait again, but
// only up to ten times the wait in all, after which the wait ends in failure while the writers
// still take turns.
TEST(SharedFileLock, TurnsOfOtherWritersEndTheWaitAfterTenTimesTheWait) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path file = dir.filePath("settings.ini").toStdString();
    const fs::path lock = file.native() + ".lock";
    // Long enough that a loaded machine pausing the writers between two turns does not end it.
    constexpr auto lockWait = 2s;
    constexpr auto overall = 10 * lockWait;
    // Far beyond the overall limit: only a wait without that limit reaches it.
    constexpr auto writersStop = overall + 30s;
    const auto takeTurn = turnTaker(dir, lock);
    ASSERT_TRUE(takeTurn);
    takeTurn();
    std::atomic<bool> waitEnded{false};
    const auto began = Clock::now();
    auto writers = std::async(std::launch::async, [&] {
        while (!waitEnded.load() && Clock::now() - began < writersStop) {
            std::this_thread::sleep_for(20ms);
            takeTurn();
        }
        const bool stillTakingTurns = !waitEnded.load();
        fs::remove(lock);
        return stillTakingTurns;
    });
    const auto taken = lockSharedFile(file, lockWait);
    const auto took = Clock::now() - began;
    waitEnded.store(true);
    const bool stoppedFirst = writers.get();
    EXPECT_FALSE(stoppedFirst) << "the wait outlasted the writers";
    ASSERT_FALSE(taken);
    EXPECT_GE(took, overall);
    EXPECT_LT(took, writersStop);
    EXPECT_EQ(taken.error().rfind("Cannot lock \"" + file.native() + "\": its lock file \"" +
                                      lock.native() + "\" is held by process ",
                                  0),
              0u)
        << taken.error();
}

} // namespace
