/*
 * Exercises Config's reading and saving of the shared INI settings file inside an XdgSandbox,
 * whose machine folder SetUp checks holds the path that initQbdRemoteProxyPaths sets. Tests look
 * at what a save wrote through readFile, readIniText or a fresh QSettings, and give a case its own
 * file wherever the settings library could serve a cached copy. ScopedLogRecorder swaps the
 * default spdlog logger so a test can match logged "<level>|<message>" lines, while FileSizeLimit,
 * ScopedFilePermissions and ScopedThreadUser raise obstacles that hold even for root. Rows that
 * hand files or folders to another user are added only when the tests run as root.
 */
#include "system/config.h"
#include "system/ini_text.h"
#include "system/startup_paths.h"
#include "system/tests/file_permissions.h"
#include "system/tests/xdg_sandbox.h"
#include "testing/test_files.h"

#include <QRect>
#include <QSettings>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <optional>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using testing_support::modeOf;
using testing_support::readFile;
using testing_support::ScopedFilePermissions;
using testing_support::ScopedThreadUser;
using testing_support::ScopedUmask;
using testing_support::writeFile;
using testing_support::XdgSandbox;
namespace fs = std::filesystem;

class ConfigTest : public testing::Test {
protected:
    void SetUp() override {
        // The path is read only after the sandbox member exists; rfind with position 0 is a prefix
        // test, so a test stops before it could touch a file outside the sandbox.
        initQbdRemoteProxyPaths();
        file = qbdRemoteProxyConfigPath;
        path = QString::fromStdString(file);
        ASSERT_EQ(file.rfind(sandbox.machine(), 0), 0u) << file;
    }

    // Writes the INI text as another program would, creating the folders.
    static void writeIni(const std::string& target, const std::string& text) {
        // create_directories makes every missing parent and does nothing when they exist, so case
        // files can be written before any Config has made the folders.
        fs::create_directories(fs::path(target).parent_path());
        writeFile(target, text);
    }
    void writeIni(const std::string& text) const { writeIni(file, text); }

    // Sorted names of everything in the settings folder, so a test can check that a save or check
    // left no temporary file beside the settings file.
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(fs::path(file).parent_path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Holds the XDG folders that every path below lives under; its root and machine folders are
    // also used directly by some tests.
    XdgSandbox sandbox;
    std::string file;
    QString path;
};

// Records what is logged through the default logger, as "<level>|<message>" lines.
class ScopedLogRecorder {
public:
    // The previous default logger is kept so the destructor can put it back; the sink writes into
    // recorded_, which lives as long as this object.
    ScopedLogRecorder() : previous_(spdlog::default_logger()) {
        auto recorder = std::make_shared<spdlog::logger>(
            "configRecorder", std::make_shared<spdlog::sinks::ostream_sink_mt>(recorded_));
        // "%l|%v" gives the level name, a bar and the message, as in "error|The settings in ...",
        // which is the form the tests search for.
        recorder->set_pattern("%l|%v");
        spdlog::set_default_logger(recorder);
    }
    ScopedLogRecorder(const ScopedLogRecorder&) = delete;
    ScopedLogRecorder& operator=(const ScopedLogRecorder&) = delete;
    // The destructor body runs before recorded_ is destroyed, so the recorder stops being the
    // default logger while its stream still exists.
    ~ScopedLogRecorder() { spdlog::set_default_logger(previous_); }

