#include "system/SingleInstanceManager.h"
#include "system/tests/process_test_support.h"
#include "system/tests/xdg_sandbox.h"
#include "system/u_Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// The host name that this process reports instead of its own, when set: a machine that shares
// the home folder.
char otherHostName[64];

} // namespace

// Every host name this program asks for comes through here.
extern "C" int uname(struct utsname* name) {
    using Uname = int (*)(struct utsname*);
    static const auto next = reinterpret_cast<Uname>(::dlsym(RTLD_NEXT, "uname"));
    const int result = next(name);
    if (result == 0 && otherHostName[0] != '\0') {
        std::strncpy(name->nodename, otherHostName, sizeof name->nodename - 1);
        name->nodename[sizeof name->nodename - 1] = '\0';
    }
    return result;
}

namespace {

using namespace std::chrono_literals;
using testing_support::ScopedEnv;
using testsupport::waitUntil;

QString uniqueKey() {
    static std::atomic<int> counter{0};
    return QStringLiteral("qbd-test-instance-%1-%2").arg(::getpid()).arg(++counter);
}

// Whether a process could take the lock on the file now.
bool isFree(const std::string& path) {
    const sys::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

// Empties a folder as a cleaner of temporary files would.
void removeEverythingIn(const QString& folder) {
    QDir dir(folder);
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        std::filesystem::remove_all(dir.filePath(name).toStdString());
    }
}

// The user's own folder in a sandbox, and two temporary folders.
class SingleInstanceTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        ASSERT_TRUE(QDir(temp.path()).mkpath("a"));
        ASSERT_TRUE(QDir(temp.path()).mkpath("b"));
    }

    testing_support::XdgSandbox sandbox;
    QTemporaryDir temp;
    QString tempA = temp.filePath("a");
    QString tempB = temp.filePath("b");
};

TEST_F(SingleInstanceTest, OnlyTheFirstLiveInstanceIsFirst) {
    const QString key = uniqueKey();
    auto first = std::make_unique<SingleInstanceManager>(key);
    EXPECT_FALSE(first->isSecondInstance());
    EXPECT_EQ(first->getSharedMemoryUniqueId(), key + " Shared Memory");
    const std::string lock = SingleInstanceManager::lockPath(key);
    EXPECT_EQ(lock.rfind(sandbox.root() + "/home/Norvik Plandeck/" + key.toStdString() + ".", 0),
              0u)
        << lock;
    EXPECT_EQ(testing_support::modeOf(lock), 0600);
    {
        const SingleInstanceManager second(key);
        EXPECT_TRUE(second.isSecondInstance());
        const SingleInstanceManager third(key);
        EXPECT_TRUE(third.isSecondInstance());
    }
    // The second instances have gone; the first still runs.
    EXPECT_TRUE(SingleInstanceManager(key).isSecondInstance());
    EXPECT_FALSE(isFree(lock));

    first.reset();
    EXPECT_TRUE(isFree(lock));
    const SingleInstanceManager next(key);
    EXPECT_FALSE(next.isSecondInstance());
    EXPECT_FALSE(SingleInstanceManager(uniqueKey()).isSecondInstance());
}

// Another process with another temporary folder, whose files a cleaner then removes, still
// counts; once it is killed, a new start is first again.
TEST_F(SingleInstanceTest, InstanceInAnotherProcessCountsWhateverTheTemporaryFolder) {
    const QString key = uniqueKey();
    const QString ready = temp.filePath("ready");
    const std::wstring args = L"\"" + key.toStdWString() + L"\" \"" + ready.toStdWString() + L"\"";

    std::unique_ptr<Process> holder;
    {
        const ScopedEnv tmp("TMPDIR", QFile::encodeName(tempA));
        holder =
            Process::create(QStringLiteral(QBD_INSTANCE_HOLDER).toStdWString(), args, {}, {}, true);
    }
    // SIGTERM at once; destruction returns once the holder has ended, which on any machine comes
    // long before SIGKILL or the end of the last wait.
    holder->setStopTimeouts({0ms, 120s, 60s});
    ASSERT_TRUE(waitUntil(
        [&] { return QFileInfo::exists(ready) || holder->exitCode() != Process::stillActive; }));
    ASSERT_EQ(holder->exitCode(), Process::stillActive);

    const ScopedEnv tmp("TMPDIR", QFile::encodeName(tempB));
    EXPECT_TRUE(SingleInstanceManager(key).isSecondInstance());
    removeEverythingIn(tempA);
    removeEverythingIn(tempB);
    EXPECT_TRUE(SingleInstanceManager(key).isSecondInstance());

    // Killed without running its destructors: the lock ends with the process.
    holder.reset();
    const SingleInstanceManager afterCrash(key);
    EXPECT_FALSE(afterCrash.isSecondInstance());
    EXPECT_TRUE(SingleInstanceManager(key).isSecondInstance());
}

