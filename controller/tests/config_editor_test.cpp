/*
 * Tests the configuration dialog against a real settings file in a temporary folder. Each test
 * writes the file by hand, through QSettings or as raw bytes, fills the form with
 * copyFromConfig(), types into the host, port and Secured widgets found by object name, and
 * presses OK or Cancel by calling accept() or reject(). Each result is judged three ways: by the
 * texts handed to the error display, by the proxySetsChanged count from a QSignalSpy, and by what
 * both the Config and the file hold afterwards.
 */
#include "controller/ConfigEditor.h"
#include "system/server_host.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

// Each test starts from a file holding host stored.example, port 9000 and Secured off, a Config on
// that file, and an editor whose error display records every text in shown.
class ConfigEditorTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        writeByHand("stored.example", 9000, false);
        config = std::make_shared<Config>(path);
        // The editor sits in an optional so that a test can rebuild it with emplace() around
        // another Config. The lambda records the text instead of showing a box, so a test can
        // compare exactly which texts were shown.
        editor.emplace(config, nullptr, [this](const QString& text) { shown.push_back(text); });
        host = editor->findChild<QLineEdit*>("leHost");
        port = editor->findChild<QLineEdit*>("lePort");
        secured = editor->findChild<QCheckBox*>("securedChkBox");
        // Asserting here ends the test when a widget's object name no longer matches, before any
        // test dereferences a null pointer.
        ASSERT_NE(host, nullptr);
        ASSERT_NE(port, nullptr);
        ASSERT_NE(secured, nullptr);
    }

    void writeByHand(const QString& hostValue, int portValue, bool securedValue) {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue("Server/host", hostValue);
        settings.setValue("Server/port", portValue);
        settings.setValue("Server/secured", securedValue);
        // sync() puts the values on disk before the function returns, so the next reader sees
        // them.
        settings.sync();
    }

    QVariant fileValue(const QString& key) const {
        // A fresh QSettings reads the file itself, not what the Config holds in memory.
        return QSettings(path, QSettings::IniFormat).value(key);
    }

    // OK on the open dialog with these texts: refused, shown why, still open with the texts,
    // and nothing stored.
    void expectRefused(const QString& hostText, const QString& portText, const QString& why) {
        // Loading the stored values first means that only host and port differ from the file.
        editor->copyFromConfig();
        editor->show();
        host->setText(hostText);
        port->setText(portText);
        // Cleared so that only the texts shown by this OK are compared.
        shown.clear();
        QSignalSpy changed(&*editor, &ConfigEditor::proxySetsChanged);
        // A refused accept() must leave the dialog visible with the typed texts intact.
        editor->accept();
        const std::string typed =
            "host '" + hostText.toStdString() + "' port '" + portText.toStdString() + "'";
        EXPECT_EQ(shown, std::vector<QString>{why}) << typed;
        EXPECT_TRUE(editor->isVisible()) << typed;
        EXPECT_EQ(host->text(), hostText) << typed;
        EXPECT_EQ(port->text(), portText) << typed;
        EXPECT_EQ(changed.count(), 0) << typed;
        // Both the Config in memory and the file are checked, since a refusal must change neither.
        EXPECT_EQ(config->getProxyParams().host, "stored.example") << typed;
        EXPECT_EQ(config->getProxyParams().port, 9000u) << typed;
        EXPECT_EQ(fileValue("Server/host").toString(), "stored.example") << typed;
        EXPECT_EQ(fileValue("Server/port").toULongLong(), 9000u) << typed;
        editor->hide();
    }

    // dir must stay declared before path, because path is initialised from it and members are
    // initialised in declaration order.
    QTemporaryDir dir;
    QString path = dir.filePath("settings.ini");
    std::shared_ptr<Config> config;
    std::vector<QString> shown;
    std::optional<ConfigEditor> editor;
    QLineEdit* host = nullptr;
    QLineEdit* port = nullptr;
    QCheckBox* secured = nullptr;
};

