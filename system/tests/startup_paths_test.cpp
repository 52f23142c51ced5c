/*
 * Tests the module that fills the program's path globals. path::initDirectories derives the
 * program file, folder, dir, drive and resource path from the running executable or from an
 * argument vector. initQbdRemoteProxyPaths and sharedFolderPath build machine-wide locations from
 * XDG_CONFIG_DIRS, and initPaths fills per-user and program-folder values. FileAtRoot, PathAtRoot,
 * FileHere and FileHere2 resolve names against the program folder, so tests that use them, or the
 * program-folder entries of initPaths, first call initFrom. The fixture points both XDG
 * configuration variables into a fresh temporary folder through an EnvGuard, so nothing outside
 * that folder is read or created.
 */
#include "system/startup_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
public:
    // Records a variable's prior value only the first time this guard sets that name. A second
    // set, as RelativeMachineWideEntriesAreSkipped does, therefore cannot replace the original
    // with a test value. An unset variable is saved as nullopt, so the destructor unsets it
    // instead of leaving it set to something.
    void set(const char* name, const QByteArray& value) {
        if (saved_.end() == std::find_if(saved_.begin(), saved_.end(),
                                         [&](const auto& s) { return s.name == name; })) {
            saved_.push_back({name, qEnvironmentVariableIsSet(name)
                                        ? std::optional<QByteArray>(qgetenv(name))
                                        : std::nullopt});
        }
        qputenv(name, value);
    }
    // Each name was saved once, so the restore order does not matter.
    ~EnvGuard() {
        for (const auto& s : saved_) {
            if (s.value) {
                qputenv(s.name.c_str(), *s.value);
            } else {
                qunsetenv(s.name.c_str());
            }
        }
    }

private:
    // The name is copied into a std::string, so the pointer handed to set need not outlive the
    // call.
    struct Saved {
        std::string name;
        std::optional<QByteArray> value;
    };
    std::vector<Saved> saved_;
};

// Every test gets temporary configuration folders and leaves the program values as the
// running executable gives them.
class StartupPathsFixture : public testing::Test {
protected:
    // XDG_CONFIG_DIRS lists two folders, and the shared-folder tests expect only the first,
    // "machine", to be used.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        env_.set("XDG_CONFIG_HOME", (root() + "/user").toUtf8());
        env_.set("XDG_CONFIG_DIRS", (root() + "/machine:" + root() + "/other").toUtf8());
    }
    // Runs after every test body, including those that fed a made-up argv, so values such as
    // "C:\Apps\Tool\" never reach the next test.
    void TearDown() override { path::initDirectories(); }

    QString root() const { return dir_.path(); }
    std::string rootUtf8() const { return root().toStdString(); }
    std::wstring rootWide() const { return root().toStdWString(); }
    static bool exists(const QString& name) { return QFileInfo::exists(name); }

    // initDirectories from a made-up argument vector.
    static void initFrom(std::string argument) {
        // argv entries are non-const char*, so the argument is copied into a writable,
        // NUL-terminated buffer, and the vector ends in nullptr as a real one does.
        std::vector<char> text(argument.begin(), argument.end());
        text.push_back('\0');
        char* argv[] = {text.data(), nullptr};
        path::initDirectories(argv);
    }

    // Declared before env_, so it is destroyed after it: the environment is restored before the
    // folder it pointed into is removed.
    QTemporaryDir dir_;
    EnvGuard env_;
};

using StartupPathsProgram = StartupPathsFixture;