// What the lock's name may lead to where it cannot be used: the program runs, and nothing
// outside the user's folder is created or locked.
TEST_F(SingleInstanceTest, UnusableLockLetsTheProgramRunAndFollowsNoLinkAtItsName) {
    const QString key = uniqueKey();
    const std::string lock = SingleInstanceManager::lockPath(key);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromStdString(lock)).path()));
    const std::string missing = temp.filePath("b/created-through-a-link").toStdString();
    const std::string existing = temp.filePath("b/someone-elses").toStdString();
    {
        QFile file(QString::fromStdString(existing));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(existing.c_str(), 65534, 65534), 0);
    }

    struct Case {
        const char* name;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"link to a missing file", [&] { std::filesystem::create_symlink(missing, lock); }},
        {"link to another's file", [&] { std::filesystem::create_symlink(existing, lock); }},
        {"folder at the lock's name", [&] { std::filesystem::create_directory(lock); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(lock);
        c.plant();
        const SingleInstanceManager first(key);
        EXPECT_FALSE(first.isSecondInstance());
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(missing)));
        EXPECT_TRUE(isFree(existing));
    }

    // No user folder can be made: a file stands where it would be.
    std::filesystem::remove_all(sandbox.root() + "/home");
    QFile blocker(QString::fromStdString(sandbox.root() + "/home"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    EXPECT_FALSE(SingleInstanceManager(key).isSecondInstance());
}

// For the scope, this process runs on another machine.
class ScopedOtherHost {
public:
    explicit ScopedOtherHost(const char* name) {
        std::strncpy(otherHostName, name, sizeof otherHostName - 1);
    }
    ScopedOtherHost(const ScopedOtherHost&) = delete;
    ScopedOtherHost& operator=(const ScopedOtherHost&) = delete;
    ~ScopedOtherHost() { otherHostName[0] = '\0'; }
};

// A home folder shared between machines: an instance on one does not keep the other's from
// running, while each machine still runs one only.
TEST_F(SingleInstanceTest, InstancesOnTwoHostsSharingTheHomeFolderBothRun) {
    const QString key = uniqueKey();
    const std::string folder = sandbox.root() + "/home/Norvik Plandeck/";
    const std::string thisHost = QSysInfo::machineHostName().toStdString();
    ASSERT_FALSE(thisHost.empty());
    ASSERT_NE(thisHost, "other-host.example");
    const SingleInstanceManager here(key);
    EXPECT_FALSE(here.isSecondInstance());
    EXPECT_EQ(SingleInstanceManager::lockPath(key),
              folder + key.toStdString() + "." + thisHost + ".lock");
    {
        const ScopedOtherHost other("other-host.example");
        ASSERT_EQ(QSysInfo::machineHostName(), QStringLiteral("other-host.example"));
        EXPECT_EQ(SingleInstanceManager::lockPath(key),
                  folder + key.toStdString() + ".other-host.example.lock");
        const SingleInstanceManager there(key);
        EXPECT_FALSE(there.isSecondInstance());
        EXPECT_TRUE(SingleInstanceManager(key).isSecondInstance());
    }
    EXPECT_TRUE(SingleInstanceManager(key).isSecondInstance());
}

} // namespace