TEST_F(ConfigEditorTest, FormShowsTheFileAndTheTitle) {
    editor->copyFromConfig();
    EXPECT_EQ(host->text(), "stored.example");
    EXPECT_EQ(port->text(), "9000");
    EXPECT_FALSE(secured->isChecked());
    EXPECT_EQ(editor->windowTitle(), "Edit configuration");
    // The editor clears the context help hint, so the title bar shows no help button.
    EXPECT_FALSE(editor->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
}

TEST_F(ConfigEditorTest, OkWithoutChangesWritesNothing) {
    editor->copyFromConfig();
    // The file is removed after loading: if OK with unchanged fields wrote anything, the file
    // would reappear.
    ASSERT_TRUE(QFile::remove(path));
    QSignalSpy changed(&*editor, &ConfigEditor::proxySetsChanged);
    editor->accept();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(editor->result(), QDialog::Accepted);
}

// Ticked or unticked, "Secured" alone is written, and OK signals once.
TEST_F(ConfigEditorTest, ChangingOnlySecuredWritesAndSignalsOnce) {
    // Both directions of the toggle are tried, each from a file rewritten to the stored state.
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "unticked" : "ticked");
        writeByHand("stored.example", 9000, stored);
        editor->copyFromConfig();
        // The form must show the stored flag first, or flipping it would not be a change.
        ASSERT_EQ(secured->isChecked(), stored);
        secured->setChecked(!stored);
        QSignalSpy changed(&*editor, &ConfigEditor::proxySetsChanged);
        editor->accept();
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(fileValue("Server/secured").toBool(), !stored);
        EXPECT_EQ(config->getProxyParams().secured, !stored);
        EXPECT_EQ(fileValue("Server/host").toString(), "stored.example");
        EXPECT_EQ(fileValue("Server/port").toULongLong(), 9000u);
        EXPECT_EQ(editor->result(), QDialog::Accepted);
    }
}

// A flag written by hand otherwise than the programs write it ("no" reads as ticked) is written
// plainly at OK, ticked or not, so that the tray stops telling it; one written plainly is not.
TEST_F(ConfigEditorTest, ASecuredFlagWrittenOtherwiseIsWrittenPlainlyAtOk) {
    struct Case {
        const char* written;
        bool ticked;       // as the form shows it
        bool untick;       // the person changes it
        const char* saved; // nothing: not written
    };
    // Traced: written "no" reads as ticked, so OK writes "true" when left as shown and "false"
    // when unticked. "TRUE" and "0" are already plain, so nothing is written, no signal comes, and
    // the text stays as it was typed.
    const Case cases[] = {
        {"no", true, false, "true"}, {"no", true, true, "false"},    {"off", true, false, "true"},
        {"", false, false, "false"}, {"TRUE", true, false, nullptr}, {"0", false, false, nullptr},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        SCOPED_TRACE(c.untick ? "unticked" : "left as shown");
        // A file of its own each: the settings library caches a file that looks unchanged.
        path = dir.filePath(QStringLiteral("flag-%1.ini").arg(++index));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Raw bytes rather than QSettings put the flag text into the file exactly as the case
        // writes it.
        file.write(QByteArray("[Server]\nhost=stored.example\nport=9000\nsecured=") + c.written +
                   "\n");
        file.close();
        config = std::make_shared<Config>(path);
        editor.emplace(config, nullptr, [this](const QString& text) { shown.push_back(text); });
        secured = editor->findChild<QCheckBox*>("securedChkBox");

        editor->copyFromConfig();
        EXPECT_EQ(secured->isChecked(), c.ticked);
        if (c.untick) {
            secured->setChecked(false);
        }
        QSignalSpy changed(&*editor, &ConfigEditor::proxySetsChanged);
        editor->accept();
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(changed.count(), c.saved ? 1 : 0);
        // The raw key text is the new plain text when OK saved it, and the original text
        // otherwise.
        EXPECT_EQ(config->getServerKeyTexts().secured, c.saved ? c.saved : c.written);
        EXPECT_EQ(fileValue("Server/host").toString(), "stored.example");
        EXPECT_EQ(fileValue("Server/port").toULongLong(), 9000u);
    }
}

