// The credentials dialog with the real identity client, against a loopback identity service
// that answers the login as a broken or hostile service could.

#include "controller/EnterCredentialsDialog.h"
#include "controller/sign_in_services.h"
#include "identity/tests/identity_service_fixture.h"
#include "testing/test_files.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <expected>
#include <gtest/gtest.h>
#include <memory>
#include <spdlog/sinks/basic_file_sink.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using webtest::Step;

class CredentialsDialogOnTheNetwork : public idtest::IdentityService {
protected:
    // The real dialog, open, with "client-1" and the given secret typed: its boxes go to shown,
    // what it stores to stored.
    void openDialog(std::unique_ptr<EnterCredentialsDialog>& dialog, const QString& typedSecret) {
        dialog = std::make_unique<EnterCredentialsDialog>(
            nullptr, defaultCredentialsCheck(),
            [this](const QString& text) { shown.push_back(text); },
            [this](const FronteggTokenCredentials& creds) -> std::expected<void, QString> {
                stored.push_back(creds);
                return {};
            });
        auto* clientId = dialog->findChild<QLineEdit*>("clientIdEditor");
        auto* secret = dialog->findChild<QLineEdit*>("secretEditor");
        ASSERT_TRUE(clientId && secret && dialog->findChild<QDialogButtonBox*>("buttonBox"));
        dialog->open();
        clientId->setText("client-1");
        secret->setText(typedSecret);
    }

    static void clickOk(EnterCredentialsDialog& dialog) {
        dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    }

    std::vector<QString> shown;
    std::vector<FronteggTokenCredentials> stored;
};

using testing_support::readFile;

// While it lives, what the process writes to a standard stream goes to a file. Unlike gtest's
// capture, the stream is given back however the test leaves the scope.
class CapturedStream {
public:
    CapturedStream(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
        std::fflush(nullptr);
        saved_ = ::dup(fd_);
        std::FILE* file = std::fopen(path_.c_str(), "wb");
        ::dup2(::fileno(file), fd_);
        std::fclose(file);
    }
    ~CapturedStream() { restore(); }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    // Restores the stream and returns what was written meanwhile.
    std::string text() {
        restore();
        return readFile(path_);
    }

private:
    void restore() {
        if (saved_ >= 0) {
            std::fflush(nullptr);
            ::dup2(saved_, fd_);
            ::close(saved_);
            saved_ = -1;
        }
    }

    int fd_;
    std::string path_;
    int saved_ = -1;
};

TEST_F(CredentialsDialogOnTheNetwork, UnreadableLoginRepliesShowTheCallNeverTheirText) {
    std::unique_ptr<EnterCredentialsDialog> dialog;
    ASSERT_NO_FATAL_FAILURE(openDialog(dialog, QStringLiteral("secret-1")));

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
        clickOk(*dialog);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].toStdString(), row.text.toStdString());
        EXPECT_TRUE(dialog->isVisible());
    }
    EXPECT_TRUE(stored.empty());
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.text.find("SECRET-"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("[[[["), std::string::npos) << line.text.substr(0, 80);
    }
    dialog->hide();
}

// Hostile login replies as the identity service could send them: the typed secret and every
// token stay out of the boxes, the log lines, the log file, stdout and stderr; a reply beyond
// the size limit and one with a number out of range end in errors naming the call.
TEST_F(CredentialsDialogOnTheNetwork, HostileLoginRepliesKeepSecretsOutOfEveryOutput) {
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string logFile = folder.filePath("controller.log").toStdString();
    log.logger().sinks().push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>(logFile));
    std::unique_ptr<EnterCredentialsDialog> dialog;
    ASSERT_NO_FATAL_FAILURE(openDialog(dialog, QStringLiteral("SECRET-TYPED-1")));

    const std::string bearer = "eyJhbGciOiJIUzI1NiJ9.SECRET-BEARER.sig";
    const QString failed = QStringLiteral("Failed to ensure client ID and secret: ");
    const QString tooLarge =
        failed + "The reply to " +
        QString::fromStdString(server->url(idtest::resource("auth/v1/api-token"))) +
        " is larger than the limit of 4 MiB; it was not read.";
    const std::string piece(64 * 1024, 'x');
    using namespace std::string_literals;
    const struct {
        const char* what;
        Step reply;
        QString box;
    } rows[] = {
        {"HTML echo of the typed secret",
         Step::answer(401, "<html><body>Secret SECRET-TYPED-1 is wrong</body></html>"),
         "Invalid client ID or secret."},
        {"a token as text", Step::answer(403, "token " + bearer),
         "Failed to ensure client ID and secret. Error code: 403."},
        {"tokens under names of any case, the secret inside a string",
         Step::answer(400, R"({"Access_Token":"SECRET-A","errors":["Secret SECRET-TYPED-1"]})"),
         "Failed to ensure client ID and secret. Error code: 400."},
        {"a token after a NUL", Step::answer(401, "{\"errors\":[]}\0Bearer SECRET-N"s),
         "Invalid client ID or secret."},
        {"a number out of range",
         Step::answer(200, R"({"accessToken":"SECRET-A2","n":1.7976931348623159e308})"),
         failed + "The reply to auth/v1/api-token cannot be read at byte 31: Number out of "
                  "range."},
        {"50 MB", Step::stream(403, piece, 50u * 1024 * 1024), tooLarge},
        {"without end", Step::stream(200, piece, 0), tooLarge},
    };
    std::string out;
    std::string err;
    {
        CapturedStream stdoutText(STDOUT_FILENO, folder.filePath("stdout").toStdString());
        CapturedStream stderrText(STDERR_FILENO, folder.filePath("stderr").toStdString());
        for (const auto& row : rows) {
            script("auth/v1/api-token", {row.reply});
            shown.clear();
            clickOk(*dialog);
            ASSERT_EQ(shown.size(), 1u) << row.what;
            EXPECT_EQ(shown[0].toStdString(), row.box.toStdString()) << row.what;
        }
        out = stdoutText.text();
        err = stderrText.text();
    }
    // The test's own failures above were written to the captured stdout.
    if (HasFailure()) {
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    EXPECT_TRUE(stored.empty());
    spdlog::default_logger()->flush();
    const std::string file = readFile(logFile);
    EXPECT_NE(file.find("auth/v1/api-token"), std::string::npos);
    for (const std::string& text : {file, out, err}) {
        EXPECT_EQ(text.find("SECRET"), std::string::npos) << text.substr(0, 2000);
    }
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.text.find("SECRET"), std::string::npos) << line.text;
    }
    log.logger().sinks().pop_back();
    dialog->hide();
}

} // namespace