TEST_F(StartupPathsProgram, FromTheRunningExecutable) {
    // With no argument vector, every value comes from QCoreApplication. The folder keeps a
    // trailing slash, the dir does not, and a path of this system has no drive.
    path::initDirectories();
    const std::wstring exe = QCoreApplication::applicationFilePath().toStdWString();
    EXPECT_EQ(path::programFile, exe);
    ASSERT_FALSE(path::programPath.empty());
    EXPECT_EQ(path::programPath.back(), L'/');
    EXPECT_EQ(path::programPath, QCoreApplication::applicationDirPath().toStdWString() + L"/");
    EXPECT_EQ(path::programDir, QCoreApplication::applicationDirPath().toStdWString());
    EXPECT_EQ(path::resourcePath, path::programPath);
    EXPECT_EQ(path::programDrive, L"");
}

TEST_F(StartupPathsProgram, FromTheArgumentVector) {
    struct Case {
        std::string argument;
        std::wstring file;
        std::wstring folder;
        std::wstring dir;
        std::wstring drive;
    };
    // The cases cover a plain absolute path and ".." and "." being folded
    // ("/opt/app/../app2/./tool" gives "/opt/app2/tool"). They also cover a drive path whose
    // backslashes are kept and whose drive is "C:", a UNC path whose drive is the server and
    // share, and UTF-8 bytes decoded to one wide é.
    const Case cases[] = {
        {"/opt/app/bin/tool", L"/opt/app/bin/tool", L"/opt/app/bin/", L"/opt/app/bin", L""},
        {"/opt/app/../app2/./tool", L"/opt/app2/tool", L"/opt/app2/", L"/opt/app2", L""},
        {"C:\\Apps\\Tool\\tool.exe", L"C:\\Apps\\Tool\\tool.exe", L"C:\\Apps\\Tool\\",
         L"C:\\Apps\\Tool", L"C:"},
        {"\\\\srv\\share\\tool\\x.exe", L"\\\\srv\\share\\tool\\x.exe", L"\\\\srv\\share\\tool\\",
         L"\\\\srv\\share\\tool", L"\\\\srv\\share"},
        {"/opt/caf\xC3\xA9/tool", L"/opt/caf\u00E9/tool", L"/opt/caf\u00E9/", L"/opt/caf\u00E9",
         L""},
    };
    // Each call overwrites every value checked, so the cases need no reset between them.
    for (const auto& c : cases) {
        initFrom(c.argument);
        EXPECT_EQ(path::programFile, c.file) << c.argument;
        EXPECT_EQ(path::programPath, c.folder) << c.argument;
        EXPECT_EQ(path::programDir, c.dir) << c.argument;
        EXPECT_EQ(path::resourcePath, c.folder) << c.argument;
        EXPECT_EQ(path::programDrive, c.drive) << c.argument;
    }
}

TEST_F(StartupPathsProgram, RelativeArgumentStartsAtTheCurrentFolder) {
    // "bin/tool" is taken from the current folder, giving the current folder plus "/bin/".
    initFrom("bin/tool");
    EXPECT_EQ(path::programPath, QDir::currentPath().toStdWString() + L"/bin/");
}

TEST_F(StartupPathsProgram, MissingArgumentGivesEmptyValues) {
    // Both an argv whose first entry is null and a null argv leave the values empty rather than
    // failing.
    char* argv[] = {nullptr};
    path::initDirectories(argv);
    EXPECT_EQ(path::programFile, L"");
    EXPECT_EQ(path::programPath, L"");
    EXPECT_EQ(path::programDir, L"");
    path::initDirectories(nullptr);
    EXPECT_EQ(path::programPath, L"");
}

using StartupPathsShared = StartupPathsFixture;

// The shared folder is the first XDG_CONFIG_DIRS entry plus two fixed subfolders. The config, log
// and controller log names are appended to it, and the log names start with "!".
TEST_F(StartupPathsShared, SecondGenericConfigLocation) {
    initQbdRemoteProxyPaths();
    const std::string folder = rootUtf8() + "/machine/Norvik Plandeck/Norvik Plandeck Server/";
    EXPECT_EQ(sharedFolderPath(), folder);
    EXPECT_EQ(qbdRemoteProxyConfigPath, folder + "VIR Urezuv Izori.ini");
    EXPECT_EQ(qbdRemoteProxyLogsPath, folder + "!VIR Urezuv Izori.log");
    EXPECT_EQ(qbdRemoteProxyControllerLogsPath, folder + "!VIR Urezuv Izori Controller.log");
    // Nothing is created.
    EXPECT_FALSE(exists(root() + "/machine"));
    EXPECT_FALSE(exists(root() + "/user"));
}

