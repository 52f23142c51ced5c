#include "controller/ConfigEditor.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

namespace {

class ConfigEditorTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        writeByHand("stored.example", 9000, false);
        config = std::make_shared<Config>(path);
        editor.emplace(config);
        host = editor->findChild<QLineEdit*>("leHost");
        port = editor->findChild<QLineEdit*>("lePort");
        secured = editor->findChild<QCheckBox*>("securedChkBox");
        ASSERT_NE(host, nullptr);
        ASSERT_NE(port, nullptr);
        ASSERT_NE(secured, nullptr);
    }

    void writeByHand(const QString& hostValue, int portValue, bool securedValue) {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue("Server/host", hostValue);
        settings.setValue("Server/port", portValue);
        settings.setValue("Server/secured", securedValue);
        settings.sync();
    }

    QVariant fileValue(const QString& key) const {
        return QSettings(path, QSettings::IniFormat).value(key);
    }

    QTemporaryDir dir;
    QString path = dir.filePath("settings.ini");
    std::shared_ptr<Config> config;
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
    EXPECT_FALSE(editor->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
}

TEST_F(ConfigEditorTest, OkWithoutChangesWritesNothing) {
    editor->copyFromConfig();
    ASSERT_TRUE(QFile::remove(path));
    QSignalSpy changed(&*editor, &ConfigEditor::proxySetsChanged);
    editor->accept();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(editor->result(), QDialog::Accepted);
}

TEST_F(ConfigEditorTest, ChangingOnlySecuredWritesAndSignalsOnce) {
    editor->copyFromConfig();
    secured->setChecked(true);
    QSignalSpy changed(&*editor, &ConfigEditor::proxySetsChanged);
    editor->accept();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(fileValue("Server/secured").toBool());
    EXPECT_EQ(fileValue("Server/host").toString(), "stored.example");
    EXPECT_EQ(fileValue("Server/port").toULongLong(), 9000u);
    EXPECT_EQ(editor->result(), QDialog::Accepted);
}

TEST_F(ConfigEditorTest, HostIsStoredAsTyped) {
    editor->copyFromConfig();
    host->setText(" other.example ");
    editor->accept();
    EXPECT_EQ(config->getProxyParams().host, " other.example ");
    EXPECT_EQ(fileValue("Server/host").toString(), " other.example ");
}

TEST_F(ConfigEditorTest, PortTextThatIsNoUnsigned32BitNumberIsStoredAsZero) {
    const std::pair<QString, std::uint64_t> cases[] = {
        {"abc", 0}, {"-1", 0},        {"4294967296", 0},          {"", 0},
        {"12x", 0}, {"65535", 65535}, {"4294967295", 4294967295}, {"1", 1},
    };
    for (const auto& [text, expected] : cases) {
        editor->copyFromConfig();
        port->setText(text);
        editor->accept();
        EXPECT_EQ(config->getProxyParams().port, expected) << text.toStdString();
        EXPECT_EQ(fileValue("Server/port").toULongLong(), expected) << text.toStdString();
        writeByHand("stored.example", 9000, false);
    }
}

TEST_F(ConfigEditorTest, ExecShowsWhatWasChangedInTheFileMeanwhile) {
    QString shownHost;
    QString shownPort;
    bool shownSecured = false;
    auto inspectAndCancel = [&] {
        shownHost = host->text();
        shownPort = port->text();
        shownSecured = secured->isChecked();
        editor->reject();
    };
    QTimer::singleShot(0, &*editor, inspectAndCancel);
    EXPECT_EQ(editor->exec(), QDialog::Rejected);
    EXPECT_EQ(shownHost, "stored.example");

    host->setText("typed but cancelled");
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
    EXPECT_EQ(fileValue("Server/host").toString(), "stored.example");
}

} // namespace