    std::string text() const { return recorded_.str(); }

private:
    std::ostringstream recorded_;
    std::shared_ptr<spdlog::logger> previous_;
};

// The defaults are an empty host, port 9981, not secured, empty credentials and no environment;
// merely reading must not create the file.
TEST_F(ConfigTest, MissingFileGivesTheDefaultsAndIsNotCreated) {
    const Config config(path);
    EXPECT_EQ(config.getProxyParams().host, QString());
    EXPECT_EQ(config.getProxyParams().port, 9981u);
    EXPECT_FALSE(config.getProxyParams().secured);
    EXPECT_EQ(config.getCredentials().clientId, "");
    EXPECT_EQ(config.getCredentials().secret, "");
    EXPECT_FALSE(config.getFronteggEnvironment().has_value());
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ConfigTest, EveryKeySurvivesARoundTrip) {
    // The environment is set only by the file here; the round trip shows the writers keep it.
    writeIni("[Frontegg]\nenv=production\n");
    Config written(path);
    ASSERT_EQ(written.getFronteggEnvironment(), "production");
    written.setProxyParams({QStringLiteral("plandeck.exämple.com"), 12345, true});
    // The '+', '/' and '=' characters and a non-ASCII letter must come back unchanged.
    written.setCredentials({"Y2xpZW50+/=", "c2VjcmV0==\u00e9"});
    ASSERT_TRUE(written.writeProxyParams());
    ASSERT_TRUE(written.writeCredentials());

    const Config read(path);
    EXPECT_EQ(read.getProxyParams().host, QStringLiteral("plandeck.exämple.com"));
    EXPECT_EQ(read.getProxyParams().port, 12345u);
    EXPECT_TRUE(read.getProxyParams().secured);
    EXPECT_EQ(read.getFronteggEnvironment(), "production");
    EXPECT_EQ(read.getCredentials().clientId, "Y2xpZW50+/=");
    EXPECT_EQ(read.getCredentials().secret, "c2VjcmV0==\u00e9");

    // The file is UTF-8 text, not Qt's escaped form.
    EXPECT_NE(readFile(file).find("plandeck.exämple.com"), std::string::npos) << readFile(file);
}

// Each row's INI text with the host, port and secured values Config must read from it; rows
// without a Server group give the defaults.
TEST_F(ConfigTest, ServerKeysAreReadAsTheSettingsLibraryConvertsThem) {
    struct Case {
        std::string ini;
        QString host;
        std::uint64_t port;
        bool secured;
    };
    // A port that is no number, such as "word", reads as 0, and "-1" reads as all 64 bits set.
    const Case cases[] = {
        {"[Other]\nkey=1\n", "", 9981, false},
        {"[Server]\nport=1234\n", "", 1234, false},
        {"[Server]\nhost=h\nsecured=true\n", "h", 9981, true},
        {"[Server]\nsecured=false\n", "", 9981, false},
        {"[Server]\nsecured=1\n", "", 9981, true},
        {"[Server]\nport=word\n", "", 0, false},
        // Read as a signed 32-bit number and widened with its sign.
        {"[Server]\nport=-1\n", "", 0xFFFFFFFFFFFFFFFFull, false},
        {"[Server]\nport=65535\n", "", 65535, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        // One file each: the settings library caches a file whose size and time look unchanged.
        const std::string caseFile = file + "." + std::to_string(++index) + ".ini";
        writeIni(caseFile, c.ini);
        const Config config(QString::fromStdString(caseFile));
        EXPECT_EQ(config.getProxyParams().host, c.host) << c.ini;
        EXPECT_EQ(config.getProxyParams().port, c.port) << c.ini;
        EXPECT_EQ(config.getProxyParams().secured, c.secured) << c.ini;
    }
}

// The server keys as written, kept beside their reading so that a value that reads otherwise
// than it may seem can be named as typed: the settings library reads "no" as true.
TEST_F(ConfigTest, ServerKeysAreKeptAsWritten) {
    struct Case {
        std::string ini;
        bool secured;
        ServerKeyTexts written;
    };
    // Each row pairs the reading of secured with the trimmed texts kept: "no", "off" and "fasle"
    // read as true, "0" and an empty value as false, and the comma makes "true,false" a list, kept
    // joined by ", " and read as false.
    const Case cases[] = {
        {"[Other]\nkey=1\n", false, {}},
        {"[Server]\nhost=127.1\nport=4443x\nsecured=no\n", true, {"127.1", "4443x", "no"}},
        {"[Server]\nsecured=off\n", true, {"", "", "off"}},
        {"[Server]\nsecured=fasle\n", true, {"", "", "fasle"}},
        {"[Server]\nsecured=\n", false, {"", "", ""}},
        {"[Server]\nsecured = TRUE \n", true, {"", "", "TRUE"}},
        {"[Server]\nsecured=0\n", false, {"", "", "0"}},
        {"[Server]\nsecured=true,false\n", false, {"", "", "true, false"}},
    };
    int index = 0;
    for (const Case& c : cases) {
        // One file each: the settings library caches a file whose size and time look unchanged.
        const std::string caseFile = file + ".written." + std::to_string(++index) + ".ini";
        writeIni(caseFile, c.ini);
        const Config config(QString::fromStdString(caseFile));
        EXPECT_EQ(config.getProxyParams().secured, c.secured) << c.ini;
        // The kept text is trimmed, so " TRUE " is kept as "TRUE".
        EXPECT_EQ(config.getServerKeyTexts().host, c.written.host) << c.ini;
        EXPECT_EQ(config.getServerKeyTexts().port, c.written.port) << c.ini;
        EXPECT_EQ(config.getServerKeyTexts().secured, c.written.secured) << c.ini;
    }
}

// What the programs write, in any case, reads without doubt; everything else is told.
TEST(ConfigFlagTextTest, OnlyTheTextsTheProgramsWriteArePlain) {
    // The plain texts are true and false in any letter case, and 1 and 0.
    for (const char* text : {"true", "false", "1", "0", "TRUE", "False", "tRuE"}) {
        EXPECT_TRUE(isPlainFlagText(QString::fromUtf8(text))) << text;
    }
    // Everything else is not plain, including an empty text, padded texts, lists, other numbers
    // and common words for yes and no.
    for (const char* text : {"", "no", "No", "off", "yes", "on", "fasle", "t", "f", "00", "01", "2",
                             "-1", " true", "true ", "true, false"}) {
        EXPECT_FALSE(isPlainFlagText(QString::fromUtf8(text))) << '"' << text << '"';
    }
}

// A key that a person removed reads as removed, never as the value read before, and so does
// every key of a file that was deleted.
TEST_F(ConfigTest, ReadingAgainGivesTheDefaultsOfKeysRemovedMeanwhile) {
    // The first file sets every key, so the second read shows which keys fall back to their
    // defaults.
    writeIni("[Server]\nhost=first.example\nport=1000\nsecured=true\n[Frontegg]\nenv=production\n"
             "[Credentials]\nclientId=aWQ=\nsecret=c2VjcmV0\n");
    Config config(path);
    ASSERT_EQ(config.getProxyParams(), (ProxyParams{"first.example", 1000, true}));
    ASSERT_EQ(config.getCredentials(), (FronteggTokenCredentials{"aWQ=", "c2VjcmV0"}));

    // The second file drops host, secured, the environment and clientId; port 2000000 shows
    // reading does not bound the port to 16 bits.
    writeIni("[Server]\nport=2000000\n[Credentials]\nsecret=c2VjcmV0\n");
    config.readProxyParams();
    config.readCredentials();
    EXPECT_EQ(config.getProxyParams(), (ProxyParams{"", 2000000, false}));
    EXPECT_EQ(config.getFronteggEnvironment(), std::nullopt);
    EXPECT_EQ(config.getCredentials(), (FronteggTokenCredentials{"", "c2VjcmV0"}));

    // With the file gone, each read gives the default of every key.
    fs::remove(file);
    config.readProxyParams();
    config.readCredentials();
    EXPECT_EQ(config.getProxyParams(), ProxyParams{});
    EXPECT_EQ(config.getCredentials(), FronteggTokenCredentials{});
}

// An edit sets its own fields on top of the file as it is when it is saved: what a person
// changed or removed meanwhile stays so, and nothing else is written.
TEST_F(ConfigTest, AnEditSetsOnlyItsFieldsOnTopOfTheFileAsItIsThen) {
    writeIni("[Server]\nhost=first.example\nport=1000\n[Frontegg]\nenv=production\n");
    Config config(path);
    // Written after Config read the file: the host is removed, the port changed and an Extra group
    // added.
    writeIni("[Server]\nport=2000\n[Extra]\nnote=1\n");
    // Only secured is set: port 2000 comes from the file as it is now, no host is written though
    // one was read, and Extra stays.
    ASSERT_TRUE(config.writeProxyParams(ProxyParamsEdit{.secured = true}));
    EXPECT_EQ(
        readIniText(readFile(file)),
        (IniKeys{{"Server/port", {"2000"}}, {"Server/secured", {"true"}}, {"Extra/note", {"1"}}}));
    // What the file holds now.
    EXPECT_EQ(config.getProxyParams(), (ProxyParams{"", 2000, true}));
    EXPECT_EQ(config.getFronteggEnvironment(), std::nullopt);

    // The host is stored without its final dot, and the keys written earlier stay.
    ASSERT_TRUE(config.writeProxyParams(ProxyParamsEdit{.host = "second.example."}));
    EXPECT_EQ(readIniText(readFile(file)), (IniKeys{{"Server/host", {"second.example"}},
                                                    {"Server/port", {"2000"}},
                                                    {"Server/secured", {"true"}},
                                                    {"Extra/note", {"1"}}}));

    // With the file removed, the edit creates a file holding only its own port, not defaults for
    // the other keys.
    fs::remove(file);
    ASSERT_TRUE(config.writeProxyParams(ProxyParamsEdit{.port = 4443}));
    EXPECT_EQ(readIniText(readFile(file)), (IniKeys{{"Server/port", {"4443"}}}));
    EXPECT_EQ(config.getProxyParams(), (ProxyParams{"", 4443, false}));
}

// The sign-in's check before a token is made: a trial that leaves the file byte for byte, its
// mode, and a missing file missing; that logs nothing of a save, which it does not make; and that
// fails, in the words of the save, wherever the save would fail, and only there.
TEST_F(ConfigTest, ACheckThatCredentialsCanBeSavedTellsWhatASaveWouldDoAndLeavesTheFileAsItIs) {
    // Rows that hand files or folders to another user need root, so they are added only then.
    const bool root = ::geteuid() == 0;
    // Another user's, as files saved by another user of a shared folder are.
    constexpr uid_t otherUser = 65534;
    // A user without administrator rights, neither the file's nor the folder's owner.
    constexpr uid_t plainUser = 65533;
    // With a Latin-1 byte, which a save changes and tells, as a hand edit may hold one.
    const std::string byHand = "; kept by hand\n[Server]\nhost = plandeck.example\n# port=1\n"
                               "neither a key nor a group\nnote=caf\xE9\n\n[Credentials]\n"
                               "secret=c2VjcmV0\n";
    // The message both the check and the save must give where the file cannot be replaced.
    const std::string refused = "The settings could not be saved. Cannot replace \"" + file +
                                "\": Operation not permitted.";
    enum class Checker {
        root,
        // Root's rights to pass over permission bits and to act as any file's owner lowered, as
        // any other user lacks them.
        anyUser,
        // Only the right to act as any file's owner lowered.
        rootWithoutFowner,
        // The thread acts as plainUser.
        plainUser,
    };
    // Defaults give a folder of mode 0755 owned by the running user, with no file, checked with
    // full rights.
    struct Case {
        const char* name = "";
        std::optional<std::string> text = std::nullopt; // nothing: no file
        mode_t folderMode = 0755;
        std::optional<uid_t> folderOwner = std::nullopt;
        std::optional<uid_t> fileOwner = std::nullopt;
        Checker checker = Checker::root;
        // Empty: the check and the save succeed.
        std::string error = {};
    };
    // Rows that any user running the tests can set up.
    std::vector<Case> cases = {
        {.name = "no file"},
        {.name = "lines that are neither keys nor groups", .text = byHand},
        {.name = "own file in a folder with the sticky bit",
         .text = byHand,
         .folderMode = 01777,
         .folderOwner = otherUser,
         .checker = Checker::anyUser},
    };
    // Rows that need chown to another user, each stating whether the check and the save succeed.
    if (root) {
        cases.push_back({.name = "another user's file in a folder with the sticky bit",
                         .text = byHand,
                         .folderMode = 01777,
                         .folderOwner = otherUser,
                         .fileOwner = otherUser,
                         .checker = Checker::anyUser,
                         .error = refused});
        cases.push_back({.name = "another user's file in a folder with the sticky bit, with only "
                                 "the right to act as any file's owner lowered",
                         .text = byHand,
                         .folderMode = 01777,
                         .folderOwner = otherUser,
                         .fileOwner = otherUser,
                         .checker = Checker::rootWithoutFowner,
                         .error = refused});
        cases.push_back({.name = "another user's file in the sticky folder of the user checking",
                         .text = byHand,
                         .folderMode = 01777,
                         .fileOwner = otherUser,
                         .checker = Checker::anyUser});
        cases.push_back({.name = "another user's file in a folder with the sticky bit, for root",
                         .text = byHand,
                         .folderMode = 01777,
                         .folderOwner = otherUser,
                         .fileOwner = otherUser});
        // As README advises for a folder that several users share.
        cases.push_back({.name = "another user's file in another user's folder that all may "
                                 "write, without the sticky bit",
                         .text = byHand,
                         .folderMode = 0777,
                         .folderOwner = otherUser,
                         .fileOwner = otherUser,
                         .checker = Checker::anyUser});
        // A user's first save into a shared folder: no file, so no owner to judge.
        cases.push_back({.name = "no file in another user's folder with the sticky bit, for a "
                                 "plain user",
                         .folderMode = 01777,
                         .folderOwner = otherUser,
                         .checker = Checker::plainUser});
    } else {
        std::cout << "[ NOTE     ] another user's file is made by root only: its rows run as "
                     "root\n";
    }
    const fs::path folder = fs::path(file).parent_path();
    // The plain user reaches the folder.
    fs::permissions(sandbox.root(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    // Each row rebuilds the folder from nothing, so owners and modes of an earlier row do not
    // carry over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (c.text) {
            writeIni(*c.text);
            // The file gets mode 0644 before the check, so a check that changed its mode would
            // show in st_mode.
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write |
                                      fs::perms::group_read | fs::perms::others_read);
            if (c.fileOwner) {
                ASSERT_EQ(::chown(file.c_str(), *c.fileOwner, *c.fileOwner), 0);
            }
        }
        // Without root the folder keeps the running user as owner.
        if (c.folderOwner && root) {
            ASSERT_EQ(::chown(folder.c_str(), *c.folderOwner, *c.folderOwner), 0);
        }
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        struct stat before {};
        // Whether the file existed decides what the check must leave behind.
        const bool existed = ::stat(file.c_str(), &before) == 0;
        // Created before the Config, so lines logged while reading are recorded as well.
        const ScopedLogRecorder log;
        Config config(path);
        SharedFileResult checked;
        SharedFileResult saved;
        {
            std::optional<ScopedFilePermissions> permissions;
            std::optional<ScopedThreadUser> user;
            switch (c.checker) {
            case Checker::root:
                break;
            case Checker::anyUser:
                permissions.emplace(
                    std::initializer_list<int>{CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER});
                // A run without root has no such rights to lower, so the scope may be inactive
                // there.
                ASSERT_TRUE(permissions->active() || !root);
                break;
            case Checker::rootWithoutFowner:
                permissions.emplace(std::initializer_list<int>{CAP_FOWNER});
                ASSERT_TRUE(permissions->active());
                break;
            case Checker::plainUser:
                user.emplace(plainUser);
                ASSERT_TRUE(user->active());
                break;
            }
            checked = config.checkCredentialsCanBeSaved();

            EXPECT_EQ(fs::exists(file), existed);
            if (existed) {
                EXPECT_EQ(readFile(file), *c.text);
                struct stat after {};
                ASSERT_EQ(::stat(file.c_str(), &after), 0);
                // The same inode, mode and modification time show the file was neither replaced
                // nor touched.
                EXPECT_EQ(after.st_ino, before.st_ino);
                EXPECT_EQ(after.st_mode, before.st_mode);
                EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
                EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
                // The hand-edited file holds only a secret, so that is what was read.
                EXPECT_EQ(config.getCredentials(), (FronteggTokenCredentials{"", "c2VjcmV0"}));
            }
            // Only the settings file, or nothing when none existed: the check made no temporary
            // file.
            EXPECT_EQ(folderEntries(), existed ? std::vector<std::string>{"VIR Urezuv Izori.ini"}
                                               : std::vector<std::string>{});
            // The check must log none of the messages a save logs about lines left out, bytes not
            // UTF-8 or saving.
            const std::string checkLog = log.text();
            EXPECT_EQ(checkLog.find("neither keys nor groups"), std::string::npos) << checkLog;
            EXPECT_EQ(checkLog.find("not UTF-8"), std::string::npos) << checkLog;
            EXPECT_EQ(checkLog.find("Saving the settings"), std::string::npos) << checkLog;

            // What the save itself does where the check ran.
            config.setCredentials({"aWQ=", "cGFpcg=="});
            saved = config.writeCredentials();
        }
        // What only a save that replaced the file tells.
        const bool leftOut = c.text && c.text->find("neither a key") != std::string::npos;
        const bool notUtf8 = c.text && c.text->find('\xE9') != std::string::npos;
        const bool toldLeftOut = log.text().find("neither keys nor groups") != std::string::npos;
        const bool toldNotUtf8 = log.text().find("not UTF-8") != std::string::npos;
        // Where no error is expected, both succeed and a fresh Config reads the new pair.
        if (c.error.empty()) {
            EXPECT_TRUE(checked) << checked.error();
            EXPECT_TRUE(saved) << saved.error();
            EXPECT_EQ(Config(path).getCredentials(),
                      (FronteggTokenCredentials{"aWQ=", "cGFpcg=="}));
            EXPECT_EQ(toldLeftOut, leftOut) << log.text();
            EXPECT_EQ(toldNotUtf8, notUtf8) << log.text();
        } else {
            // Where an error is expected, the check and the save give the same message, the file
            // keeps its bytes, the log says nothing was saved, and neither warning about a
            // replaced file appears.
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error(), c.error);
            ASSERT_FALSE(saved);
            EXPECT_EQ(saved.error(), c.error);
            EXPECT_EQ(readFile(file), *c.text);
            EXPECT_NE(log.text().find("error|The settings in '" + file +
                                      "' cannot be saved now (checked; nothing was saved): "),
                      std::string::npos)
                << log.text();
            EXPECT_FALSE(toldLeftOut) << log.text();
            EXPECT_FALSE(toldNotUtf8) << log.text();
        }
        // Owner-only rights on the folder before the next row removes and rebuilds it.
        fs::permissions(folder, fs::perms::owner_all);
    }
}

