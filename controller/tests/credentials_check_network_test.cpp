// The credentials dialog with the real identity client, against a loopback identity service
// that answers the login as a broken or hostile service could.

#include "controller/EnterCredentialsDialog.h"
#include "controller/sign_in_services.h"
#include "identity/tests/identity_service_fixture.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <expected>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using webtest::Step;

class CredentialsDialogOnTheNetwork : public idtest::IdentityService {
protected:
    std::vector<QString> shown;
    std::vector<FronteggTokenCredentials> stored;
};

TEST_F(CredentialsDialogOnTheNetwork, UnreadableLoginRepliesShowTheCallNeverTheirText) {
    EnterCredentialsDialog dialog(
        nullptr, defaultCredentialsCheck(), [this](const QString& text) { shown.push_back(text); },
        [this](const FronteggTokenCredentials& creds) -> std::expected<void, QString> {
            stored.push_back(creds);
            return {};
        });
    auto* clientId = dialog.findChild<QLineEdit*>("clientIdEditor");
    auto* secret = dialog.findChild<QLineEdit*>("secretEditor");
    auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_TRUE(clientId && secret && buttons);
    dialog.open();
    clientId->setText("client-1");
    secret->setText("secret-1");

    // 400 KB of nesting: recursion over it runs out of stack.
    const std::string nested = std::string(200000, '[') + std::string(200000, ']');
    const QString failed = QStringLiteral("Failed to ensure client ID and secret: ");
    const struct {
        int status;
        std::string body;
        QString text;
    } rows[] = {
        {200, nested,
         failed + "The reply to auth/v1/api-token cannot be read at byte 256: Nesting deeper "
                  "than 256 levels."},
        {200, R"({"accessToken":"SECRET-A","refreshToken":"SECRET-B)",
         failed + "The reply to auth/v1/api-token cannot be read at byte 50: Missing a closing "
                  "quotation mark in string."},
        {401, nested, QStringLiteral("Invalid client ID or secret.")},
        {401, R"({"errors":["bad"],"secret":"SECRET-C)",
         QStringLiteral("Invalid client ID or secret.")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body.substr(0, 60));
        script("auth/v1/api-token", {Step::answer(row.status, row.body)});
        shown.clear();
        buttons->button(QDialogButtonBox::Ok)->click();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].toStdString(), row.text.toStdString());
        EXPECT_TRUE(dialog.isVisible());
    }
    EXPECT_TRUE(stored.empty());
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.text.find("SECRET-"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("[[[["), std::string::npos) << line.text.substr(0, 80);
    }
    dialog.hide();
}

} // namespace
