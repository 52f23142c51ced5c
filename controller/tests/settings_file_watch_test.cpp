#include "controller/settings_file_watch.h"
#include "testing/test_files.h"

#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <string_view>

namespace {

// The file watches tell of each change without a look from supervision, the file missing at
// first, written in place, or replaced by a rename, which ends the watch on the file it
// replaced. Each wait is for the change it names; the quiet period is made short.
TEST(SettingsFileWatchTest, ChangesAreToldWithoutALookFromSupervision) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("settings.ini");
    int settled = 0;
    QObject timers;
    SettingsFileWatch watch(
        path,
        [&](std::chrono::milliseconds delay, std::function<void()> call) {
            QTimer::singleShot(delay / 100, &timers, std::move(call));
        },
        [&] { ++settled; });
    const auto writeInPlace = [&](std::string_view bytes) {
        testing_support::writeFile(path.toStdString(), bytes);
    };
    const auto writeByRename = [&](std::string_view bytes) {
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        ASSERT_TRUE(file.commit());
    };
    const auto toldTimes = [&](int times) {
        return QTest::qWaitFor([&] { return settled >= times; }, 60000);
    };

    writeByRename("[Server]\nhost=first.example\n");
    ASSERT_TRUE(toldTimes(1)) << "a file made in its folder";
    writeInPlace("[Server]\nhost=second.example\n");
    ASSERT_TRUE(toldTimes(2)) << "written in place";
    writeByRename("[Server]\nhost=third.example\n");
    ASSERT_TRUE(toldTimes(3)) << "replaced";
    writeInPlace("[Server]\nhost=fourth.example\n");
    ASSERT_TRUE(toldTimes(4)) << "written in place after a replacement";
    EXPECT_EQ(settled, 4);
}

} // namespace