TEST_F(ConfigTest, EmptyEnvironmentIsPresentAndWrittenBackEmpty) {
    // An env key with an empty value, beside a host, in a file that the next write rewrites.
    writeIni("[Frontegg]\nenv=\n[Server]\nhost=h\n");
    Config config(path);
    // An empty value counts as present, unlike a missing key.
    ASSERT_EQ(config.getFronteggEnvironment(), std::optional<std::string>(""));
    // Writing the server keys keeps the empty environment as a present, empty key.
    ASSERT_TRUE(config.writeProxyParams());

    QSettings settings(path, QSettings::IniFormat);
    EXPECT_TRUE(settings.contains("Frontegg/env"));
    EXPECT_EQ(settings.value("Frontegg/env").toString(), QString());
}

TEST_F(ConfigTest, WithoutEnvironmentNoEnvironmentKeyIsWritten) {
    // With no file, writing the server keys writes the defaults as text: port "9981" and secured
    // "false", but no env key.
    Config config(path);
    ASSERT_TRUE(config.writeProxyParams());
    const QSettings settings(path, QSettings::IniFormat);
    EXPECT_FALSE(settings.contains("Frontegg/env"));
    EXPECT_TRUE(settings.contains("Server/host"));
    EXPECT_EQ(settings.value("Server/port").toString(), QStringLiteral("9981"));
    EXPECT_EQ(settings.value("Server/secured").toString(), QStringLiteral("false"));
}