TEST_F(StartupPathsShared, NonAsciiFolderIsStoredInUtf8) {
    // The é set in the environment comes back in the std::string as its two UTF-8 bytes.
    env_.set("XDG_CONFIG_DIRS", (root() + "/Maschin\u00E9").toUtf8());
    initQbdRemoteProxyPaths();
    EXPECT_EQ(qbdRemoteProxyConfigPath,
              rootUtf8() + "/Maschin\xC3\xA9/Norvik Plandeck/Norvik Plandeck Server/"
                           "VIR Urezuv Izori.ini");
}

TEST_F(StartupPathsShared, TrailingSlashIsNotDoubled) {
    // The entry "/machine/" yields "/machine/..." with one slash, not two.
    env_.set("XDG_CONFIG_DIRS", (root() + "/machine/").toUtf8());
    initQbdRemoteProxyPaths();
    EXPECT_EQ(qbdRemoteProxyLogsPath,
              rootUtf8() + "/machine/Norvik Plandeck/Norvik Plandeck Server/!VIR Urezuv Izori.log");
}

TEST_F(StartupPathsShared, RelativeMachineWideEntriesAreSkipped) {
    const std::string server = "/Norvik Plandeck/Norvik Plandeck Server/VIR Urezuv Izori.ini";
    // Relative entries are passed over and the first absolute one is used. A list of relative
    // entries only falls back to "/etc/xdg".
    env_.set("XDG_CONFIG_DIRS", ("relative/dir:./here:" + root() + "/machine").toUtf8());
    initQbdRemoteProxyPaths();
    EXPECT_EQ(qbdRemoteProxyConfigPath, rootUtf8() + "/machine" + server);

    env_.set("XDG_CONFIG_DIRS", "relative/only");
    initQbdRemoteProxyPaths();
    EXPECT_EQ(qbdRemoteProxyConfigPath, "/etc/xdg" + server);
}

TEST_F(StartupPathsShared, WithoutAMachineWideLocationFallsBackToEtcXdg) {
    // An XDG_CONFIG_DIRS of separators only gives Qt no usable machine-wide location.
    env_.set("XDG_CONFIG_DIRS", ":");
    initQbdRemoteProxyPaths();
    EXPECT_EQ(qbdRemoteProxyConfigPath,
              "/etc/xdg/Norvik Plandeck/Norvik Plandeck Server/VIR Urezuv Izori.ini");
}

using StartupPathsGeneral = StartupPathsFixture;

