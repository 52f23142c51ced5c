/*
 * Tests the shared-file functions: creating files and folders with the shared modes, and rewriting
 * a file by copying it, letting a callback edit the copy, optionally checking the copy against the
 * old bytes, then renaming the copy over the file. Every test runs under a umask of 077, so any
 * 0644 or 0755 seen afterwards must have been set by the code under test rather than left by the
 * umask. Failure paths are checked to leave the file's bytes, inode and mode as they were.
 * `entryCount` is compared against an expected number to catch a copy or lock file left behind.
 * The optional arguments to `rewriteFileWithoutAdminRights` are the edit, the check and the lock
 * wait, in that order.
 */
#include "system/shared_file.h"
#include "system/tests/file_permissions.h"
#include "system/tests/xdg_sandbox.h"
#include "testing/test_files.h"

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::modeOf;
using testing_support::readFile;
using testing_support::ScopedFilePermissions;
using testing_support::ScopedUmask;
using testing_support::writeFile;
namespace fs = std::filesystem;

// Converting through QString turns UTF-8 bytes into their Unicode wide form, which is what the
// wide-name overloads are given.
std::wstring wide(const std::string& path) {
    return QString::fromStdString(path).toStdWString();
}

// The stat result is ignored, so a failed stat yields 0 from the zeroed struct; tests compare
// inodes to tell a rename-over from an in-place write.
ino_t inodeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

// Holds a temporary folder and a umask of 077 for the whole life of each test.
class ConfigSharedFileTest : public testing::Test {
protected:
    std::string at(const std::string& name) const {
        return dir.filePath(name.c_str()).toStdString();
    }

    // Counts only the entries directly in the test folder, not those in subfolders, so copies and
    // lock files left beside the file raise it.
    std::size_t entryCount() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir.path().toStdString()), {}));
    }

    QTemporaryDir dir;
    // Under 077 a file made with default permissions would be 0600 and a folder 0700.
    ScopedUmask umask{077};
};

TEST_F(ConfigSharedFileTest, CreatesAMissingFileWithTheSharedMode) {
    const std::string file = at("new.log");
    // True means the file was created here; the next test shows an existing file gives false.
    EXPECT_TRUE(createFileWithoutAdminRights(wide(file).c_str()));
    EXPECT_EQ(modeOf(file), 0644);
    EXPECT_EQ(readFile(file), "");

    const std::string other = at("other.log");
    // The fs::path overload must give the same mode; its result is not checked.
    createFileWithoutAdminRights(fs::path(other));
    EXPECT_EQ(modeOf(other), 0644);
}

TEST_F(ConfigSharedFileTest, WindowsFormNamesReachTheSameFiles) {
    std::wstring windowsForm = wide(at("sub"));
    // Backslashes in place of every slash give the Windows form of the same path.
    std::replace(windowsForm.begin(), windowsForm.end(), L'/', L'\\');

    createDirectoryWithoutAdminRights(fs::path(QString::fromStdWString(windowsForm).toStdString()));
    EXPECT_EQ(modeOf(at("sub")), 0755);
    EXPECT_TRUE(createFileWithoutAdminRights((windowsForm + L"\\w.ini").c_str()));
    EXPECT_EQ(modeOf(at("sub/w.ini")), 0644);
    writeFile(at("sub/w.ini"), "k=v\n");
    EXPECT_TRUE(rewriteFileWithoutAdminRights(QString::fromStdWString(windowsForm + L"\\w.ini")));
    EXPECT_EQ(readFile(at("sub/w.ini")), "k=v\n");
    // Only "sub" sits at the top level, so the rewrite left no copy or lock there.
    EXPECT_EQ(entryCount(), 1u);
}