TEST_F(ConfigTest, CredentialsAreWrittenOnlyAsACompletePair) {
    // A complete pair is saved first, so the later rows can show it stays.
    Config config(path);
    config.setCredentials({"id-1", "secret-1"});
    ASSERT_TRUE(config.writeCredentials());

    // A pair with either part empty, or both, is not written, yet the write reports success and
    // the saved pair stays.
    for (const FronteggTokenCredentials& incomplete :
         {FronteggTokenCredentials{"", "secret-2"}, FronteggTokenCredentials{"id-2", ""},
          FronteggTokenCredentials{}}) {
        config.setCredentials(incomplete);
        ASSERT_TRUE(config.writeCredentials());
        const Config read(path);
        EXPECT_EQ(read.getCredentials().clientId, "id-1");
        EXPECT_EQ(read.getCredentials().secret, "secret-1");
    }
}

TEST_F(ConfigTest, WritersKeepTheKeysTheyDoNotWrite) {
    // Keys in Credentials and Extra exist before any write.
    writeIni("[Credentials]\nclientId=id\nsecret=s\n[Extra]\nkeep=me\n");
    Config config(path);
    config.setProxyParams({QStringLiteral("new.example"), 1, false});
    // Writing the server keys keeps the credentials and Extra.
    ASSERT_TRUE(config.writeProxyParams());
    config.setCredentials({"id-2", "s-2"});
    // Set but never saved: writing the credentials must not carry these into the file.
    config.setProxyParams({QStringLiteral("unsaved.example"), 2, true});
    ASSERT_TRUE(config.writeCredentials());

    const QSettings settings(path, QSettings::IniFormat);
    EXPECT_EQ(settings.value("Extra/keep").toString(), QStringLiteral("me"));
    EXPECT_EQ(settings.value("Server/host").toString(), QStringLiteral("new.example"));
    EXPECT_EQ(settings.value("Server/port").toInt(), 1);
    EXPECT_EQ(settings.value("Credentials/clientId").toString(), QStringLiteral("id-2"));
    EXPECT_EQ(settings.value("Credentials/secret").toString(), QStringLiteral("s-2"));
}

TEST_F(ConfigTest, WrittenFileAndNewFoldersGetTheSharedModes) {
    // A umask of 077 alone would give files 0600 and folders 0700, so modes of 0644 and 0755 show
    // the save sets them itself.
    const ScopedUmask umask(077);
    Config config(path);
    ASSERT_TRUE(config.writeProxyParams());

    const fs::path server = fs::path(file).parent_path();
    EXPECT_EQ(modeOf(file), 0644);
    EXPECT_EQ(modeOf(server.string()), 0755);
    // The folder above the settings folder is new too and gets 0755 as well.
    EXPECT_EQ(modeOf(server.parent_path().string()), 0755);
    // Only the settings file remains: no temporary file is left.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"VIR Urezuv Izori.ini"});
}

TEST_F(ConfigTest, RewritingGivesAnExistingFileTheSharedModeAndLeavesNoTemporaryFile) {
    const ScopedUmask umask(077);
    writeIni("[Server]\nhost=h\n");
    // Made 0600 first, so the 0644 after the rewrite shows an existing file is widened too.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(modeOf(file), 0600);

    Config config(path);
    config.setCredentials({"id", "secret"});
    ASSERT_TRUE(config.writeCredentials());

    EXPECT_EQ(modeOf(file), 0644);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"VIR Urezuv Izori.ini"});
    // The rewrite of the credentials kept the host the file held.
    EXPECT_EQ(Config(path).getProxyParams().host, QStringLiteral("h"));
}

// Makes every write of a file that would grow beyond 1 KiB fail, for root too.
class FileSizeLimit {
public:
    // Ignoring SIGXFSZ makes a write beyond the limit fail with an error instead of ending the
    // process; the old handler is kept for the destructor.
    FileSizeLimit() : oldHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        // Only the soft limit is lowered; the hard limit stays, so the destructor may raise the
        // soft limit back.
        limit.rlim_cur = 1024;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // The limit is raised again before the old handler returns, so no later write can meet the
    // default action of SIGXFSZ.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    void (*oldHandler_)(int);
    rlimit old_{};
};

