/*
 * Tests the path and file-system helpers: folder creation with forceDirectories and makeDirectory,
 * existence checks with wildcards, name expansion, combining and relative paths, drive comparison
 * and case sensitivity, wildcard matching, FileTraversal over a folder, temporary names and files,
 * and Array1d's growable buffer. FoldersFixture makes a fresh temporary folder and spells each
 * name three ways (with slashes, with backslashes and as UTF-8), so one test can pass the same
 * file through each form. UmaskGuard, CwdGuard and TmpDirGuard change process-wide state and
 * restore it in their destructors, so each must stay alive until the code under test has run.
 */
#include "system/array1d.h"
#include "system/file_system.h"
#include "system/folders.h"
#include "system/path_text.h"
#include "system/wildcard.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A fresh temporary folder; names are built in both forms.
class FoldersFixture : public testing::Test {
protected:
    // Every helper builds names inside dir_, so a temporary folder that could not be made stops
    // the test here.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // "<tmp>/rel" with slashes.
    std::wstring native(const std::wstring& rel = {}) const {
        // With an empty rel this yields the folder with a trailing "/", which is the form the
        // temporary-file tests expect back from extractFilePath.
        return dir_.path().toStdWString() + L"/" + rel;
    }
    // The same name with backslashes, as a Windows-form path.
    std::wstring windowsForm(const std::wstring& rel = {}) const {
        // Every slash becomes a backslash, including those inside the temporary folder's own path,
        // so the whole name is in Windows form.
        std::wstring text = native(rel);
        std::replace(text.begin(), text.end(), L'/', L'\\');
        return text;
    }
    std::string utf8(const std::wstring& rel = {}) const {
        // QString converts the wide name to UTF-8 for the narrow overloads and for POSIX calls.
        return QString::fromStdWString(native(rel)).toStdString();
    }
    void writeFile(const std::wstring& rel, const QByteArray& content = {}) const {
        QFile file(QString::fromStdWString(native(rel)));
        // An ASSERT in a void helper only returns from the helper; it does not end the test that
        // called it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    void makeDir(const std::wstring& rel) const {
        // mkpath also creates any missing parent folders.
        ASSERT_TRUE(QDir().mkpath(QString::fromStdWString(native(rel))));
    }
    // The 07777 mask keeps the permission bits plus the set-user-id, set-group-id and sticky bits;
    // 0 is returned when stat fails.
    static mode_t modeOf(const std::string& name) {
        struct stat st {};
        if (::stat(name.c_str(), &st) != 0) {
            return 0;
        }
        return st.st_mode & 07777;
    }
    static bool exists(const std::string& name) {
        // lstat does not follow a symbolic link, so a link counts as existing even when its target
        // is gone.
        struct stat st {};
        return ::lstat(name.c_str(), &st) == 0;
    }

    QTemporaryDir dir_;
};