TEST_F(ConfigSharedFileTest, LeavesAnExistingFileAsItIs) {
    const std::string file = at("kept.log");
    writeFile(file, "old text\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);

    // An existing file is neither truncated nor given the shared mode: it stays 0600.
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
    // Starting from 0600 makes the 0644 afterwards the rewrite's doing.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const ino_t before = inodeOf(file);

    EXPECT_TRUE(rewriteFileWithoutAdminRights(QString::fromStdString(file)));

    EXPECT_EQ(readFile(file), text);
    EXPECT_EQ(modeOf(file), 0644);
    // Renamed over, not rewritten in place: a reader never sees a half-written file.
    EXPECT_NE(inodeOf(file), before);
    EXPECT_EQ(entryCount(), 1u);
}

TEST_F(ConfigSharedFileTest, RewriteOfAMissingFileCreatesAnEmptyOne) {
    const std::string file = at("missing.ini");
    EXPECT_TRUE(rewriteFileWithoutAdminRights(QString::fromStdString(file)));
    EXPECT_EQ(readFile(file), "");
    EXPECT_EQ(modeOf(file), 0644);
    EXPECT_EQ(entryCount(), 1u);
}

TEST_F(ConfigSharedFileTest, RewriteLeavesWhatItCannotReadAloneAndSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* reason;
    };
    // Each case makes a path that cannot be read in a different way, paired with the system's
    // error text expected in the message.
    std::vector<Case> cases = {
        // A folder opens but does not read.
        {"folder.ini",
         [](const std::string& path) {
             fs::create_directory(path);
             writeFile(path + "/inside", "x");
         },
         "Is a directory"},
        // Fails to open even for root.
        {"loop.ini", [](const std::string& path) { fs::create_symlink("loop.ini", path); },
         "Too many levels of symbolic links"},
    };
    // Root included: its capabilities are lowered below.
    cases.push_back({"unreadable.ini",
                     [](const std::string& path) {
                         writeFile(path, "[a]\nk=v\n");
                         fs::permissions(path, fs::perms::none);
                     },
                     "Permission denied"});
    for (const Case& c : cases) {
        const std::string path = at(c.name);
        c.make(path);
        const std::size_t entries = entryCount();
        struct stat before {};
        ASSERT_EQ(::lstat(path.c_str(), &before), 0) << c.name;
        bool edited = false;

        SharedFileResult result;
        {
            const ScopedFilePermissions permissions;
            // Without lowered capabilities root could read the unreadable file and the case would
            // not fail as expected.
            ASSERT_TRUE(permissions.active());
            result =
                rewriteFileWithoutAdminRights(QString::fromStdString(path), [&](const fs::path&) {
                    edited = true;
                    return SharedFileResult();
                });
        }

        ASSERT_FALSE(result) << c.name;
        // The message carries both the path and the system's reason.
        EXPECT_NE(result.error().find(c.name), std::string::npos) << result.error();
        EXPECT_NE(result.error().find(c.reason), std::string::npos) << result.error();
        EXPECT_FALSE(edited) << c.name;
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0) << c.name;
        // lstat compares the folder or link itself, not what it leads to, so replacing the link
        // would show up here.
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
        // Neither a copy nor the lock file stays.
        EXPECT_EQ(entryCount(), entries) << c.name;
    }
    // The folder's contents and the looping link are both still there after all cases.
    EXPECT_EQ(readFile(at("folder.ini/inside")), "x");
    EXPECT_EQ(fs::read_symlink(at("loop.ini")), "loop.ini");
}

// A file in another folder is no shared file: it keeps its mode.
TEST_F(ConfigSharedFileTest, RewriteOfASymbolicLinkReplacesItsTargetKeepingItsMode) {
    fs::create_directory(at("real"));
    const std::string target = at("real/target.ini");
    writeFile(target, "[a]\nk=v\n");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    const std::string link = at("link.ini");
    fs::create_symlink("real/target.ini", link);
    const ino_t before = inodeOf(target);

    // The link's target is the file that gets replaced; the link itself stays a link with the same
    // text.
    ASSERT_TRUE(rewriteFileWithoutAdminRights(QString::fromStdString(link)));

    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "real/target.ini");
    EXPECT_EQ(readFile(target), "[a]\nk=v\n");
    EXPECT_EQ(modeOf(target), 0600);
    EXPECT_NE(inodeOf(target), before);
    // The two entries are "real" and the link, and the real folder holds only the target, so no
    // copy stays in either.
    EXPECT_EQ(entryCount(), 2u);
    EXPECT_EQ(std::distance(fs::directory_iterator(at("real")), {}), 1);
}

