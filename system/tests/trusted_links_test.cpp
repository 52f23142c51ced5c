#include "system/fd_io.h"
#include "system/trusted_links.h"
#include "testing/test_files.h"

#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

// What another user may do in a folder that others can write, between the check of the links
// and the opening of the file: the file opened is the one checked, or the open fails, root
// included, and says why.
TEST(TrustedLinksTest, TheFileOpenedIsTheOneWhoseLinksWereChecked) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path folder = dir.path().toStdString();
    // A file only its owner, root, may read.
    const fs::path secret = folder / "secret";
    writeFile(secret, "[Private]\nkey=only root reads this\n");
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    struct Case {
        const char* name;
        // Whether the file is there when its links are checked.
        bool present;
        // What happens at the name after the check.
        std::function<void(const fs::path& file)> swap;
        // The text the file opened reads, or the reason the open gives.
        std::string opened;
        std::string refused;
    };
    const Case cases[] = {
        {"unchanged", true, [](const fs::path&) {}, "[Server]\nhost=h\n", ""},
        {"still missing", false, [](const fs::path&) {}, "", ""},
        {"a link put in its place", true,
         [&](const fs::path& file) {
             fs::remove(file);
             fs::create_symlink(secret, file);
         },
         "", "it was replaced by a symbolic link during the save"},
        {"a link put where none was", false,
         [&](const fs::path& file) { fs::create_symlink(secret, file); }, "",
         "it was replaced by a symbolic link during the save"},
        {"another file renamed over it", true,
         [](const fs::path& file) {
             writeFile(file.string() + ".other", "[Server]\nhost=other\n");
             fs::rename(file.string() + ".other", file);
         },
         "", "another program replaced it during the save"},
        {"removed", true, [](const fs::path& file) { fs::remove(file); }, "",
         "another program removed it during the save"},
        {"created", false, [](const fs::path& file) { writeFile(file, "[Server]\nhost=other\n"); },
         "", "another program created it during the save"},
    };
    int index = 0;
    for (const Case& c : cases) {
        const fs::path file = folder / ("settings" + std::to_string(++index) + ".ini");
        if (c.present) {
            writeFile(file, "[Server]\nhost=h\n");
        }
        const auto resolved = resolveTrustedLinks(file);
        ASSERT_TRUE(resolved) << c.name << ": " << resolved.error();
        ASSERT_EQ(resolved->path, file) << c.name;
        ASSERT_EQ(resolved->found.has_value(), c.present) << c.name;
        c.swap(file);

        const auto fd = openResolvedFile(*resolved);

        if (!c.refused.empty()) {
            ASSERT_FALSE(fd) << c.name;
            EXPECT_EQ(fd.error(), "Cannot read \"" + file.string() + "\": " + c.refused) << c.name;
            continue;
        }
        ASSERT_TRUE(fd) << c.name << ": " << fd.error();
        EXPECT_EQ(static_cast<bool>(*fd), c.present) << c.name;
        if (c.present) {
            EXPECT_EQ(sys::readAll(fd->get()).value_or("<unread>"), c.opened) << c.name;
        }
    }
    EXPECT_EQ(readFile(secret), "[Private]\nkey=only root reads this\n");
}

// The file found is the one the name leads to, after links and "..", also where a link leads
// back up or the name ends in a folder.
TEST(TrustedLinksTest, TheFileFoundIsTheOneTheNameLeadsTo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path folder = dir.path().toStdString();
    const fs::path target = folder / "real" / "target.ini";
    fs::create_directory(folder / "real");
    writeFile(target, "[a]\nk=v\n");
    fs::create_symlink("real/target.ini", folder / "link.ini");
    fs::create_symlink("..", folder / "real" / "up");
    fs::create_symlink(folder, folder / "real" / "home");
    const std::pair<fs::path, fs::path> cases[] = {
        {folder / "link.ini", target},
        {folder / "real" / "up" / "link.ini", target},
        {folder / "real" / ".." / "real" / "target.ini", target},
        {folder / "real" / "..", folder},
        {folder / "real" / "up", folder},
        {folder / "real" / "home", folder},
    };
    for (const auto& [named, leadsTo] : cases) {
        const auto resolved = resolveTrustedLinks(named);
        ASSERT_TRUE(resolved) << named << ": " << resolved.error();
        EXPECT_EQ(resolved->path, leadsTo) << named;
        const auto fd = openResolvedFile(*resolved);
        ASSERT_TRUE(fd) << named << ": " << fd.error();
        ASSERT_TRUE(*fd) << named;
        struct stat opened {};
        struct stat expected {};
        ASSERT_EQ(::fstat(fd->get(), &opened), 0) << named;
        ASSERT_EQ(::stat(leadsTo.c_str(), &expected), 0) << named;
        EXPECT_EQ(opened.st_ino, expected.st_ino) << named;
    }
}

} // namespace