TEST_F(ConfigTest, AFailedWriteChangesNothingSaysWhyAndLeavesNothingUnsaved) {
    // Each row names an obstacle that must make the write fail and runs the write while it stands.
    struct Case {
        const char* name;
        // Runs the write while the obstacle stands.
        std::function<SharedFileResult(Config&)> writeObstructed;
    };
    std::vector<Case> cases = {
        {"size-limit",
         [](Config& config) {
             // The limit lives only inside the lambda, so it covers just this write.
             const FileSizeLimit limit;
             return config.writeProxyParams();
         }},
    };
    cases.push_back({"read-only-folder", [&](Config& config) {
                         const fs::path folder = fs::path(file).parent_path();
                         // Read and search only: a new file cannot be made in the folder.
                         fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
                         SharedFileResult result;
                         {
                             // Root too.
                             const ScopedFilePermissions permissions;
                             // Checked so the row proves something when the tests run as root.
                             EXPECT_TRUE(permissions.active());
                             result = config.writeProxyParams();
                         }
                         // The write right comes back before the checks and the later save.
                         fs::permissions(folder, fs::perms::owner_all);
                         return result;
                     }});
    // With 2000 bytes of padding the stored text is already beyond the 1024-byte limit, so any
    // rewrite that keeps the padding must fail.
    const std::string padding(2000, 'p');
    const std::string stored =
        "[Extra]\npadding=" + padding + "\n\n[Server]\nhost=file.example\nport=1000\n";
    for (const Case& c : cases) {
        // A file of its own each: the settings library caches what it read.
        const std::string caseFile = file + "." + c.name + ".ini";
        const QString casePath = QString::fromStdString(caseFile);
        writeIni(caseFile, stored);
        // Mode 0600, so a replaced file would show as 0644.
        fs::permissions(caseFile, fs::perms::owner_read | fs::perms::owner_write);
        struct stat before {};
        ASSERT_EQ(::stat(caseFile.c_str(), &before), 0);
        Config config(casePath);
        // Values the failed write must not leave behind in the object or in the file.
        config.setProxyParams({QStringLiteral("unsaved.example"), 2, true});

        const SharedFileResult result = c.writeObstructed(config);

        ASSERT_FALSE(result) << c.name;
        // rfind with position 0 is a prefix test on the message.
        EXPECT_EQ(result.error().rfind("The settings could not be saved. ", 0), 0u)
            << result.error();
        EXPECT_EQ(readFile(caseFile), stored) << c.name;
        EXPECT_EQ(modeOf(caseFile), 0600) << c.name;
        struct stat after {};
        ::stat(caseFile.c_str(), &after);
        // The same inode shows the file was not replaced.
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
        // What is held, in this object and in the settings library, is the file again.
        EXPECT_EQ(config.getProxyParams().host, QStringLiteral("file.example")) << c.name;
        EXPECT_EQ(config.getProxyParams().port, 1000u) << c.name;
        EXPECT_FALSE(config.getProxyParams().secured) << c.name;
        // A new Config reads the file's host too, so the library's cache did not keep the refused
        // values.
        EXPECT_EQ(Config(casePath).getProxyParams().host, QStringLiteral("file.example")) << c.name;

        // A later write does not carry the refused values into the file.
        config.setCredentials({"id", "secret"});
        ASSERT_TRUE(config.writeCredentials()) << c.name;
        const QSettings settings(casePath, QSettings::IniFormat);
        EXPECT_EQ(settings.value("Server/host").toString(), QStringLiteral("file.example"))
            << c.name;
        EXPECT_EQ(settings.value("Server/port").toInt(), 1000) << c.name;
        EXPECT_FALSE(settings.contains("Server/secured")) << c.name;
        EXPECT_EQ(settings.value("Extra/padding").toString().size(), 2000) << c.name;
        EXPECT_EQ(settings.value("Credentials/clientId").toString(), QStringLiteral("id"))
            << c.name;
    }
}

TEST_F(ConfigTest, AFileThatCannotBeReachedIsNeitherReplacedNorCreated) {
    const ScopedLogRecorder log;
    const fs::path folder = fs::path(file).parent_path();
    fs::create_directories(folder);
    // Both fail for root too.
    const fs::path loop = folder / "loop.ini";
    // A link to itself, so opening it fails with too many levels of symbolic links.
    fs::create_symlink("loop.ini", loop);
    const fs::path plain = folder / "plain";
    writeFile(plain, "text\n");
    // Below a regular file, so its folder cannot be made.
    const fs::path underAFile = plain / "sub" / "settings.ini";

    for (const fs::path& unreachable : {loop, underAFile}) {
        Config config(QString::fromStdString(unreachable.string()));
        config.setProxyParams({QStringLiteral("unsaved.example"), 2, true});
        config.setCredentials({"id", "secret"});
        // Both writers fail, and each message names the parent folder of the path.
        for (const SharedFileResult& result :
             {config.writeProxyParams(), config.writeCredentials()}) {
            ASSERT_FALSE(result) << unreachable;
            EXPECT_NE(result.error().find(unreachable.parent_path().string()), std::string::npos)
                << result.error();
        }
        // Nothing could be read, and the refused values are not kept: the object holds the
        // defaults.
        EXPECT_EQ(config.getProxyParams().host, QString()) << unreachable;
        EXPECT_EQ(config.getProxyParams().port, 9981u) << unreachable;
        EXPECT_EQ(config.getCredentials().clientId, "") << unreachable;
    }
    // The log names the link and the reason the system gave for opening it.
    EXPECT_NE(log.text().find("error|Saving the settings in '" + loop.string() +
                              "' failed: Cannot open \"" + loop.string() +
                              "\": Too many levels of symbolic links\n"),
              std::string::npos)
        << log.text();
    // The link, the plain file and the folder's entries are left exactly as they were.
    EXPECT_TRUE(fs::is_symlink(loop));
    EXPECT_EQ(fs::read_symlink(loop), "loop.ini");
    EXPECT_EQ(readFile(plain), "text\n");
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"loop.ini", "plain"}));
}

TEST_F(ConfigTest, ASymbolicLinkToTheFileStaysAndItsTargetIsWritten) {
    const fs::path folder = fs::path(file).parent_path();
    // The real file sits beside the link in the settings folder, which only its owner writes.
    writeIni((folder / "real.ini").string(), "[Extra]\nkeep=me\n");
    // A relative link, so the target is found in the same folder.
    fs::create_symlink("real.ini", file);

    Config config(path);
    config.setProxyParams({QStringLiteral("linked.example"), 7, false});
    ASSERT_TRUE(config.writeProxyParams());

    // The link is not replaced by a plain file: the target is written through it.
    ASSERT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(fs::read_symlink(file), "real.ini");
    const QSettings settings(QString::fromStdString((folder / "real.ini").string()),
                             QSettings::IniFormat);
    EXPECT_EQ(settings.value("Server/host").toString(), QStringLiteral("linked.example"));
    EXPECT_EQ(settings.value("Extra/keep").toString(), QStringLiteral("me"));
    // The target, in the same folder, gets the shared mode 0644.
    EXPECT_EQ(modeOf((folder / "real.ini").string()), 0644);
}