TEST_F(ConfigSharedFileTest, RewriteReplacesTheFileOnlyWhenTheEditSucceeds) {
    const std::string file = at("edited.ini");
    writeFile(file, "old\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const ino_t before = inodeOf(file);

    // The edit writes into the copy and then fails; its error text is returned unchanged and the
    // half-written copy never reaches the file.
    const SharedFileResult refused = rewriteFileWithoutAdminRights(
        QString::fromStdString(file), [](const fs::path& copy) -> SharedFileResult {
            EXPECT_EQ(readFile(copy), "old\n");
            writeFile(copy, "half");
            return std::unexpected("disk full");
        });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "disk full");
    EXPECT_EQ(readFile(file), "old\n");
    EXPECT_EQ(modeOf(file), 0600);
    // Same inode: the file was not renamed over.
    EXPECT_EQ(inodeOf(file), before);
    EXPECT_EQ(entryCount(), 1u);

    ASSERT_TRUE(rewriteFileWithoutAdminRights(QString::fromStdString(file),
                                              [](const fs::path& copy) -> SharedFileResult {
                                                  writeFile(copy, "new\n");
                                                  return {};
                                              }));
    EXPECT_EQ(readFile(file), "new\n");
    // Only a successful rewrite gives the shared mode.
    EXPECT_EQ(modeOf(file), 0644);
    EXPECT_EQ(entryCount(), 1u);
}

// The check is given the edited copy's bytes as read back from the disk and the file's bytes as
// they were; the file is replaced only when the check passes.
TEST_F(ConfigSharedFileTest, RewriteReplacesTheFileOnlyWithACopyThatPassesTheCheck) {
    const std::string file = at("checked.ini");
    writeFile(file, "old\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const ino_t before = inodeOf(file);
    const auto edit = [&](const fs::path& copy) -> SharedFileResult {
        writeFile(copy, "new\n");
        return {};
    };
    std::string seen;
    std::string original;

    // The check sees "new\n" from the copy and "old\n" from the file; its error is wrapped with a
    // prefix naming the file.
    const SharedFileResult refused = rewriteFileWithoutAdminRights(
        QString::fromStdString(file), edit,
        [&](std::string_view copy, std::string_view was) -> SharedFileResult {
            seen = copy;
            original = was;
            return std::unexpected("\"k\" is missing");
        });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "Cannot write \"" + file + "\" whole (is the disk full?): \"k\" is missing");
    EXPECT_EQ(seen, "new\n");
    EXPECT_EQ(original, "old\n");
    EXPECT_EQ(readFile(file), "old\n");
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_EQ(inodeOf(file), before);
    EXPECT_EQ(entryCount(), 1u);

    // An empty result from the check lets the rename go ahead.
    ASSERT_TRUE(rewriteFileWithoutAdminRights(
        QString::fromStdString(file), edit,
        [](std::string_view, std::string_view) { return SharedFileResult(); }));
    EXPECT_EQ(readFile(file), "new\n");
    EXPECT_EQ(modeOf(file), 0644);
    EXPECT_EQ(entryCount(), 1u);
}

