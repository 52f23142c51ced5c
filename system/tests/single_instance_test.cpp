#include "system/SingleInstanceManager.h"
#include "system/tests/process_test_support.h"
#include "system/u_Process.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using testsupport::waitUntil;

// Machine-wide names: unique for every run and every test.
QString uniqueKey() {
    static std::atomic<int> counter{0};
    return QStringLiteral("qbd-test-instance-%1-%2").arg(::getpid()).arg(++counter);
}

TEST(SingleInstanceTest, OnlyTheFirstLiveInstanceIsFirst) {
    const QString key = uniqueKey();
    auto first = std::make_unique<SingleInstanceManager>(key);
    EXPECT_FALSE(first->isSecondInstance());
    EXPECT_EQ(first->getSharedMemoryUniqueId(), key + " Shared Memory");
    {
        const SingleInstanceManager second(key);
        EXPECT_TRUE(second.isSecondInstance());
        const SingleInstanceManager third(key);
        EXPECT_TRUE(third.isSecondInstance());
    }
    // The second instances have gone; the first still runs.
    EXPECT_TRUE(SingleInstanceManager(key).isSecondInstance());

    first.reset();
    const SingleInstanceManager next(key);
    EXPECT_FALSE(next.isSecondInstance());
    EXPECT_FALSE(SingleInstanceManager(uniqueKey()).isSecondInstance());
}

TEST(SingleInstanceTest, InstanceInAnotherProcessCountsAndItsCrashLocksNoOneOut) {
    const QString key = uniqueKey();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ready = dir.filePath("ready");
    const std::wstring args = L"\"" + key.toStdWString() + L"\" \"" + ready.toStdWString() + L"\"";

    auto holder =
        Process::create(QStringLiteral(QBD_INSTANCE_HOLDER).toStdWString(), args, {}, {}, true);
    holder->setStopTimeouts({0ms, 2000ms, 1000ms});
    ASSERT_TRUE(waitUntil(
        [&] { return QFileInfo::exists(ready) || holder->exitCode() != Process::stillActive; }));
    ASSERT_EQ(holder->exitCode(), Process::stillActive);

    EXPECT_TRUE(SingleInstanceManager(key).isSecondInstance());

    // Killed without running its destructors: its segment stays behind, attached by no one.
    holder.reset();
    {
        const SingleInstanceManager afterCrash(key);
        EXPECT_FALSE(afterCrash.isSecondInstance());
        EXPECT_TRUE(SingleInstanceManager(key).isSecondInstance());
    }
    // The crash also left the semaphores of this run's key behind; opening them in Create mode
    // makes their destruction remove them.
    QSystemSemaphore(key, 1, QSystemSemaphore::Create);
    QSystemSemaphore(key + " Shared Memory", 1, QSystemSemaphore::Create);
}

} // namespace