// Files edited by hand with lines that the settings library cannot read: each saves, as the
// editor and sign-in save, with every key it held; the lines that are no keys are left out.
TEST_F(ConfigTest, AHandEditedFileWithLinesTheLibraryCannotReadStillSaves) {
    const ScopedLogRecorder log;
    struct Case {
        const char* name;
        std::string text;
        // Keys of the file besides the server's, with their values.
        std::vector<std::pair<QString, QString>> kept;
    };
    // The keys that outlast every case but "# lines" and "all of them", which also keep a key
    // whose name begins with '#'.
    const std::vector<std::pair<QString, QString>> extra = {{"Extra/keep", "me"},
                                                            {"Frontegg/env", "production"}};
    // Each row: a byte-order mark, lines starting with '#' read as keys, a line without '=', a
    // Ctrl-Z byte at the end, an unclosed group bracket, and all of them at once.
    const Case cases[] = {
        {"byte-order mark",
         "\xEF\xBB\xBF[Server]\r\nhost=old.example\r\n[Extra]\r\nkeep=me\r\n"
         "[Frontegg]\r\nenv=production\r\n",
         extra},
        {"# lines",
         "# written by hand\n[Server]\nhost=old.example\n#port=1\n[Extra]\nkeep=me\n"
         "[Frontegg]\nenv=production\n",
         {{"Extra/keep", "me"}, {"Frontegg/env", "production"}, {"Server/#port", "1"}}},
        {"line without =",
         "[Server]\nhost=old.example\nthe port is below\n[Extra]\nkeep=me\n[Frontegg]\n"
         "env=production\n",
         extra},
        {"Ctrl-Z at the end",
         "[Server]\r\nhost=old.example\r\n[Extra]\r\nkeep=me\r\n[Frontegg]\r\n"
         "env=production\r\n\x1A",
         extra},
        {"unclosed [", "[Extra\nkeep=me\n[Frontegg]\nenv=production\n[Server]\nhost=old.example\n",
         extra},
        {"all of them",
         "\xEF\xBB\xBF# written by hand\r\n[Extra\r\nkeep=me\r\nno equals sign\r\n"
         "[Frontegg]\r\nenv=production\r\n#note=yes\r\n[Server]\r\nhost=old.example\r\n\x1A",
         {{"Extra/keep", "me"}, {"Frontegg/env", "production"}, {"Frontegg/#note", "yes"}}},
    };
    int index = 0;
    for (const Case& c : cases) {
        // A file of its own each, as the settings library caches what it read.
        const std::string caseFile = file + "." + std::to_string(++index) + ".ini";
        const QString casePath = QString::fromStdString(caseFile);
        writeIni(caseFile, c.text);
        Config config(casePath);
        // Each file must still be read, whatever lines it holds.
        ASSERT_EQ(config.getProxyParams().host, QStringLiteral("old.example")) << c.name;
        ASSERT_EQ(config.getFronteggEnvironment(), "production") << c.name;

        config.setProxyParams({QStringLiteral("new.example"), 4443, true});
        const SharedFileResult server = config.writeProxyParams();
        ASSERT_TRUE(server) << c.name << ": " << server.error();
        config.setCredentials({"id", "secret"});
        const SharedFileResult credentials = config.writeCredentials();
        ASSERT_TRUE(credentials) << c.name << ": " << credentials.error();

        const QSettings saved(casePath, QSettings::IniFormat);
        EXPECT_EQ(saved.value("Server/host").toString(), QStringLiteral("new.example")) << c.name;
        EXPECT_EQ(saved.value("Server/port").toInt(), 4443) << c.name;
        EXPECT_TRUE(saved.value("Server/secured").toBool()) << c.name;
        EXPECT_EQ(saved.value("Credentials/clientId").toString(), QStringLiteral("id")) << c.name;
        EXPECT_EQ(saved.value("Credentials/secret").toString(), QStringLiteral("secret")) << c.name;
        for (const auto& [key, value] : c.kept) {
            EXPECT_EQ(saved.value(key).toString(), value) << c.name << " " << key.toStdString();
        }
        // Five keys are saved besides the kept ones: the host, port and secured, and clientId and
        // secret.
        EXPECT_EQ(saved.allKeys().size(), static_cast<int>(c.kept.size()) + 5)
            << c.name << ": " << saved.allKeys().join(", ").toStdString();
        EXPECT_EQ(modeOf(caseFile), 0644) << c.name;
    }
    // The warning for the first case names its file and says the saved file leaves such lines out.
    EXPECT_NE(log.text().find("warning|The settings file '" + file +
                              ".1.ini' held lines that were neither keys nor groups; the saved "
                              "file leaves them out\n"),
              std::string::npos)
        << log.text();
}

// A value that the settings library would write wrongly, or whose writing cannot be checked,
// fails the save before it is written, saying what is wrong.
TEST_F(ConfigTest, AValueTheLibraryCannotWriteFailsTheSaveSayingWhy) {
    // The UTF-8 bytes of U+1F600, which the expected messages name.
    const std::string emoji = "\xF0\x9F\x98\x80";
    struct Case {
        const char* name;
        std::string stored;
        std::function<SharedFileResult(Config&, const QString& path)> save;
        std::string error;
    };
    // Each row sets or keeps a value the settings file cannot hold and gives the reason the save
    // must state.
    const Case cases[] = {
        {"host set beyond the plane", "[Server]\nhost=file.example\n",
         [&](Config& config, const QString&) {
             config.setProxyParams({QString::fromStdString(emoji + ".example"), 1, true});
             return config.writeProxyParams();
         },
         "The value of \"Server/host\" holds U+1F600, a character beyond the Basic Multilingual "
         "Plane, which the settings file cannot hold"},
        {"a kept value beyond the plane",
         "[Extra]\nnote=smile " + emoji + "\n[Server]\nhost=file.example\n",
         [](Config& config, const QString&) {
             config.setProxyParams({QStringLiteral("new.example"), 1, true});
             return config.writeProxyParams();
         },
         "The value of \"Extra/note\" holds U+1F600, a character beyond the Basic Multilingual "
         "Plane, which the settings file cannot hold"},
        {"half a character", "[Server]\nhost=file.example\n",
         [](Config&, const QString& path) {
             // writeSettingsFile is called directly, so its message has no "could not be saved"
             // prefix.
             return writeSettingsFile(path, [](QSettings& settings) {
                 // A lone high surrogate, half of a character beyond the Basic Multilingual Plane.
                 settings.setValue("Server/host", QString(QChar(0xD83D)));
             });
         },
         "The value of \"Server/host\" holds U+D83D, half of a character beyond the Basic "
         "Multilingual Plane, which the settings file cannot hold"},
        {"a value stored in binary", "[Server]\nhost=file.example\n",
         [](Config&, const QString& path) {
             return writeSettingsFile(path, [](QSettings& settings) {
                 // A QRect, which the library stores in a binary form that cannot be checked.
                 settings.setValue("Server/area", QRect(1, 2, 3, 4));
             });
         },
         "The value of \"Server/area\" is of a type that cannot be checked"},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string caseFile = file + "." + std::to_string(++index) + ".ini";
        const QString casePath = QString::fromStdString(caseFile);
        writeIni(caseFile, c.stored);
        Config config(casePath);

        const SharedFileResult result = c.save(config, casePath);

        ASSERT_FALSE(result) << c.name;
        // Saves through Config prefix the message and end it with a period; direct calls give the
        // reason alone.
        const bool throughConfig = result.error().starts_with("The settings could not be saved.");
        EXPECT_EQ(result.error(),
                  throughConfig ? "The settings could not be saved. " + c.error + "." : c.error)
            << c.name;
        // Neither the file's bytes nor the host read from it change.
        EXPECT_EQ(readFile(caseFile), c.stored) << c.name;
        EXPECT_EQ(config.getProxyParams().host, QStringLiteral("file.example")) << c.name;
    }
    // Only the case files remain in the folder: no save left a temporary file.
    EXPECT_EQ(folderEntries().size(), std::size(cases));
}