// A umask of 077 would give 0700. The expected 0755 shows the mode is set whatever the umask is,
// and the umask is restored at once so the other tests' files are unaffected.
TEST_F(StartupPathsGeneral, CreatesThePerUserFolderWithItsMode) {
    const mode_t oldMask = ::umask(077);
    initPaths();
    ::umask(oldMask);

    // Per-user values are stored with backslashes in place of slashes, so the expected text is
    // converted the same way.
    std::wstring expected = rootWide() + L"/user/Norvik Plandeck/";
    std::replace(expected.begin(), expected.end(), L'/', L'\\');
    EXPECT_EQ(appDataLocalPath, expected);
    EXPECT_EQ(configName, expected + L"config.xml");
    EXPECT_EQ(tutorialsName, expected + L"tutorials.xml");
    EXPECT_EQ(langRqName, expected + L"lang.rq");
    EXPECT_EQ(logsPath, expected + L"logs\\");
    EXPECT_EQ(mainPlandeckLogFile, expected + L"logs\\main.log");

    const QString folder = root() + "/user/Norvik Plandeck";
    ASSERT_TRUE(QFileInfo(folder).isDir());
    struct stat st {};
    ASSERT_EQ(::stat(folder.toUtf8().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    // Only that folder: the logs folder and the machine-wide one are left alone.
    EXPECT_FALSE(exists(folder + "/logs"));
    EXPECT_FALSE(exists(root() + "/machine"));
}

// The XDG rules ignore a relative XDG_CONFIG_HOME: the default under the home folder is used
// and nothing is made in the current folder.
TEST_F(StartupPathsGeneral, RelativeUserConfigLocationIsIgnored) {
    // HOME points into the temporary folder, so the default "~/.config" falls there.
    env_.set("HOME", (root() + "/home").toUtf8());
    const QString current = QDir::currentPath();
    ASSERT_TRUE(QDir().mkpath(root() + "/current"));
    ASSERT_TRUE(QDir::setCurrent(root() + "/current"));
    // A bare name, "./" and "../" forms are each ignored in the same way.
    for (const char* relative : {"relhome", "./relhome", "../relhome"}) {
        env_.set("XDG_CONFIG_HOME", relative);
        initPaths();
        std::wstring expected = rootWide() + L"/home/.config/Norvik Plandeck/";
        std::replace(expected.begin(), expected.end(), L'/', L'\\');
        EXPECT_EQ(appDataLocalPath, expected) << relative;
        EXPECT_TRUE(QFileInfo(root() + "/home/.config/Norvik Plandeck").isDir()) << relative;
    }
    // The current folder is restored before checking that it stayed empty, so a failed check does
    // not leave the process elsewhere.
    QDir::setCurrent(current);
    EXPECT_EQ(QDir(root() + "/current").entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList());
    EXPECT_FALSE(exists(root() + "/relhome"));
}

TEST_F(StartupPathsGeneral, SecondRunGivesTheSameValuesAndKeepsTheFolder) {
    // The marker shows that a second run neither recreates nor empties the existing folder.
    initPaths();
    const QString marker = root() + "/user/Norvik Plandeck/marker";
    QFile file(marker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const std::vector<std::wstring> first = {appDataLocalPath, desktopPath,  myDocsSubPath,
                                             tempPath,         progLangPath, logsPath};
    initPaths();
    const std::vector<std::wstring> second = {appDataLocalPath, desktopPath,  myDocsSubPath,
                                              tempPath,         progLangPath, logsPath};
    EXPECT_EQ(first, second);
    EXPECT_TRUE(exists(marker));
}

TEST_F(StartupPathsGeneral, ProgramFolderEntries) {
    // Files are appended to the program folder as they are, while folders get a trailing
    // backslash. The slashes of the program part are left unchanged.
    initFrom("/opt/app/bin/tool");
    initPaths();
    EXPECT_EQ(caName, L"/opt/app/bin/cacert.pem");
    EXPECT_EQ(serverCaName, L"/opt/app/bin/scert.pem");
    EXPECT_EQ(webServerSSLCert, L"/opt/app/bin/wscert.pem");
    EXPECT_EQ(backupTutorialsName, L"/opt/app/bin/tutorials.xml");
    EXPECT_EQ(progLangPath, L"/opt/app/bin/Languages\\");
    EXPECT_EQ(progExamplesPath, L"/opt/app/bin/Examples\\");
    EXPECT_EQ(progCulturesPath, L"/opt/app/bin/Holidays\\");
    EXPECT_EQ(spreadsheetTemplatesPath, L"/opt/app/bin/Templates\\");
}

TEST_F(StartupPathsGeneral, UserLocationsAreCanonical) {
    // Desktop and documents come from HOME, while tempPath comes from TMPDIR made canonical. None
    // of the home folders is created.
    env_.set("HOME", (root() + "/home").toUtf8());
    // The platform reports the temporary folder only when it exists, symbolic links resolved.
    ASSERT_TRUE(QDir().mkpath(root() + "/tmp"));
    env_.set("TMPDIR", (root() + "/tmp").toUtf8());
    initPaths();
    std::wstring home = rootWide() + L"/home/";
    std::replace(home.begin(), home.end(), L'/', L'\\');
    EXPECT_EQ(desktopPath, home + L"Desktop\\");
    EXPECT_EQ(importLogsPath, desktopPath);
    EXPECT_EQ(myDocsRawPath, home + L"Documents\\");
    EXPECT_EQ(myDocsSubPath, home + L"Documents\\Norvik Plandeck\\");
    EXPECT_EQ(customCulturesLocation, home + L"Documents\\Norvik Plandeck\\Holidays\\");
    EXPECT_EQ(userTranslationsPath, home + L"Documents\\Norvik Plandeck\\Translations\\");
    std::wstring tmp = QDir(root() + "/tmp").canonicalPath().toStdWString() + L"/";
    std::replace(tmp.begin(), tmp.end(), L'/', L'\\');
    EXPECT_EQ(tempPath, tmp);
    // A folder of this system has no drive letter.
    EXPECT_EQ(tempDrive, L"");
    EXPECT_FALSE(exists(root() + "/home"));
}

using StartupPathsResolve = StartupPathsFixture;

// A relative name joins the program folder, and a leading backslash goes to the drive root. A name
// with its own drive is returned unchanged, and an empty name gives the dir without its separator.
TEST_F(StartupPathsResolve, FileAtRootOnAWindowsDrive) {
    initFrom("C:\\Apps\\Tool\\tool.exe");
    EXPECT_EQ(path::FileAtRoot(L"x.ini"), L"C:\\Apps\\Tool\\x.ini");
    EXPECT_EQ(path::FileAtRoot(L"\\x.ini"), L"C:\\x.ini");
    EXPECT_EQ(path::FileAtRoot(L"D:x.ini"), L"D:x.ini");
    EXPECT_EQ(path::FileAtRoot(L""), L"C:\\Apps\\Tool");
    EXPECT_EQ(path::PathAtRoot(L"sub"), L"C:\\Apps\\Tool\\sub\\");
    EXPECT_EQ(path::PathAtRoot(L""), L"C:\\Apps\\Tool");
}

TEST_F(StartupPathsResolve, FileHereAndFileHere2) {
    // The program folder is root/bin. "beside.txt" exists only there and "here.txt" only in data.
    const QString bin = root() + "/bin";
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QDir().mkpath(root() + "/data"));
    initFrom((bin + "/tool").toStdString());
    const std::wstring program = bin.toStdWString() + L"/";
    for (const QString& name : {bin + "/beside.txt", root() + "/data/here.txt"}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const std::wstring here = rootWide() + L"/data/here.txt";
    const std::wstring missing = rootWide() + L"/data/beside.txt";

    // FileHere returns a name that exists; otherwise it gives the program folder plus the name's
    // last part, even when that file is missing too ("sub\f.txt" gives "f.txt").
    EXPECT_EQ(path::FileHere(here), here);
    EXPECT_EQ(path::FileHere(L"sub\\f.txt"), program + L"f.txt");
    EXPECT_EQ(path::FileHere(missing), program + L"beside.txt");

    // FileHere2 returns whichever argument exists, the first one first. Otherwise the first name's
    // last part wins if it exists in the program folder, and else the program folder plus the
    // second name's last part is returned.
    EXPECT_EQ(path::FileHere2(here, L"x"), here);
    EXPECT_EQ(path::FileHere2(L"nope\\a.txt", here), here);
    EXPECT_EQ(path::FileHere2(missing, L"nope\\b.txt"), program + L"beside.txt");
    EXPECT_EQ(path::FileHere2(L"nope\\a.txt", L"nope\\b.txt"), program + L"b.txt");
}

} // namespace