// A flag set plainly by hand while the form is open is the person's: OK with the box as shown
// does not write the form's reading of the earlier text over it.
TEST_F(ConfigEditorTest, AFlagSetPlainlyByHandWhileTheFormIsOpenStays) {
    path = dir.filePath(QStringLiteral("flag-by-hand.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Server]\nhost=stored.example\nport=9000\nsecured=no\n");
    file.close();
    config = std::make_shared<Config>(path);
    editor.emplace(config, nullptr, [this](const QString& text) { shown.push_back(text); });
    secured = editor->findChild<QCheckBox*>("securedChkBox");
    editor->copyFromConfig();
    ASSERT_TRUE(secured->isChecked());

    // The file changes behind the open form, as it would when a person edits it by hand.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[Server]\nhost=stored.example\nport=9000\nsecured=false\n");
    file.close();
    QSignalSpy changed(&*editor, &ConfigEditor::proxySetsChanged);
    editor->accept();
    EXPECT_TRUE(shown.empty());
    // The form still shows ticked from the earlier "no". The box was left alone, so OK writes
    // nothing and the hand-written false stays.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(fileValue("Server/secured").toString(), "false");
}

TEST_F(ConfigEditorTest, HostIsStoredTrimmed) {
    editor->copyFromConfig();
    // The host has a leading space and a trailing tab.
    host->setText(" other.example\t");
    editor->accept();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(config->getProxyParams().host, "other.example");
    EXPECT_EQ(fileValue("Server/host").toString(), "other.example");
}

TEST_F(ConfigEditorTest, AnEmptyHostIsRefused) {
    const QString why = "The host must not be empty.";
    // A null string, spaces only and a tab only all count as empty.
    for (const QString& text : {QString(), QString("   "), QString("\t")}) {
        expectRefused(text, "9000", why);
    }
}

TEST_F(ConfigEditorTest, AHostThatIsNotAHostIsRefusedSayingWhatToType) {
    const QString why =
        "Type the server's host name or IP address only, such as plandeck.example.com, without "
        "ws:// or a path; the port goes into Port, and Secured stands for wss://.";
    // A scheme, whitespace, a port suffix, a path, a query, an inner space and a bracketed address
    // with a port all get the same text.
    for (const char* text :
         {"wss://plandeck.example.com/", "ws://a b/c", "host:8080", "plandeck.example.com/ws",
          "plandeck.example.com?x=1", "plan deck", "[::1]:9981"}) {
        expectRefused(text, "9000", why);
    }
    // The URL parser would read another address than the person means, or none.
    // Hexadecimal and octal labels anywhere, as the resolver reads them too.
    for (const char* text :
         {"127.1", "2130706433", "0x7f.0.0.1", "192.168.001.010", "256.1.1.1", "0x7f000001",
          "127.0x1", "192.168.1.0x8", "0xc0a80108", "0177.0.0.0x1", "0x7f000001."}) {
        expectRefused(text, "9000",
                      "Type an IPv4 address as four numbers from 0 to 255 without leading zeros, "
                      "such as 192.0.2.10.");
    }
    // The zone's examples and list name this machine's interfaces: the loopback at least.
    const NetworkInterfaces interfaces = machineInterfaces();
    // The expected texts are built from this machine's interfaces with interfaceNames() and
    // zoneExample(), so they hold on any test machine.
    const QString names = interfaceNames(interfaces);
    ASSERT_TRUE(names.startsWith(QStringLiteral("lo"))) << names.toStdString();
    // No connection can be made to a link-local address without the interface.
    for (const char* text : {"fe80::1", "[fe80::1]", "FEBF::12"}) {
        expectRefused(text, "9000",
                      "Type a link-local IPv6 address with the zone of the interface it is "
                      "reached through after a %, such as " +
                          zoneExample(interfaces) + "; this machine's interfaces are " + names +
                          ".");
    }
    // "25lo" names no interface.
    for (const char* text : {"fe80::1%25lo", "[fe80::1%25eth0]"}) {
        expectRefused(text, "9000",
                      "Type the IPv6 zone after a single %, such as " + zoneExample(interfaces) +
                          ", not as a URL writes it (%25).");
    }
    // No machine has an interface of such a name (longer than a name may be) or index.
    const std::pair<const char*, const char*> noInterface[] = {
        {"fe80::1%no-such-interface0", "no-such-interface0"},
        {"[fe80::1%no-such-interface0]", "no-such-interface0"},
        {"fe80::1%4294967295", "4294967295"},
    };
    // The zone is quoted back as typed, without the brackets.
    for (const auto& [text, zone] : noInterface) {
        expectRefused(text, "9000",
                      QStringLiteral("The IPv6 zone \"") + zone +
                          "\" names no interface of this machine; its interfaces are " + names +
                          ".");
    }
}

TEST_F(ConfigEditorTest, AddressesAreStoredAsTypedAndNamesWithoutTheirFinalDot) {
    // Addresses keep the form they were typed in, brackets and zone included. Only names lose a
    // final dot, and surrounding spaces are trimmed as for any host.
    const std::pair<const char*, const char*> cases[] = {
        {"192.0.2.10", "192.0.2.10"},
        {"2001:db8::17", "2001:db8::17"},
        {"[::1]", "[::1]"},
        // The loopback, by its name and its index, which every machine has.
        {"fe80::1%lo", "fe80::1%lo"},
        {"[fe80::1%1]", "[fe80::1%1]"},
        // Names from the hosts file do not resolve with it.
        {"plandeck.example.com.", "plandeck.example.com"},
        {" localhost. ", "localhost"},
    };
    for (const auto& [text, stored] : cases) {
        editor->copyFromConfig();
        host->setText(text);
        editor->accept();
        EXPECT_TRUE(shown.empty()) << text;
        EXPECT_EQ(config->getProxyParams().host, stored) << text;
        EXPECT_EQ(fileValue("Server/host").toString(), stored) << text;
    }
}

TEST_F(ConfigEditorTest, PortIsAWholeNumberFromOneTo65535) {
    // "080" is accepted as 80: the port allows leading zeros, unlike IPv4 labels.
    const std::pair<QString, std::uint64_t> accepted[] = {
        {"1", 1}, {"65535", 65535}, {" 443 ", 443}, {"080", 80}};
    for (const auto& [text, expected] : accepted) {
        editor->copyFromConfig();
        port->setText(text);
        QSignalSpy changed(&*editor, &ConfigEditor::proxySetsChanged);
        editor->accept();
        EXPECT_TRUE(shown.empty()) << text.toStdString();
        EXPECT_EQ(changed.count(), 1) << text.toStdString();
        EXPECT_EQ(config->getProxyParams().port, expected) << text.toStdString();
        EXPECT_EQ(fileValue("Server/port").toULongLong(), expected) << text.toStdString();
        // Putting 9000 back gives every case the same stored port to change from.
        writeByHand("stored.example", 9000, false);
    }

    const QString why = "The port must be a whole number from 1 to 65535.";
    // Refused here: letters, empty, zero, a negative, values above 65535 (including ones past 32
    // bits), trailing letters, a decimal, a plus sign and an inner space.
    for (const char* text : {"abc", "", "0", "-1", "65536", "70000", "4294967295", "4294967296",
                             "12x", "1.5", "+80", "8 0"}) {
        // The host stays valid, so the port alone is at fault.
        expectRefused("stored.example", text, why);
    }
    // Both wrong: the host is named first.
    expectRefused("", "abc", "The host must not be empty.");
}

TEST_F(ConfigEditorTest, AFailedWriteIsShownAndKeepsTheDialogOpen) {
    // A settings file inside a plain file cannot be written, not even by root.
    QFile plain(dir.filePath("plain"));
    // An empty plain file stands where the settings folder would have to be made.
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The settings path goes through the plain file, so making its folder fails with "Not a
    // directory".
    config = std::make_shared<Config>(dir.filePath("plain/settings.ini"));
    editor.emplace(config, nullptr, [this](const QString& text) { shown.push_back(text); });
    host = editor->findChild<QLineEdit*>("leHost");
    port = editor->findChild<QLineEdit*>("lePort");
    QSignalSpy changed(&*editor, &ConfigEditor::proxySetsChanged);

    editor->copyFromConfig();
    editor->show();
    host->setText("new.example");
    port->setText("1234");
    editor->accept();

    // The folder that cannot be made is named, with its own reason.
    EXPECT_EQ(shown, std::vector<QString>{
                         "The settings could not be saved. The settings folder \"" +
                         dir.filePath("plain") + "\" cannot be created: Not a directory."});
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(host->text(), "new.example");
    EXPECT_EQ(port->text(), "1234");
    EXPECT_EQ(changed.count(), 0);
    // Nothing unsaved is held: the next opening shows what the file holds.
    EXPECT_EQ(config->getProxyParams().host, QString());
    EXPECT_EQ(config->getProxyParams().port, 9981u);
    editor->hide();
}

TEST_F(ConfigEditorTest, ExecShowsWhatWasChangedInTheFileMeanwhile) {
    QString shownHost;
    QString shownPort;
    bool shownSecured = false;
    // Runs inside exec()'s event loop: it records what the form shows on opening and then closes
    // the dialog.
    auto inspectAndCancel = [&] {
        shownHost = host->text();
        shownPort = port->text();
        shownSecured = secured->isChecked();
        editor->reject();
    };
    // The zero-delay timer fires only once exec() has started its loop; without it, exec() would
    // block the test forever.
    QTimer::singleShot(0, &*editor, inspectAndCancel);
    EXPECT_EQ(editor->exec(), QDialog::Rejected);
    EXPECT_EQ(shownHost, "stored.example");

    // Text typed in a cancelled session must not survive to the next opening.
    host->setText("typed but cancelled");
    // The file changes while the dialog is closed, and the next exec() must show the new values.
    writeByHand("by-hand.example", 1234, true);
    QTimer::singleShot(0, &*editor, inspectAndCancel);
    EXPECT_EQ(editor->exec(), QDialog::Rejected);
    EXPECT_EQ(shownHost, "by-hand.example");
    EXPECT_EQ(shownPort, "1234");
    EXPECT_TRUE(shownSecured);
}

TEST_F(ConfigEditorTest, CancelWritesNothing) {
    QSignalSpy changed(&*editor, &ConfigEditor::proxySetsChanged);
    QTimer::singleShot(0, &*editor, [&] {
        host->setText("changed.example");
        editor->reject();
    });
    editor->exec();
    EXPECT_EQ(changed.count(), 0);
    // The host typed before Cancel never reaches the file.
    EXPECT_EQ(fileValue("Server/host").toString(), "stored.example");
}

} // namespace