// A user who can write a folder could point a link there at a file of their choice, which the
// save, run by root, would then rewrite and open to all readers: only links that no other user
// can have planted are followed.
TEST_F(ConfigTest, ASymbolicLinkIsFollowedOnlyWhereNoOtherUserCanHavePlantedIt) {
    // The user number that the expected messages name.
    constexpr uid_t otherUser = 4242;
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        // The start of the reason the save gives after the link's name; empty when it saves.
        std::string refused;
    };
    // The running user's link in a folder only that user writes is followed; a folder others may
    // write refuses even the user's own link.
    std::vector<Case> cases = {
        {"own link in a folder only its owner writes", 0755, ::geteuid(), ::geteuid(), ""},
        {"own link in a folder all users write", 01777, ::geteuid(), ::geteuid(),
         "its folder \"%F\" can be written by other users"},
    };
    // The rows below need chown to other users.
    if (root) {
        // Only root can give a link or a folder to another user.
        cases.push_back({"another user's link in a folder all users write", 01777, 0, otherUser,
                         "it is owned by user 4242"});
        cases.push_back({"another user's link in root's folder", 0755, 0, otherUser,
                         "it is owned by user 4242"});
        cases.push_back({"root's link in another user's folder", 0755, otherUser, 0,
                         "its folder \"%F\" is owned by user 4242"});
    }
    int index = 0;
    for (const Case& c : cases) {
        // A fresh folder per row, so owners and modes do not carry over.
        const fs::path base = fs::path(sandbox.root()) / ("case" + std::to_string(++index));
        const fs::path shared = base / "shared";
        const fs::path secret = base / "private" / "secret.ini";
        fs::create_directories(shared);
        fs::create_directories(secret.parent_path());
        // The target lies in another folder with mode 0600, the file the link could point a save
        // at.
        writeFile(secret, "[Private]\nkey=only root reads this\n");
        fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
        const fs::path link = shared / "settings.ini";
        fs::create_symlink(secret, link);
        // lchown changes the link, not its target; -1 leaves the group as it is.
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, static_cast<gid_t>(-1)), 0) << c.name;
        // The folder gets its owner and mode after the link is made, so a row's mode cannot stop
        // making the link.
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, static_cast<gid_t>(-1)), 0) << c.name;
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0) << c.name;

        Config config(QString::fromStdString(link.string()));
        config.setProxyParams({QStringLiteral("planted.example"), 1, false});
        const SharedFileResult result = config.writeProxyParams();

        // Whether refused or followed, the link stays a link.
        EXPECT_TRUE(fs::is_symlink(link)) << c.name;
        // A file in another folder keeps its mode, whether it is written or not.
        EXPECT_EQ(modeOf(secret.string()), 0600) << c.name;
        if (c.refused.empty()) {
            EXPECT_TRUE(result) << c.name << ": " << result.error();
            // A followed link writes its target.
            EXPECT_NE(readFile(secret).find("host=planted.example"), std::string::npos) << c.name;
            continue;
        }
        // %F stands for the shared folder's path, filled in here.
        std::string reason = c.refused;
        if (const auto at = reason.find("%F"); at != std::string::npos) {
            reason.replace(at, 2, shared.string());
        }
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), "The settings could not be saved. Cannot follow the symbolic "
                                  "link \"" +
                                      link.string() + "\": " + reason + ".")
            << c.name;
        EXPECT_EQ(readFile(secret), "[Private]\nkey=only root reads this\n") << c.name;
        // The target's folder holds only the target: the refused save made no file beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(secret.parent_path()), {}), 1) << c.name;
        ::chmod(shared.c_str(), 0755);
    }
}

// The bytes of a file saved as UTF-16, with its byte-order mark as a Windows editor saves
// "Unicode" text, or without it as a script may write it.
std::string utf16File(std::u16string_view text, bool bigEndian, bool withMark = true) {
    // The mark FF FE starts little-endian text and FE FF big-endian text; without the mark the
    // bytes start at once.
    std::string bytes = !withMark ? "" : bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        // Each unit splits into two bytes in the order the endianness asks: 'h' (0x0068) gives 68
        // 00 little-endian and 00 68 big-endian.
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// The settings library reads a UTF-16 file as holding nothing, or junk keys without its mark,
// and would save its bytes as junk keys: both programs' reading logs why the settings are
// missing, and every save fails saying what to do, leaving the file as it is.
TEST_F(ConfigTest, AFileSavedAsUtf16IsToldWhenReadAndNeverRewritten) {
    const std::u16string text = u"[Server]\r\nhost=utf16.example\r\nport=1234\r\n"
                                u"[Credentials]\r\nclientId=aWQ=\r\nsecret=c2VjcmV0\r\n";
    struct Case {
        const char* name;
        bool bigEndian;
        bool withMark;
    };
    // Both byte orders, each with and without its mark.
    const Case cases[] = {{"le", false, true},
                          {"be", true, true},
                          {"le-without-mark", false, false},
                          {"be-without-mark", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedLogRecorder log;
        const std::string caseFile = file + "." + c.name + ".ini";
        const std::string bytes = utf16File(text, c.bigEndian, c.withMark);
        writeIni(caseFile, bytes);
        const std::string told =
            "The settings file \"" + caseFile + "\" is saved as UTF-16 (\"Unicode\")";
        // The file is recognised as UTF-16 in all four forms, even without a mark.
        EXPECT_TRUE(isSettingsFileSavedAsUtf16(QString::fromStdString(caseFile)));

        // Reading gives the defaults and logs an error saying how to make the file readable.
        Config config(QString::fromStdString(caseFile));
        EXPECT_EQ(config.getProxyParams().host, QString());
        EXPECT_EQ(config.getCredentials().clientId, "");
        const std::string readLog = "error|" + told +
                                    ", which is not read: its settings count as missing until it "
                                    "is saved as UTF-8 in a text editor\n";
        EXPECT_NE(log.text().find(readLog), std::string::npos) << log.text();

        config.setProxyParams({QStringLiteral("typed.example"), 443, true});
        config.setCredentials({"bmV3", "cGFpcg=="});
        // Both writers, an edit and the check all fail with one message, before anything is
        // written.
        for (const SharedFileResult& result :
             {config.writeProxyParams(), config.writeCredentials(),
              config.writeProxyParams(ProxyParamsEdit{.port = 443}),
              config.checkCredentialsCanBeSaved()}) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), "The settings could not be saved. " + told +
                                          "; save it as UTF-8 in a text editor and try again.");
        }
        EXPECT_EQ(readFile(caseFile), bytes);
        // The editor reads the file again each time it opens.
        const auto logged = log.text().size();
        // Reading again logs the error again, found only after what was logged before.
        config.readProxyParams();
        EXPECT_NE(log.text().find(readLog, logged), std::string::npos) << log.text();
    }
    // Only the four case files: the settings file itself was never made and no save left a
    // temporary file.
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"VIR Urezuv Izori.ini.be-without-mark.ini",
                                                         "VIR Urezuv Izori.ini.be.ini",
                                                         "VIR Urezuv Izori.ini.le-without-mark.ini",
                                                         "VIR Urezuv Izori.ini.le.ini"}));
    // Plain UTF-8 text, and a file that does not exist, are not taken for UTF-16.
    writeIni("[Server]\nhost=plain.example\n");
    EXPECT_FALSE(isSettingsFileSavedAsUtf16(path));
    EXPECT_FALSE(isSettingsFileSavedAsUtf16(path + ".missing"));
}