// Restores the umask it replaced.
class UmaskGuard {
public:
    // umask returns the previous mask, which old_ keeps for the destructor.
    explicit UmaskGuard(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskGuard() { ::umask(old_); }

private:
    mode_t old_;
};

// Restores the current folder it replaced.
class CwdGuard {
public:
    CwdGuard() : old_(QDir::currentPath()) {}
    ~CwdGuard() { QDir::setCurrent(old_); }

private:
    QString old_;
};

// Points TMPDIR at a folder and restores it.
class TmpDirGuard {
public:
    explicit TmpDirGuard(const std::string& folder) {
        // old_ stays empty when TMPDIR was unset, so the destructor unsets it again instead of
        // setting it to an empty value.
        if (const char* old = std::getenv("TMPDIR")) {
            old_ = old;
        }
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TmpDirGuard() {
        if (old_) {
            ::setenv("TMPDIR", old_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }

private:
    std::optional<std::string> old_;
};

using FoldersForce = FoldersFixture;

TEST_F(FoldersForce, CreatesParentsWithAnExplicitMode) {
    // With a umask of 077, a plain mkdir with 0755 would give 0700, so finding 0755 on each level
    // shows that forceDirectories sets the mode itself.
    UmaskGuard umask(077);
    // Both delimiters in "a\\b/c" count as separators.
    EXPECT_TRUE(path::forceDirectories(windowsForm(L"a\\b/c")));
    for (const auto* rel : {L"a", L"a/b", L"a/b/c"}) {
        EXPECT_EQ(modeOf(utf8(rel)), 0755u) << QString::fromWCharArray(rel).toStdString();
    }
    // Existing folder, with or without a trailing delimiter: true, mode untouched.
    ASSERT_EQ(::chmod(utf8(L"a/b").c_str(), 0700), 0);
    // The 0700 set just before must survive, which shows that an existing level is left alone.
    EXPECT_TRUE(path::forceDirectories(native(L"a/b/")));
    EXPECT_TRUE(path::forceDirectories(windowsForm(L"a\\b")));
    EXPECT_EQ(modeOf(utf8(L"a/b")), 0700u);
}

TEST_F(FoldersForce, NarrowFormAndEmptyText) {
    UmaskGuard umask(077);
    // Empty text counts as success for both the narrow and the wide overload.
    EXPECT_TRUE(path::forceDirectories(std::string_view{}));
    EXPECT_TRUE(path::forceDirectories(std::wstring_view{}));
    // A trailing backslash on a narrow UTF-8 name is accepted just like a trailing slash.
    EXPECT_TRUE(path::forceDirectories(utf8(L"n1\\n2\\")));
    EXPECT_EQ(modeOf(utf8(L"n1/n2")), 0755u);
}

TEST_F(FoldersForce, RelativeNameIsMadeInTheCurrentFolder) {
    CwdGuard cwd;
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    EXPECT_TRUE(path::forceDirectories(std::wstring_view(L"new")));
    EXPECT_TRUE(exists(utf8(L"new")));
}

TEST_F(FoldersForce, ExistingFileOrUncreatableParentFails) {
    writeFile(L"file");
    // A file standing where the folder should be is a failure, not a success.
    EXPECT_FALSE(path::forceDirectories(native(L"file")));
    // The parent cannot be made: nothing below it is attempted.
    EXPECT_FALSE(path::forceDirectories(native(L"file/sub/deeper")));
    EXPECT_FALSE(exists(utf8(L"file/sub")));
    // A bare drive that is not a folder here creates nothing.
    EXPECT_FALSE(path::forceDirectories(std::wstring_view(L"Q:\\")));
    EXPECT_FALSE(path::forceDirectories(std::wstring_view(L"Q:")));
}

TEST_F(FoldersForce, FolderMadeMeanwhileByAnotherProcessCountsAsMade) {
    // What forceDirectories' last step sees when a concurrent creator wins the race.
    makeDir(L"raced");
    ASSERT_EQ(::chmod(utf8(L"raced").c_str(), 0700), 0);
    // makeDirectory on a folder that already exists returns true and keeps its 0700 mode; on a
    // plain file it returns false.
    EXPECT_TRUE(fsys::makeDirectory(native(L"raced"), 0755));
    EXPECT_EQ(modeOf(utf8(L"raced")), 0700u);
    writeFile(L"plain");
    EXPECT_FALSE(fsys::makeDirectory(native(L"plain"), 0755));
}

using FoldersExist = FoldersFixture;

TEST_F(FoldersExist, FilesFoldersAndPatterns) {
    writeFile(L"note.txt");
    makeDir(L"sub");
    // fileExists accepts the slash, backslash and UTF-8 spellings of the same name but answers
    // false for a folder. fileOrDirExists accepts both kinds, and directoryExists accepts only
    // folders.
    EXPECT_TRUE(path::fileExists(native(L"note.txt").c_str()));
    EXPECT_TRUE(path::fileExists(windowsForm(L"note.txt").c_str()));
    EXPECT_TRUE(path::fileExists(utf8(L"note.txt").c_str()));
    EXPECT_FALSE(path::fileExists(native(L"sub").c_str()));
    EXPECT_TRUE(path::fileOrDirExists(native(L"sub").c_str()));
    EXPECT_TRUE(path::fileOrDirExists(utf8(L"sub").c_str()));
    EXPECT_TRUE(path::directoryExists(windowsForm(L"sub").c_str()));
    EXPECT_TRUE(path::directoryExists(utf8(L"sub").c_str()));
    EXPECT_FALSE(path::directoryExists(native(L"note.txt").c_str()));

    // Wildcards answer for the first match, ignoring case.
    EXPECT_TRUE(path::fileExists(windowsForm(L"*.txt").c_str()));
    EXPECT_TRUE(path::fileOrDirExists(native(L"*.TXT").c_str()));
    EXPECT_TRUE(path::fileExists(native(L"n?te.*").c_str()));
    // *.log matches nothing. s* matches only the folder sub, so fileExists says false while
    // fileOrDirExists says true.
    EXPECT_FALSE(path::fileExists(native(L"*.log").c_str()));
    EXPECT_FALSE(path::fileExists(native(L"s*").c_str()));
    EXPECT_TRUE(path::fileOrDirExists(native(L"s*").c_str()));

    // An exact name is exact: this file system tells case apart.
    EXPECT_FALSE(path::fileExists(native(L"NOTE.TXT").c_str()));
    EXPECT_FALSE(path::fileOrDirExists(native(L"missing").c_str()));
    // A pattern inside a missing folder, empty text and a null pointer all give false.
    EXPECT_FALSE(path::fileOrDirExists(native(L"nofolder/*.txt").c_str()));
    EXPECT_FALSE(path::fileOrDirExists(L""));
    EXPECT_FALSE(path::fileExists(static_cast<const wchar_t*>(nullptr)));
}

TEST_F(FoldersExist, ShortNameIsThePathItselfWhenItExists) {
    writeFile(L"x.txt");
    // On this system the short name is the given path unchanged, or empty when nothing is there.
    EXPECT_EQ(path::getShortName(native(L"x.txt")), native(L"x.txt"));
    EXPECT_EQ(path::getShortName(native(L"missing.txt")), L"");
    EXPECT_EQ(path::getShortName(L""), L"");
}

TEST(FoldersExpand, ResolvesDotsByText) {
    struct Case {
        std::wstring input;
        std::wstring expected;
    };
    // Dots are resolved from the text alone: ".." above a root stays at the root, doubled
    // separators shrink to one, and a trailing delimiter is kept. Names without a drive come back
    // with slashes; drive and UNC names come back with backslashes.
    const Case cases[] = {
        {L"/a/b/../c/./d", L"/a/c/d"},
        {L"\\tmp\\x\\..\\y", L"/tmp/y"},
        {L"/a//b/", L"/a/b/"},
        {L"/..", L"/"},
        {L"/", L"/"},
        {L"C:\\a\\.\\b\\..\\c", L"C:\\a\\c"},
        {L"C:/a/b/", L"C:\\a\\b\\"},
        {L"C:\\..", L"C:\\"},
        {L"\\\\srv\\share\\a\\..\\b", L"\\\\srv\\share\\b"},
        {L"\\\\srv\\share", L"\\\\srv\\share"},
        {L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path::expandFileName(c.input), c.expected) << c.input;
    }
    EXPECT_EQ(path::expandFileName(std::string_view("/a/./b/../c")), "/a/c");
}

TEST(FoldersExpand, RelativeNamesStartAtTheCurrentFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CwdGuard cwd;
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const std::wstring here = QDir::currentPath().toStdWString();
    // getDirW and getDir report the current folder as Qt sees it, with no trailing delimiter.
    EXPECT_EQ(path::getDirW(), here);
    EXPECT_EQ(path::getDir(), QDir::currentPath().toStdString());
    // A relative name is joined to the current folder, and its backslashes become slashes.
    EXPECT_EQ(path::expandFileName(std::wstring_view(L"sub\\f.txt")), here + L"/sub/f.txt");
    // extractFilePath keeps the parent's trailing delimiter, so appending "x" names the sibling
    // that "../x" points to.
    EXPECT_EQ(path::expandFileName(std::wstring_view(L"../x")), path::extractFilePath(here) + L"x");
    EXPECT_EQ(path::expandFileName(std::string_view("f")),
              QDir::currentPath().toStdString() + "/f");
}

TEST(FoldersExpand, CurrentFolderLongerThanTheFirstBuffer) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CwdGuard cwd;
    // Grow the current folder a step at a time to well past 1024 characters.
    QString deep = dir.path();
    const QString step = QString(100, QLatin1Char('d'));
    // Each pass adds 101 characters (a slash and 100 d's), and mkdir makes one level at a time, so
    // the loop stops at the first length of 2500 or more.
    while (deep.size() < 2500) {
        deep += QLatin1Char('/') + step;
        ASSERT_TRUE(QDir().mkdir(deep));
    }
    ASSERT_TRUE(QDir::setCurrent(deep));
    const QString current = QDir::currentPath();
    ASSERT_GT(current.size(), 2500);
    // The whole long path must come back, not a shortened one.
    EXPECT_EQ(path::getDirW(), current.toStdWString());
    EXPECT_EQ(path::getDir(), current.toStdString());
}

TEST(FoldersCombine, ResolvesAgainstABase) {
    // A relative second name is joined with one backslash whether or not the base ends in one. A
    // rooted, drive-letter or UNC second name comes back unchanged, and "C:" plus "x" gives "C:x".
    // An empty second name returns the base, and an empty base stands for the current folder.
    EXPECT_EQ(path::combinePaths(L"C:\\base", L"rel\\x"), L"C:\\base\\rel\\x");
    EXPECT_EQ(path::combinePaths(L"C:\\base\\", L"rel"), L"C:\\base\\rel");
    EXPECT_EQ(path::combinePaths(L"C:\\base", L"\\x"), L"\\x");
    EXPECT_EQ(path::combinePaths(L"C:\\base", L"/x"), L"/x");
    EXPECT_EQ(path::combinePaths(L"C:\\base", L"D:x"), L"D:x");
    EXPECT_EQ(path::combinePaths(L"C:\\base", L"\\\\srv\\s\\x"), L"\\\\srv\\s\\x");
    EXPECT_EQ(path::combinePaths(L"C:", L"x"), L"C:x");
    EXPECT_EQ(path::combinePaths(L"C:\\base", L""), L"C:\\base");
    EXPECT_EQ(path::combinePaths(L"", L"x"), path::getDirW() + L"/x");
}

TEST(FoldersDrives, SameDrivesIgnoreCase) {
    EXPECT_TRUE(path_w32::areSameDrives(L"C:", L"c:"));
    EXPECT_TRUE(path_w32::areSameDrives(L"", L""));
    EXPECT_TRUE(path_w32::areSameDrives(L"\\\\SRV\\Share", L"\\\\srv\\SHARE"));
    // Case folding reaches beyond ASCII, so Ä and ä count as the same drive letter.
    EXPECT_TRUE(path_w32::areSameDrives(L"\u00C4:", L"\u00E4:"));
    // "C:" and "C:\\" are compared as different texts, so they are not the same drive.
    EXPECT_FALSE(path_w32::areSameDrives(L"C:", L"C:\\"));
    EXPECT_FALSE(path_w32::areSameDrives(L"C:", L"D:"));
}

TEST(FoldersDrives, CaseSensitivityOfTheVolume) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto type = fsys::fileSystemType(dir.path().toStdString());
    ASSERT_TRUE(type.has_value());
    // The test treats these two file-system type values as case-folding; any other type must
    // report case-sensitive.
    const bool folding = *type == 0x4d44 || *type == 0x2011BAB0;
    EXPECT_EQ(path::isDriveCaseSensitive(dir.path().toStdWString()), !folding);
    // A volume that cannot be asked counts as case-sensitive.
    EXPECT_TRUE(path::isDriveCaseSensitive(L"Q:"));
    EXPECT_TRUE(path::isDriveCaseSensitive(L"/no/such/volume/"));
}

TEST(FoldersRelative, FromAFolderToAFile) {
    struct Case {
        std::wstring from;
        std::wstring to;
        std::wstring expected;
    };
    // Results use backslashes whatever the input form. "/a/bc" against "/a/b/f" gives "..\\b\\f",
    // so folders are compared by whole components, not by shared leading characters. Different
    // case means a different folder here. Without a common root, including a relative or empty
    // source, the target comes back unchanged.
    const Case cases[] = {
        {L"/a/b", L"/a/c/f.txt", L"..\\c\\f.txt"},
        {L"/a/b/", L"/a/c/f.txt", L"..\\c\\f.txt"},
        {L"/a", L"/a/f.txt", L".\\f.txt"},
        {L"\\a\\b\\c", L"/a/f.txt", L"..\\..\\f.txt"},
        {L"C:\\a\\b", L"C:\\a\\c", L"..\\c"},
        {L"/a/bc", L"/a/b/f", L"..\\b\\f"},
        // Case matters on this system.
        {L"/A/b", L"/a/b/f", L"..\\..\\a\\b\\f"},
        // No common root: the target unchanged.
        {L"C:\\a", L"D:\\a\\f", L"D:\\a\\f"},
        {L"a", L"/a/f", L"/a/f"},
        {L"", L"/a/f", L"/a/f"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path::getRelativePath(c.from, c.to), c.expected) << c.from << L" -> " << c.to;
    }
}

TEST(FoldersPattern, StarAndQuestionMarkIgnoringCase) {
    struct Case {
        std::wstring name;
        std::wstring mask;
        bool match;
    };
    // Matching ignores case, also for Ä and ä. * may match nothing, so "" matches * and "noext"
    // matches *.*. ? needs exactly one character, and an empty mask does not match "x". The last
    // row has many stars and a final c that the name lacks, so it must fail.
    const Case cases[] = {
        {L"report.txt", L"*.txt", true},
        {L"REPORT.TXT", L"*.txt", true},
        {L"report.txt.bak", L"*.txt", false},
        {L"a.txt", L"?.txt", true},
        {L"ab.txt", L"?.txt", false},
        {L".txt", L"?.txt", false},
        {L"abc", L"a*c", true},
        {L"ac", L"a*c", true},
        {L"abcbd", L"a*b?", true},
        {L"abcbd", L"a*b", false},
        {L"", L"*", true},
        {L"", L"?", false},
        {L"x", L"", false},
        {L"noext", L"*.*", true},
        {L"\u00C4rger.txt", L"\u00E4*", true},
        {L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", L"*a*a*a*a*a*a*a*a*c", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path::matchSpec(c.name, c.mask), c.match) << c.name << L" / " << c.mask;
    }
}

class FoldersTraversal : public FoldersFixture {
protected:
    // Six entries: three plain files, one dot-led file and two folders, one of which is named like
    // a .txt file.
    void SetUp() override {
        FoldersFixture::SetUp();
        writeFile(L"a.txt", "12345");
        writeFile(L"b.TXT");
        writeFile(L"c.log");
        writeFile(L".hidden.txt");
        makeDir(L"sub");
        makeDir(L"sub.txt");
    }

    // Drains the traversal through next() into a set, so the order in which the folder yields
    // entries does not matter.
    static std::set<std::wstring> names(path::FileTraversal& traversal) {
        std::set<std::wstring> found;
        while (traversal.next()) {
            found.insert(traversal.entry().name);
        }
        return found;
    }
};

TEST_F(FoldersTraversal, DefaultSkipsFoldersAndHiddenEntries) {
    const std::wstring pattern = windowsForm(L"*.txt");
    path::FileTraversal traversal(pattern.c_str());
    // The default match is case-insensitive, but it leaves out .hidden.txt, whose attribute is
    // hidden, and the folder sub.txt.
    EXPECT_EQ(names(traversal), (std::set<std::wstring>{L"a.txt", L"b.TXT"}));
    // An exhausted traversal keeps returning false.
    EXPECT_FALSE(traversal.next());

    const std::wstring all = native(L"*");
    path::FileTraversal everything(all.c_str());
    EXPECT_EQ(names(everything), (std::set<std::wstring>{L"a.txt", L"b.TXT", L"c.log"}));
}

TEST_F(FoldersTraversal, RequiredExcludedAndDotOptions) {
    const std::wstring all = native(L"*");
    const auto dirs = path::fileAttr::directory;
    // The second argument names the attributes an entry must have, the third those it must not
    // have, and the fourth holds option flags. Requiring directory yields only the two folders,
    // and without keepDot or keepDotDot the "." and ".." entries are left out.
    path::FileTraversal folders(all.c_str(), dirs, 0, 0);
    EXPECT_EQ(names(folders), (std::set<std::wstring>{L"sub", L"sub.txt"}));

    path::FileTraversal withDots(all.c_str(), dirs, 0,
                                 path::FileTraversal::keepDot | path::FileTraversal::keepDotDot);
    EXPECT_EQ(names(withDots), (std::set<std::wstring>{L".", L"..", L"sub", L"sub.txt"}));

    path::FileTraversal onlyDot(all.c_str(), dirs, 0, path::FileTraversal::keepDot);
    EXPECT_EQ(names(onlyDot), (std::set<std::wstring>{L".", L"sub", L"sub.txt"}));

    path::FileTraversal hidden(all.c_str(), path::fileAttr::hidden, 0,
                               path::FileTraversal::skipMaskCheck);
    EXPECT_EQ(names(hidden), (std::set<std::wstring>{L".hidden.txt"}));

    // Excluding nothing yields every file and folder but the dot entries.
    path::FileTraversal any(all.c_str(), 0, 0, 0);
    // 6 is every entry made in SetUp: a.txt, b.TXT, c.log, .hidden.txt, sub and sub.txt.
    EXPECT_EQ(any.count(), 6u);
}

TEST_F(FoldersTraversal, CountConsumesTheTraversal) {
    const std::wstring pattern = native(L"*.txt");
    path::FileTraversal traversal(pattern.c_str());
    // count() reads the remaining entries, so a second count finds 0.
    EXPECT_EQ(traversal.count(), 2u);
    EXPECT_FALSE(traversal.next());
    EXPECT_EQ(traversal.count(), 0u);
}

TEST_F(FoldersTraversal, MissingFolderOrNoMatchIsExhaustedAtOnce) {
    const std::wstring missing = native(L"nofolder\\*.txt");
    path::FileTraversal none(missing.c_str());
    EXPECT_FALSE(none.next());
    // innerNext also ends at once when the folder is missing.
    EXPECT_FALSE(none.innerNext());

    const std::wstring nomatch = native(L"*.pdf");
    path::FileTraversal empty(nomatch.c_str());
    EXPECT_EQ(empty.count(), 0u);
}

TEST_F(FoldersTraversal, SizeAndModifyTimeOfTheEntry) {
    QFile file(QString::fromStdWString(native(L"a.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The stamp is set in UTC, so the expected tick count below holds in any time zone.
    const QDateTime stamp(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
    ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    file.close();

    const std::wstring pattern = native(L"a.*");
    path::FileTraversal traversal(pattern.c_str());
    ASSERT_TRUE(traversal.next());
    EXPECT_EQ(traversal.entry().name, L"a.txt");
    // 5 is the length of "12345" written in SetUp.
    EXPECT_EQ(traversal.size(), 5u);
    // 2020-01-02 03:04:05 UTC in 100-nanosecond ticks since 1601.
    EXPECT_EQ(traversal.innerModifyTime(), 132224078450000000u);
    // A writable plain file maps to normal, and on this system it has no short name.
    EXPECT_EQ(traversal.entry().attributes, path::fileAttr::normal);
    EXPECT_TRUE(traversal.entry().shortName.empty());
}

TEST_F(FoldersTraversal, AttributesOfReadOnlyAndSpecialEntries) {
    // Mode 0444 maps to readOnly, and the FIFO made next maps to system.
    ASSERT_EQ(::chmod(utf8(L"c.log").c_str(), 0444), 0);
    ASSERT_EQ(::mkfifo(utf8(L"pipe.txt").c_str(), 0644), 0);
    const std::wstring all = native(L"*");
    path::FileTraversal traversal(all.c_str(), 0, 0, 0);
    std::map<std::wstring, path::FileAttr> attributes;
    while (traversal.next()) {
        attributes[traversal.entry().name] = traversal.entry().attributes;
    }
    EXPECT_EQ(attributes[L"c.log"], path::fileAttr::readOnly);
    EXPECT_EQ(attributes[L"pipe.txt"], path::fileAttr::system);
    EXPECT_EQ(attributes[L"sub"], path::fileAttr::directory);
    // Each attribute is compared for equality, so every entry carries exactly that single
    // attribute.
    EXPECT_EQ(attributes[L".hidden.txt"], path::fileAttr::hidden);

    // The default traversal never yields the system entry.
    const std::wstring texts = native(L"*.txt");
    path::FileTraversal defaults(texts.c_str());
    // The FIFO pipe.txt matches *.txt but is still not yielded.
    EXPECT_EQ(names(defaults), (std::set<std::wstring>{L"a.txt", L"b.TXT"}));
}

TEST_F(FoldersTraversal, InnerNextIsUnfiltered) {
    const std::wstring pattern = native(L"sub*");
    path::FileTraversal traversal(pattern.c_str());
    std::set<std::wstring> seen;
    // innerNext yields both folders, which next() with the default settings would leave out.
    while (traversal.innerNext()) {
        seen.insert(traversal.entry().name);
    }
    EXPECT_EQ(seen, (std::set<std::wstring>{L"sub", L"sub.txt"}));
}

TEST_F(FoldersTraversal, ExactNameFindsOneEntry) {
    const std::wstring pattern = windowsForm(L"a.txt");
    path::FileTraversal traversal(pattern.c_str());
    // A name without wildcards, given here in backslash form, yields only that entry.
    EXPECT_EQ(names(traversal), (std::set<std::wstring>{L"a.txt"}));
}

using FoldersTemp = FoldersFixture;

TEST_F(FoldersTemp, UniqueEmptyFilesInTheTemporaryFolder) {
    // The temporary folder is this test's own folder, so the files land where they can be checked
    // and removed.
    TmpDirGuard tmp(utf8());
    // The fourth character is one the random part never holds, so a cut after three shows.
    const std::wstring first = path::getTempFileName(L"abc-ef");
    const std::wstring second = path::getTempFileName(L"abc-ef");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    for (const auto& name : {first, second}) {
        EXPECT_EQ(path::extractFilePath(name), native());
        const std::wstring file = path::extractFileName(name);
        EXPECT_TRUE(file.starts_with(L"abc")) << file;
        EXPECT_FALSE(file.starts_with(L"abc-")) << file;
        EXPECT_TRUE(file.ends_with(L".tmp")) << file;
        // 3 counts "abc" and 4 counts ".tmp", so at least one character lies between them.
        EXPECT_GT(file.size(), 3u + 4u);
        const std::string utf = QString::fromStdWString(name).toStdString();
        EXPECT_EQ(QFileInfo(QString::fromStdString(utf)).size(), 0);
        // The new file is empty, and only its owner can read and write it.
        EXPECT_EQ(modeOf(utf), 0600u);
    }
}

TEST_F(FoldersTemp, PrefixCannotLeaveTheTemporaryFolder) {
    makeDir(L"t");
    TmpDirGuard tmp(utf8(L"t"));
    // The delimiters and dots in the prefix do not move the file out of t.
    const std::wstring name = path::getTempFileName(L"..\\..\\x");
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(path::extractFilePath(name), native(L"t/"));
    EXPECT_TRUE(path::fileExists(name.c_str()));
}

TEST_F(FoldersTemp, FailsInAMissingFolder) {
    TmpDirGuard tmp(utf8(L"missing"));
    // A TMPDIR that does not exist gives an empty name.
    EXPECT_EQ(path::getTempFileName(L"x"), L"");
}

TEST_F(FoldersTemp, TempFileDeletesItsFileOnce) {
    writeFile(L"owned");
    writeFile(L"kept");
    {
        path::TempFile first(native(L"owned"));
        EXPECT_EQ(first.name(), native(L"owned"));
        // Moving hands the name over and leaves the source empty, so only one TempFile deletes the
        // file.
        path::TempFile second(std::move(first));
        EXPECT_TRUE(first.name().empty());
        EXPECT_EQ(second.name(), native(L"owned"));
        {
            path::TempFile gone(std::move(first)); // owns nothing: deletes nothing
        }
        EXPECT_TRUE(exists(utf8(L"owned")));
        path::TempFile detached(windowsForm(L"kept"));
        // detach clears the name, so the destructor leaves "kept" on disk.
        detached.detach();
        EXPECT_TRUE(detached.name().empty());
    }
    // The file was deleted when second went out of scope.
    EXPECT_FALSE(exists(utf8(L"owned")));
    EXPECT_TRUE(exists(utf8(L"kept")));
    // A file already gone is no error.
    path::TempFile missing(native(L"never-there"));
}

TEST_F(FoldersTemp, MkfileCreatesOnlyMissingFiles) {
    // mkfile accepts the backslash form. An existing file keeps its content, and a missing folder
    // is neither created nor reported.
    path::mkfile(windowsForm(L"new.txt"));
    EXPECT_TRUE(exists(utf8(L"new.txt")));
    writeFile(L"old.txt", "content");
    path::mkfile(native(L"old.txt"));
    QFile old(QString::fromStdWString(native(L"old.txt")));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("content"));
    path::mkfile(native(L"nofolder/x.txt")); // reports nothing
    EXPECT_FALSE(exists(utf8(L"nofolder")));
}

TEST(FoldersArray1d, ResizeOwnedAndBorrowed) {
    Array1d<char> owned;
    // resize returns whether anything changed, so resizing an empty array to 0, or any array to
    // its current size, returns false.
    EXPECT_FALSE(owned.resize(0));
    EXPECT_TRUE(owned.resize(4));
    EXPECT_TRUE(owned.owns());
    std::copy_n("abcd", 4, owned.data());
    EXPECT_FALSE(owned.resize(4));
    // Growing keeps the existing elements, and the later shrink to 2 keeps the first two.
    EXPECT_TRUE(owned.resize(8));
    EXPECT_EQ(std::string(owned.data(), 4), "abcd");
    EXPECT_TRUE(owned.resize(2));
    EXPECT_EQ(owned.size(), 2u);
    EXPECT_EQ(std::string(owned.data(), 2), "ab");
    // Resizing to 0 releases the buffer: data becomes null and nothing is owned.
    EXPECT_TRUE(owned.resize(0));
    EXPECT_FALSE(owned.owns());
    EXPECT_EQ(owned.data(), nullptr);

    wchar_t storage[4] = {L'w', L'x', L'y', L'z'};
    // A borrowed array uses the caller's storage. Shrinking keeps that storage, while growing past
    // it moves to an owned buffer and copies the kept elements.
    Array1d<wchar_t> borrowed(storage, 4);
    EXPECT_FALSE(borrowed.owns());
    EXPECT_TRUE(borrowed.resize(2));
    EXPECT_EQ(borrowed.data(), storage);
    EXPECT_EQ(borrowed.size(), 2u);
    EXPECT_TRUE(borrowed.resize(6));
    EXPECT_TRUE(borrowed.owns());
    EXPECT_NE(borrowed.data(), storage);
    EXPECT_EQ(std::wstring(borrowed.data(), 2), L"wx");

    // Moving takes over the size and the buffer, leaving the source at size 0 with a null data
    // pointer.
    Array1d<wchar_t> moved(std::move(borrowed));
    EXPECT_EQ(moved.size(), 6u);
    EXPECT_TRUE(moved.owns());
    EXPECT_EQ(borrowed.size(), 0u);
    EXPECT_EQ(borrowed.data(), nullptr);

    // A size of 2^63 - 1 elements cannot be allocated, and resize throws std::bad_alloc instead of
    // returning false.
    EXPECT_THROW(owned.resize((std::uint64_t{1} << 63) - 1), std::bad_alloc);
}

} // namespace
