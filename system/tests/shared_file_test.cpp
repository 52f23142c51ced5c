#include "system/shared_file.h"
#include "system/tests/xdg_sandbox.h"
#include "testing/test_files.h"

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using testing_support::modeOf;
using testing_support::readFile;
using testing_support::ScopedUmask;
using testing_support::writeFile;
namespace fs = std::filesystem;

std::wstring wide(const std::string& path) {
    return QString::fromStdString(path).toStdWString();
}

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

class ConfigSharedFileTest : public testing::Test {
protected:
    std::string at(const std::string& name) const {
        return dir.filePath(name.c_str()).toStdString();
    }

    std::size_t entryCount() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir.path().toStdString()), {}));
    }

    QTemporaryDir dir;
    ScopedUmask umask{077};
};

TEST_F(ConfigSharedFileTest, CreatesAMissingFileWithTheSharedMode) {
    const std::string file = at("new.log");
    EXPECT_TRUE(createFileWithoutAdminRights(wide(file).c_str()));
    EXPECT_EQ(modeOf(file), 0644);
    EXPECT_EQ(readFile(file), "");

    const std::string other = at("other.log");
    createFileWithoutAdminRights(fs::path(other));
    EXPECT_EQ(modeOf(other), 0644);
}

TEST_F(ConfigSharedFileTest, WindowsFormNamesReachTheSameFiles) {
    std::wstring windowsForm = wide(at("sub"));
    std::replace(windowsForm.begin(), windowsForm.end(), L'/', L'\\');

    createDirectoryWithoutAdminRights(fs::path(QString::fromStdWString(windowsForm).toStdString()));
    EXPECT_EQ(modeOf(at("sub")), 0755);
    EXPECT_TRUE(createFileWithoutAdminRights((windowsForm + L"\\w.ini").c_str()));
    EXPECT_EQ(modeOf(at("sub/w.ini")), 0644);
    writeFile(at("sub/w.ini"), "k=v\n");
    rewriteFileWithoutAdminRights(QString::fromStdWString(windowsForm + L"\\w.ini"));
    EXPECT_EQ(readFile(at("sub/w.ini")), "k=v\n");
    EXPECT_EQ(entryCount(), 1u);
}

TEST_F(ConfigSharedFileTest, LeavesAnExistingFileAsItIs) {
    const std::string file = at("kept.log");
    writeFile(file, "old text\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);

    EXPECT_FALSE(createFileWithoutAdminRights(wide(file).c_str()));
    createFileWithoutAdminRights(fs::path(file));
    EXPECT_EQ(readFile(file), "old text\n");
    EXPECT_EQ(modeOf(file), 0600);
}

TEST_F(ConfigSharedFileTest, WideNameIsTakenAsUnicode) {
    EXPECT_TRUE(
        createFileWithoutAdminRights((dir.path().toStdWString() + L"/\u00e9t\u00e9.log").c_str()));
    EXPECT_TRUE(fs::exists(at("\xC3\xA9t\xC3\xA9.log")));
}

TEST_F(ConfigSharedFileTest, RewriteReplacesTheFileKeepingEveryByte) {
    const std::string file = at("shared.ini");
    // CR LF, a byte that is not UTF-8 and a NUL all survive.
    const std::string text = std::string("[a]\r\nk=v\n\xFF\x00z", 13);
    writeFile(file, text);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const ino_t before = inodeOf(file);

    rewriteFileWithoutAdminRights(QString::fromStdString(file));

    EXPECT_EQ(readFile(file), text);
    EXPECT_EQ(modeOf(file), 0644);
    // Renamed over, not rewritten in place: a reader never sees a half-written file.
    EXPECT_NE(inodeOf(file), before);
    EXPECT_EQ(entryCount(), 1u);
}

TEST_F(ConfigSharedFileTest, RewriteOfAMissingFileCreatesAnEmptyOne) {
    const std::string file = at("missing.ini");
    rewriteFileWithoutAdminRights(QString::fromStdString(file));
    EXPECT_EQ(readFile(file), "");
    EXPECT_EQ(modeOf(file), 0644);
    EXPECT_EQ(entryCount(), 1u);
}

TEST_F(ConfigSharedFileTest, RewriteLeavesWhatItCannotReadAlone) {
    // A folder opens but does not read; nothing replaces it and no temporary file stays.
    const std::string folder = at("folder.ini");
    fs::create_directory(folder);
    writeFile(folder + "/inside", "x");

    rewriteFileWithoutAdminRights(QString::fromStdString(folder));

    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(readFile(folder + "/inside"), "x");
    EXPECT_EQ(entryCount(), 1u);
}

TEST_F(ConfigSharedFileTest, RewriteInAMissingFolderChangesNothing) {
    const std::string file = at("absent/shared.ini");
    rewriteFileWithoutAdminRights(QString::fromStdString(file));
    EXPECT_FALSE(fs::exists(at("absent")));
}

TEST_F(ConfigSharedFileTest, CreatesMissingFoldersWithTheSharedMode) {
    const std::string existing = at("existing");
    fs::create_directory(existing);
    fs::permissions(existing, fs::perms::owner_all);

    createDirectoryWithoutAdminRights(fs::path(existing + "/a/b/c/"));

    EXPECT_EQ(modeOf(existing), 0700);
    EXPECT_EQ(modeOf(existing + "/a"), 0755);
    EXPECT_EQ(modeOf(existing + "/a/b"), 0755);
    EXPECT_EQ(modeOf(existing + "/a/b/c"), 0755);

    // Again: nothing changes, nothing fails.
    fs::permissions(existing + "/a/b", fs::perms::owner_all);
    createDirectoryWithoutAdminRights(fs::path(existing + "/a/b/c"));
    EXPECT_EQ(modeOf(existing + "/a/b"), 0700);
}

} // namespace