// Bytes that are not UTF-8 (a Latin-1 character typed in an old editor) do not stop a save; the
// library reads each as U+FFFD and writes that back, which the log tells by key.
TEST_F(ConfigTest, ValuesNotInUtf8AreSavedAndTheKeysWhoseValuesChangedAreLogged) {
    const ScopedLogRecorder log;
    // The byte 0xE9 alone is no valid UTF-8, as in the host and in Extra/name and Extra/latin.
    writeIni("[Server]\nhost=caf\xE9.example\n[Extra]\nname=Jos\xE9\nplain=ok\nlatin=\xE9t\xE9\n");
    Config config(path);
    config.setProxyParams({QStringLiteral("new.example"), 4443, false});
    const SharedFileResult saved = config.writeProxyParams();
    ASSERT_TRUE(saved) << saved.error();

    QSettings settings(path, QSettings::IniFormat);
    // Read as UTF-8, so the replacement character shows as U+FFFD.
    settings.setIniCodec("UTF-8");
    EXPECT_EQ(settings.value("Server/host").toString(), QStringLiteral("new.example"));
    EXPECT_EQ(settings.value("Extra/plain").toString(), QStringLiteral("ok"));
    // The name keeps its ASCII letters; the one byte that was not UTF-8 became U+FFFD.
    EXPECT_EQ(settings.value("Extra/name").toString(), QStringLiteral(u"Jos\uFFFD"));
    // The host was set, not changed by the library.
    EXPECT_NE(log.text().find("warning|The settings file '" + file +
                              "' held values that were not UTF-8 text; the save changed each "
                              "byte that was not into U+FFFD in \"Extra/name\", \"Extra/latin\"\n"),
              std::string::npos)
        << log.text();

    // Nothing is left to change.
    const auto logged = log.text().size();
    config.setCredentials({"aWQ=", "c2VjcmV0"});
    ASSERT_TRUE(config.writeCredentials());
    // The first save already changed every byte that was not UTF-8, so the second logs nothing
    // about it.
    EXPECT_EQ(log.text().find("not UTF-8", logged), std::string::npos) << log.text();
}

// A settings folder that cannot be made is told by its name and its own reason, not by the lock
// file that then cannot be made in it. Each fails for root too.
TEST_F(ConfigTest, ASettingsFolderThatCannotBeMadeIsToldByNameAndReason) {
    const fs::path settingsFolder = fs::path(file).parent_path();
    const fs::path vendorFolder = settingsFolder.parent_path();
    struct Case {
        const char* name;
        std::function<void()> obstruct;
        fs::path named;
        std::string reason;
        std::string remedy;
    };
    // The remedy is given only when the folder cannot be made for lack of rights.
    const std::string remedy = "; either set XDG_CONFIG_DIRS to a folder of your own, for the "
                               "controller and the proxy alike, or have an administrator create "
                               "\"" +
                               settingsFolder.string() +
                               "\" writable by all its users and not sticky (mode 0777, not 1777)";
    // Each row blocks the settings folder differently and names the folder the message must give,
    // its reason and any remedy.
    const Case cases[] = {
        {"a file where the folder's parent must be",
         [&] {
             fs::create_directories(sandbox.machine());
             // A plain file where the vendor folder must be, so the settings folder below it
             // cannot be made.
             writeFile(vendorFolder, "plain\n");
         },
         settingsFolder, "Not a directory", ""},
        {"a file at the folder's name",
         [&] {
             fs::create_directories(vendorFolder);
             writeFile(settingsFolder, "plain\n");
         },
         settingsFolder, "Not a directory", ""},
        {"a folder that cannot be written",
         [&] {
             fs::create_directories(sandbox.machine());
             // Read and search only, so the vendor folder inside it cannot be made and the message
             // names the vendor folder.
             fs::permissions(sandbox.machine(), fs::perms::owner_read | fs::perms::owner_exec);
         },
         vendorFolder, "Permission denied", remedy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from no machine folder, so only its own obstacle stands.
        fs::remove_all(sandbox.machine());
        c.obstruct();
        const ScopedLogRecorder log;
        Config config(path);
        config.setProxyParams({QStringLiteral("typed.example"), 443, true});
        SharedFileResult result;
        {
            // Root too.
            const ScopedFilePermissions permissions;
            EXPECT_TRUE(permissions.active());
            result = config.writeProxyParams();
        }
        // The owner's rights come back whichever row ran, before the results are checked.
        fs::permissions(sandbox.machine(), fs::perms::owner_all);
        ASSERT_FALSE(result);
        const std::string told = "The settings folder \"" + c.named.string() +
                                 "\" cannot be created: " + c.reason + c.remedy;
        EXPECT_EQ(result.error(), "The settings could not be saved. " + told + ".");
        // The log gives the same reason, after the settings file's path.
        EXPECT_NE(log.text().find("error|Saving the settings in '" + file + "' failed: " + told),
                  std::string::npos)
            << log.text();
        // The failed save made no settings file.
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST_F(ConfigTest, AHostIsSavedAndReadWithoutItsFinalDot) {
    // A host read with a final dot is held without it.
    writeIni("[Server]\nhost=localhost.\n");
    Config config(path);
    EXPECT_EQ(config.getProxyParams().host, QStringLiteral("localhost"));

    config.setProxyParams({QStringLiteral("plandeck.example.com."), 443, true});
    ASSERT_TRUE(config.writeProxyParams());
    // A host set with a final dot is saved without it.
    EXPECT_EQ(QSettings(path, QSettings::IniFormat).value("Server/host").toString(),
              QStringLiteral("plandeck.example.com"));
}

} // namespace