// An edit (a program it runs, say) that puts a link at the copy's name has it refused: the
// link is not opened, the file it leads to neither read nor given a mode, and the file named
// keeps what it held.
TEST_F(ConfigSharedFileTest, ALinkPutAtTheCopysNameIsNotFollowed) {
    const std::string file = at("settings.ini");
    writeFile(file, "[a]\nk=v\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const std::string other = at("other.ini");
    writeFile(other, "[a]\nk=other\n");
    fs::permissions(other, fs::perms::owner_read | fs::perms::owner_write);
    bool checked = false;

    const SharedFileResult result = rewriteFileWithoutAdminRights(
        QString::fromStdString(file),
        [&](const fs::path& copy) -> SharedFileResult {
            // The copy is replaced by a link to another file before the rewrite reopens it.
            fs::remove(copy);
            fs::create_symlink(other, copy);
            return {};
        },
        [&](std::string_view, std::string_view) -> SharedFileResult {
            checked = true;
            return {};
        });

    ASSERT_FALSE(result);
    // rfind with position 0 returns 0 only when the message starts with the prefix.
    EXPECT_EQ(result.error().rfind("Cannot write a copy of \"" + file + "\": ", 0), 0u)
        << result.error();
    EXPECT_FALSE(checked);
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(readFile(file), "[a]\nk=v\n");
    EXPECT_EQ(readFile(other), "[a]\nk=other\n");
    // The linked file keeps 0600, so no mode was given through the link.
    EXPECT_EQ(modeOf(other), 0600);
    // The link is removed with the copy.
    EXPECT_EQ(entryCount(), 2u);
}

// The copy may hold what its owner alone may read until it has passed the check: it is given
// the final mode only then, whatever the umask. A file in another folder keeps its own mode.
TEST_F(ConfigSharedFileTest, TheCopyIsTheOwnersOnlyUntilItHasPassedTheCheck) {
    fs::create_directory(at("real"));
    const std::string elsewhere = at("real/target.ini");
    writeFile(elsewhere, "[a]\nk=v\n");
    fs::permissions(elsewhere,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real/target.ini", at("link.ini"));
    struct Case {
        const char* name;
        mode_t umask;
        int finalMode;
        std::string folder;
    };
    // A 0277 umask would strip the owner's write bit and every bit for others, yet the final mode
    // is still 0644; a link's target keeps its own 0640.
    const Case cases[] = {
        {"shared.ini", 0022, 0644, ""},
        {"masked.ini", 0277, 0644, ""},
        {"link.ini", 0022, 0640, "real/"},
    };
    for (const Case& c : cases) {
        const ScopedUmask mask(c.umask);
        const std::string file = at(c.name);
        if (c.folder.empty()) {
            writeFile(file, "[a]\nk=v\n");
        }
        // Looks for the copy by the ".saving-" in its name, in the folder where the file being
        // replaced lives.
        const auto copyIn = [&]() -> std::string {
            for (const auto& entry : fs::directory_iterator(at(c.folder))) {
                if (entry.path().filename().string().find(".saving-") != std::string::npos) {
                    return entry.path().string();
                }
            }
            return "";
        };
        int atEdit = -1;
        int edited = -1;
        int atCheck = -1;
        const SharedFileResult result = rewriteFileWithoutAdminRights(
            QString::fromStdString(file),
            [&](const fs::path& copy) -> SharedFileResult {
                atEdit = modeOf(copy.string());
                // As the settings library writes: a new file renamed over the copy.
                writeFile(copy.string() + ".new", "[a]\nk=w\n");
                fs::permissions(copy.string() + ".new",
                                static_cast<fs::perms>(modeOf(copy.string())));
                fs::rename(copy.string() + ".new", copy);
                edited = modeOf(copy.string());
                return {};
            },
            [&](std::string_view, std::string_view) -> SharedFileResult {
                // Read while the check runs, when the copy is still present under its saving name.
                atCheck = modeOf(copyIn());
                return {};
            });

        ASSERT_TRUE(result) << c.name << ": " << result.error();
        EXPECT_EQ(atEdit, 0600) << c.name;
        EXPECT_EQ(edited, 0600) << c.name;
        EXPECT_EQ(atCheck, 0600) << c.name;
        EXPECT_EQ(modeOf(file), c.finalMode) << c.name;
        EXPECT_EQ(readFile(file), "[a]\nk=w\n") << c.name;
        // After success the copy has been renamed away, so none is found.
        EXPECT_EQ(copyIn(), "") << c.name;
    }
}

// A wait too long for the clocks to add is no wait without end: a free lock is taken at once,
// and a lock and a copy that writers left decades ago are still abandoned.
TEST_F(ConfigSharedFileTest, AnEndlessLockWaitStillTakesTheLockAtOnce) {
    const auto leftLongAgo = [](const std::string& path) {
        writeFile(path, "");
        // 1990: older than any wait that the clocks can add.
        const timespec times[2] = {{0, UTIME_OMIT}, {631152000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    };
    struct Case {
        const char* name;
        std::function<void(const std::string& file)> make;
    };
    const Case cases[] = {
        {"free.ini", [](const std::string&) {}},
        {"left.ini",
         [&](const std::string& file) {
             leftLongAgo(file + ".lock");
             // A copy name of the kind the rewrite leaves while saving, made old so it counts as
             // abandoned.
             leftLongAgo(file + ".saving-Ab12Cd");
         }},
    };
    for (const Case& c : cases) {
        const std::string file = at(c.name);
        writeFile(file, "old\n");
        c.make(file);

        const auto started = std::chrono::steady_clock::now();
        const SharedFileResult result = rewriteFileWithoutAdminRights(
            QString::fromStdString(file),
            [](const fs::path& copy) -> SharedFileResult {
                writeFile(copy, "new\n");
                return {};
            },
            {}, std::chrono::milliseconds::max());

        ASSERT_TRUE(result) << c.name << ": " << result.error();
        // Any wait would last years: the bound leaves a loaded machine's disk all the time it
        // takes.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60)) << c.name;
        EXPECT_EQ(readFile(file), "new\n") << c.name;
        EXPECT_FALSE(fs::exists(file + ".lock")) << c.name;
        EXPECT_FALSE(fs::exists(file + ".saving-Ab12Cd")) << c.name;
        // Removing each file makes the final count of zero show that nothing else was left.
        fs::remove(file);
    }
    EXPECT_EQ(entryCount(), 0u);
}

TEST_F(ConfigSharedFileTest, RewriteInAMissingFolderChangesNothingAndSaysWhy) {
    const std::string file = at("absent/shared.ini");
    const SharedFileResult result = rewriteFileWithoutAdminRights(QString::fromStdString(file));
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("absent/shared.ini"), std::string::npos) << result.error();
    // The rewrite does not create the missing folder.
    EXPECT_FALSE(fs::exists(at("absent")));
}

TEST_F(ConfigSharedFileTest, CreatesMissingFoldersWithTheSharedMode) {
    const std::string existing = at("existing");
    fs::create_directory(existing);
    fs::permissions(existing, fs::perms::owner_all);

    // A trailing slash is accepted and every missing level is created.
    createDirectoryWithoutAdminRights(fs::path(existing + "/a/b/c/"));

    // The folder that already existed keeps its 0700.
    EXPECT_EQ(modeOf(existing), 0700);
    EXPECT_EQ(modeOf(existing + "/a"), 0755);
    EXPECT_EQ(modeOf(existing + "/a/b"), 0755);
    EXPECT_EQ(modeOf(existing + "/a/b/c"), 0755);

    // Again: nothing changes, nothing fails.
    fs::permissions(existing + "/a/b", fs::perms::owner_all);
    // When every folder already exists nothing is given a mode again, so "b" stays 0700.
    createDirectoryWithoutAdminRights(fs::path(existing + "/a/b/c"));
    EXPECT_EQ(modeOf(existing + "/a/b"), 0700);
}

} // namespace
