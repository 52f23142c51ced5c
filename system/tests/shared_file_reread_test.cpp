#include "system/shared_file.h"
#include "testing/test_files.h"

#include <QSettings>
#include <QTemporaryDir>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

void setModificationTime(const std::string& path, const timespec& time) {
    const timespec times[2] = {{0, UTIME_OMIT}, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::string hostIn(const std::string& path) {
    return QSettings(QString::fromStdString(path), QSettings::IniFormat)
        .value("Server/host")
        .toString()
        .toStdString();
}

// The settings library reads a file again only when its size or its modification time in
// milliseconds changed. A rewrite of the same size that the clock puts in the old file's
// millisecond (one time-stamp tick holds several) must still be read back at once.
TEST(SharedFileRereadTest, SameSizeRewriteInTheSameMillisecondIsReadBack) {
    const time_t second = std::time(nullptr) - 60;
    const struct {
        long oldNanos;
        long newNanos;
    } cases[] = {
        {5'000'100, 5'000'900},
        {5'000'000, 5'000'000},
        {999'000'001, 999'999'999}, // the next millisecond is in the next second
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int index = 0;
    for (const auto& c : cases) {
        const std::string file = dir.filePath(QString("shared-%1.ini").arg(++index)).toStdString();
        testing_support::writeFile(file, "[Server]\nhost=aaaa\n");
        setModificationTime(file, {second, c.oldNanos});
        ASSERT_EQ(hostIn(file), "aaaa") << c.oldNanos;

        ASSERT_TRUE(rewriteFileWithoutAdminRights(
            QString::fromStdString(file), [&](const fs::path& copy) -> SharedFileResult {
                testing_support::writeFile(copy, "[Server]\nhost=bbbb\n");
                setModificationTime(copy, {second, c.newNanos});
                return {};
            }));

        EXPECT_EQ(hostIn(file), "bbbb") << c.oldNanos;
    }
}

} // namespace
