#include "system/shared_file.h"
#include "system/tests/xdg_sandbox.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testing_support::modeOf;

// Two programs that write the same INI file at the same time each find every one of their
// writes in the file afterwards. Each write stays open long enough that, without the lock,
// nearly every one overlaps one of the other program's and one of them is lost; and each
// program writes for longer than the lock wait, so that a writer that kept retaking the lock
// would make the other give up.
TEST(SettingsWritersTest, ConcurrentWritersLoseNoUpdate) {
    constexpr int writes = 150;
    const QString holdMilliseconds = QStringLiteral("10");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("shared.ini");

    QProcess first;
    QProcess second;
    first.start(QBD_SETTINGS_WRITER, {path, "first", QString::number(writes), holdMilliseconds});
    second.start(QBD_SETTINGS_WRITER, {path, "second", QString::number(writes), holdMilliseconds});
    for (QProcess* writer : {&first, &second}) {
        ASSERT_TRUE(writer->waitForFinished(120'000)) << writer->errorString().toStdString();
        EXPECT_EQ(writer->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(writer->exitCode(), 0) << writer->readAllStandardError().toStdString();
    }

    QSettings settings(path, QSettings::IniFormat);
    for (const QString group : {"first", "second"}) {
        int missing = 0;
        for (int i = 0; i < writes; ++i) {
            if (settings.value(group + "/" + QString::number(i)).toInt() != i) {
                ++missing;
            }
        }
        EXPECT_EQ(missing, 0) << group.toStdString();
    }
    EXPECT_EQ(modeOf(path.toStdString()), static_cast<int>(sharedFileMode));
    // Neither a copy nor a lock file stays behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{"shared.ini"});
}

} // namespace
