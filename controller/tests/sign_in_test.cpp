/*
 * Tests the controller's sign-in flow with GoogleTest and Qt signal spies: the dialog where a
 * client ID and secret are typed, the dialog that picks browser sign-in, typed entry or cancel,
 * and the retriever that runs a browser sign-in and keeps credentials in an INI settings file. The
 * dialog fixture injects three callables (check, show a text, store) and records what each one
 * receives, so a test fills the form, clicks, and reads the calls back. The retriever fixture
 * builds a retriever over a chosen settings path with a replaceable browser sign-in and token-type
 * check. It also sets the development environment before each test and resets it afterwards. Tests
 * that end a sign-in do it from inside the injected sign-in callable, so the stop, cancel or typed
 * store lands while the retriever is still in the middle of the flow.
 */
#include "common/wexception.h"
#include "controller/FronteggTokenCredentialsRetriever.h"
#include "identity/credentials_encryption.h"
#include "identity/frontegg_environment.h"
#include "identity/frontegg_environment_testing.h"
#include "identity/oauth_client.h"
#include "identity/oauth_credentials_retriever.h"
#include "identity/tests/scoped_env.h"
#include "testing/test_files.h"
#include "webclient/error_with_code.h"
#include "webclient/json_reply.h"
#include "webclient/request_executor.h"
#include "webclient/service_unreachable.h"
#include "webclient/stop_request.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <chrono>
#include <expected>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

namespace {

using CheckResult = frontegg::Expected<FronteggAccessTokenType>;

// Looks up the child box named buttonBox and returns its button of the given standard kind. The
// result is null when the box or that button is absent, so a renamed box shows up as a null check
// failing or a crash at the click.
QPushButton* standardButton(QWidget& dialog, QDialogButtonBox::StandardButton which) {
    auto* box = dialog.findChild<QDialogButtonBox*>("buttonBox");
    return box != nullptr ? box->button(which) : nullptr;
}

// ---- Credentials dialog -------------------------------------------------------------------

class EnterCredentialsDialogTest : public testing::Test {
protected:
    // Builds a fresh dialog in the optional for each test. The check callback records the
    // credentials before it calls answer, and both callbacks reach answer and store through this.
    // Reassigning either after SetUp therefore changes the next click. The ASSERTs stop the test
    // early if a widget object name no longer matches.
    void SetUp() override {
        dialog.emplace(
            nullptr,
            [this](const FronteggTokenCredentials& creds) -> CheckResult {
                checked.push_back(creds);
                return answer(creds);
            },
            [this](const QString& text) { shown.push_back(text); },
            [this](const FronteggTokenCredentials& creds) { return store(creds); });
        clientId = dialog->findChild<QLineEdit*>("clientIdEditor");
        secret = dialog->findChild<QLineEdit*>("secretEditor");
        ok = standardButton(*dialog, QDialogButtonBox::Ok);
        ASSERT_NE(clientId, nullptr);
        ASSERT_NE(secret, nullptr);
        ASSERT_NE(ok, nullptr);
    }
    // Hides the dialog so no visible top-level window is left behind. The optional member destroys
    // it when the fixture goes.
    void TearDown() override { dialog->hide(); }

    // The default check result is a tenant API token, which the acceptance test shows the dialog
    // takes.
    std::function<CheckResult(const FronteggTokenCredentials&)> answer =
        [](const FronteggTokenCredentials&) -> CheckResult {
        return FronteggAccessTokenType::tenantApiToken;
    };
    // The default store succeeds. The store-failure test replaces it with one that returns an
    // error text.
    std::function<std::expected<void, QString>(const FronteggTokenCredentials&)> store =
        [](const FronteggTokenCredentials&) -> std::expected<void, QString> { return {}; };
    // Every credentials pair handed to the check callback, in call order.
    std::vector<FronteggTokenCredentials> checked;
    // Texts the dialog asked to show; empty means no error reached the user.
    std::vector<QString> shown;
    // Optional so the dialog can be built in SetUp, where the lambdas capture this after all
    // fields exist.
    std::optional<EnterCredentialsDialog> dialog;
    QLineEdit* clientId = nullptr;
    QLineEdit* secret = nullptr;
    QPushButton* ok = nullptr;
};

// The secret editor masks its input while the client ID stays readable, and both editors have a
// minimum width of at least 450.
TEST_F(EnterCredentialsDialogTest, FormAndTitle) {
    EXPECT_EQ(dialog->windowTitle(), "Enter token manually");
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
    EXPECT_EQ(clientId->echoMode(), QLineEdit::Normal);
    EXPECT_GE(clientId->minimumWidth(), 450);
    EXPECT_GE(secret->minimumWidth(), 450);
    EXPECT_EQ(dialog->findChild<QLabel*>("clientIdLabel")->text(), "Client ID");
    EXPECT_EQ(dialog->findChild<QLabel*>("secretLabel")->text(), "Secret");
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
}

// The OK button follows both fields as they change: it is enabled only when neither is empty, and
// clearing one disables it again.
TEST_F(EnterCredentialsDialogTest, OkIsEnabledOnlyWithBothFields) {
    dialog->open();
    EXPECT_FALSE(ok->isEnabled());
    clientId->setText("id");
    EXPECT_FALSE(ok->isEnabled());
    secret->setText("secret");
    EXPECT_TRUE(ok->isEnabled());
    clientId->clear();
    EXPECT_FALSE(ok->isEnabled());
    dialog->hide();

    // Opened again: the fields keep their text and the button follows them.
    dialog->open();
    EXPECT_EQ(secret->text(), "secret");
    EXPECT_FALSE(ok->isEnabled());
    clientId->setText("id");
    dialog->hide();
    // The client ID typed before hiding is still there after reopening, so with the kept secret
    // the button is enabled at once.
    dialog->open();
    EXPECT_TRUE(ok->isEnabled());
}

// One click runs the check once with the plain typed values and emits credentialsAccepted with the
// same plain values. It shows no text and closes the dialog with an Accepted result.
TEST_F(EnterCredentialsDialogTest, AcceptedCredentialsAreEmittedPlainAndTheDialogCloses) {
    QSignalSpy accepted(&*dialog, &EnterCredentialsDialog::credentialsAccepted);
    dialog->open();
    clientId->setText("client-1");
    secret->setText("s3cret");
    ok->click();
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked[0].clientId, "client-1");
    EXPECT_EQ(checked[0].secret, "s3cret");
    ASSERT_EQ(accepted.count(), 1);
    // The spy keeps signal arguments as QVariants, so the struct is read back with value<>().
    const auto creds = accepted[0][0].value<FronteggTokenCredentials>();
    EXPECT_EQ(creds.clientId, "client-1");
    EXPECT_EQ(creds.secret, "s3cret");
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    // The secret does not stay in the form; opened again, the dialog asks for it.
    EXPECT_EQ(secret->text(), "");
    // The client ID is kept while the secret is cleared, so reopening leaves OK disabled until the
    // secret is typed again.
    EXPECT_EQ(clientId->text(), "client-1");
    dialog->open();
    EXPECT_FALSE(ok->isEnabled());
}

// All cases run on one open dialog with the same input. Each refusal must show exactly one text,
// keep both fields and leave the dialog visible, and no case may emit credentialsAccepted.
TEST_F(EnterCredentialsDialogTest, RefusalsShowTheirTextAndKeepTheDialogOpen) {
    struct Case {
        std::function<CheckResult(const FronteggTokenCredentials&)> answer;
        QString text;
    };
    const QString networkText = "Failed to ensure client ID and secret, maybe network issue.";
    const QString proxyLoginText = "Failed to ensure client ID and secret: the network proxy asks "
                                   "for a user name and password.";
    const QString notTenantText = "These are not the client ID and secret of a tenant API token. "
                                  "Please enter the credentials of a tenant API token.";
    // The mapping under test: each non-tenant token type gets the not-tenant text, and 401 means
    // wrong credentials. Status 0 and the host-not-found value read as a network issue. Other
    // statuses report their code, both proxy-login forms share one text, and unreadable replies
    // and thrown exceptions are appended after the common prefix.
    const Case cases[] = {
        {[](const FronteggTokenCredentials&) -> CheckResult {
             return FronteggAccessTokenType::userToken;
         },
         notTenantText},
        {[](const FronteggTokenCredentials&) -> CheckResult {
             return FronteggAccessTokenType::userApiToken;
         },
         notTenantText},
        {[](const FronteggTokenCredentials&) -> CheckResult {
             return FronteggAccessTokenType::vendor;
         },
         notTenantText},
        {[](const FronteggTokenCredentials&) -> CheckResult {
             return std::unexpected(frontegg::RequestError{401, "{}"});
         },
         "Invalid client ID or secret."},
        {[](const FronteggTokenCredentials&) -> CheckResult {
             return std::unexpected(frontegg::RequestError{0, ""});
         },
         networkText},
        // A network error value (host not found).
        {[](const FronteggTokenCredentials&) -> CheckResult {
             return std::unexpected(frontegg::RequestError{3, ""});
         },
         networkText},
        {[](const FronteggTokenCredentials&) -> CheckResult {
             return std::unexpected(frontegg::RequestError{500, "oops"});
         },
         "Failed to ensure client ID and secret. Error code: 500."},
        // A network proxy that asks for a login: Qt's error over HTTPS, the proxy's status over
        // HTTP. Neither is a status of the service.
        {[](const FronteggTokenCredentials&) -> CheckResult {
             return std::unexpected(frontegg::RequestError{105, ""});
         },
         proxyLoginText},
        {[](const FronteggTokenCredentials&) -> CheckResult {
             return std::unexpected(frontegg::RequestError{407, ""});
         },
         proxyLoginText},
        // A reply that cannot be read is told by the call, the offset and the kind of fault.
        {[](const FronteggTokenCredentials&) -> CheckResult {
             // The body is not JSON, so requireReadable throws and the return is not reached. The
             // expected text carries the call path, the byte offset and the parser's message.
             json::requireReadable("<html>gateway</html>", "auth/v1/api-token");
             return FronteggAccessTokenType::tenantApiToken;
         },
         "Failed to ensure client ID and secret: The reply to auth/v1/api-token cannot be read at "
         "byte 0: Invalid value."},
        {[](const FronteggTokenCredentials&) -> CheckResult {
             // A thrown std::exception has its what() text appended after the common prefix.
             throw std::runtime_error("connection reset");
         },
         "Failed to ensure client ID and secret: connection reset"},
    };
    QSignalSpy accepted(&*dialog, &EnterCredentialsDialog::credentialsAccepted);
    dialog->open();
    clientId->setText("id");
    secret->setText("bad");
    // answer is swapped before each click; the check lambda reads it through this, so each click
    // uses the case's answer.
    for (const Case& c : cases) {
        // Cleared per case so the size check counts only this click's texts.
        shown.clear();
        answer = c.answer;
        ok->click();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], c.text);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(clientId->text(), "id");
        EXPECT_EQ(secret->text(), "bad");
    }
    EXPECT_EQ(accepted.count(), 0);
}

// The check passes but storing fails. The store's own text is shown unchanged, the check ran
// exactly once, and the secret stays so the user can press OK again.
TEST_F(EnterCredentialsDialogTest, AStoreFailureShowsItsTextAndKeepsTheDialogOpen) {
    store = [](const FronteggTokenCredentials&) -> std::expected<void, QString> {
        return std::unexpected(QStringLiteral("The settings could not be saved. Disk full."));
    };
    QSignalSpy accepted(&*dialog, &EnterCredentialsDialog::credentialsAccepted);
    dialog->open();
    clientId->setText("id");
    secret->setText("good");
    ok->click();
    EXPECT_EQ(checked.size(), 1u);
    EXPECT_EQ(shown, std::vector<QString>{"The settings could not be saved. Disk full."});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(secret->text(), "good");
    EXPECT_EQ(accepted.count(), 0);
}

// ---- Sign-in dialog -----------------------------------------------------------------------

TEST(SignInDialogTest, TextsAndTitle) {
    // The dialog is built without a parent; the tests read its texts by object name and by the
    // standard OK button.
    SignInDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Sign in");
    EXPECT_EQ(dialog.findChild<QLabel*>("label")->text(),
              "Please sign in as Admin to use Remote Proxy.");
    EXPECT_EQ(dialog.findChild<QPushButton*>("enterTokenButton")->text(), "Enter token manually");
    EXPECT_EQ(standardButton(dialog, QDialogButtonBox::Ok)->text(), "Sign in");
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
}

// Each case gets a fresh dialog, so one button closing it cannot affect the next. buttonClicked
// carries a Button value that names the button, read back through QVariant.
TEST(SignInDialogTest, EveryButtonClosesTheDialogAndSaysWhichItWas) {
    struct Case {
        std::function<QPushButton*(SignInDialog&)> button;
        SignInDialog::Button expected;
    };
    const Case cases[] = {
        {[](SignInDialog& d) { return standardButton(d, QDialogButtonBox::Ok); },
         SignInDialog::signIn},
        {[](SignInDialog& d) { return d.findChild<QPushButton*>("enterTokenButton"); },
         SignInDialog::enterManually},
        {[](SignInDialog& d) { return standardButton(d, QDialogButtonBox::Cancel); },
         SignInDialog::cancel},
    };
    // Opening first makes the visibility check meaningful: the click must be what hides the
    // dialog.
    for (const Case& c : cases) {
        SignInDialog dialog;
        QSignalSpy clicked(&dialog, &SignInDialog::buttonClicked);
        dialog.open();
        ASSERT_TRUE(dialog.isVisible());
        c.button(dialog)->click();
        EXPECT_FALSE(dialog.isVisible());
        ASSERT_EQ(clicked.count(), 1);
        EXPECT_EQ(clicked[0][0].value<SignInDialog::Button>(), c.expected);
    }
}

// ---- Retriever ----------------------------------------------------------------------------

class RetrieverTest : public testing::Test {
protected:
    // The environment is reset and then set, so the retriever sees the development role ID. The
    // retriever is then built over the fixture's settings path. A failed temporary folder stops
    // the test before anything is written.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        frontegg::resetCurrentEnvironmentForTesting();
        frontegg::setCurrentEnvironment(frontegg::developmentEnvironment());
        useConfigAt(path);
    }
    // The retriever is destroyed first, then the global environment is reset, so the next test
    // starts with no environment set.
    void TearDown() override {
        retriever.reset();
        frontegg::resetCurrentEnvironmentForTesting();
    }

    // A retriever over the settings file at the path.
    void useConfigAt(const QString& file) {
        // The old retriever goes before the new Config is made, so only one retriever exists over
        // the file at a time.
        retriever.reset();
        config = std::make_shared<Config>(file);
        SignInServices services;
        // Counts calls and records the role IDs, the description and the notice. The result comes
        // from signIn, read through this, so a test can assign signIn after the retriever exists.
        services.browserSignIn = [this](const std::vector<std::string>& roleIds,
                                        std::string description,
                                        const BrowserNotStartedNotice& notice) {
            ++signIns;
            seenRoleIds = roleIds;
            seenDescription = description;
            // Kept so a test can call the notice from inside signIn, the way the browser-less path
            // reports its address.
            browserNotStarted = notice;
            return signIn();
        };
        // The input is ignored; the type returned is whatever typedTokenType holds at the click.
        services.checkCredentials = [this](const FronteggTokenCredentials&) -> CheckResult {
            return typedTokenType;
        };
        services.showCredentialsError = [this](const QString& text) { shown.push_back(text); };
        // The description given here is what seenDescription must equal after a browser sign-in.
        retriever.emplace(config, "token description", nullptr, std::move(services));
    }

    // A plain file in the test folder, for settings that cannot be written beneath it.
    QString plainFile() const {
        // Opening for writing creates an empty regular file. EXPECT is used rather than ASSERT
        // because a fatal GoogleTest assertion cannot be used in a function that returns a value.
        const QString name = dir.filePath("plain");
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return name;
    }

    // Reads one key through a new QSettings on the same path in INI format. An absent key gives an
    // invalid QVariant, which tests use to mean nothing was stored.
    QVariant fileValue(const QString& key) const {
        return QSettings(path, QSettings::IniFormat).value(key);
    }

    // A stored value must differ from its plain text and must decode from base64 to 256 bytes.
    // With AbortOnBase64DecodingErrors, bad base64 decodes to an empty array and so fails the size
    // check.
    static void expectEncrypted(const std::string& stored, const std::string& plain) {
        EXPECT_NE(stored, plain);
        const QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(stored),
                                                          QByteArray::AbortOnBase64DecodingErrors);
        // One RSA-2048 block.
        EXPECT_EQ(decoded.size(), 256);
    }

    QTemporaryDir dir;
    // Members are initialized in declaration order, so dir exists before its path is taken.
    QString path = dir.filePath("settings.ini");
    std::shared_ptr<Config> config;
    // The result of the injected browser sign-in. Tests replace it to throw, to wait, or to end
    // the sign-in from inside.
    std::function<FronteggTokenCredentials()> signIn = [] {
        return FronteggTokenCredentials{"new-client", "new-secret"};
    };
    // Number of browser sign-ins actually started; 0 shows the retriever stopped before calling
    // the service.
    int signIns = 0;
    BrowserNotStartedNotice browserNotStarted;
    // Read at each credentials check, so a test changes the token type by assigning this field.
    FronteggAccessTokenType typedTokenType = FronteggAccessTokenType::tenantApiToken;
    std::vector<std::string> seenRoleIds;
    std::string seenDescription;
    std::vector<QString> shown;
    // Optional so useConfigAt can destroy and rebuild the retriever over another path within one
    // test.
    std::optional<FronteggTokenCredentialsRetriever> retriever;
};

// A successful browser sign-in receives the environment's role ID as the only role and the
// retriever's description. Both values are stored encrypted under the Credentials group, and
// newTenantTokenObtained fires once.
TEST_F(RetrieverTest, BrowserSignInStoresEncryptedCredentialsAndSignalsOnce) {
    QSignalSpy obtained(&*retriever, &FronteggTokenCredentialsRetriever::newTenantTokenObtained);
    retriever->retrieveViaAuthentication();
    EXPECT_EQ(signIns, 1);
    EXPECT_EQ(seenRoleIds, std::vector<std::string>{frontegg::developmentEnvironment()->roleId});
    EXPECT_EQ(seenDescription, "token description");
    EXPECT_EQ(obtained.count(), 1);
    expectEncrypted(fileValue("Credentials/clientId").toString().toStdString(), "new-client");
    expectEncrypted(fileValue("Credentials/secret").toString().toStdString(), "new-secret");
    EXPECT_TRUE(retriever->hasTenantCredentials());
}

// Each thrown kind is routed to its own signal, and every one also ends the sign-in. Six failures
// give six signals in total and six signInEnded, with nothing stored and no token signalled.
TEST_F(RetrieverTest, SignInFailuresBecomeSignalsAndStoreNothing) {
    QSignalSpy codeErrors(
        &*retriever,
        qOverload<int, QString>(&FronteggTokenCredentialsRetriever::requestErrorOccured));
    QSignalSpy textErrors(
        &*retriever, qOverload<QString>(&FronteggTokenCredentialsRetriever::requestErrorOccured));
    QSignalSpy permission(&*retriever, &FronteggTokenCredentialsRetriever::badUserPermission);
    QSignalSpy unknown(&*retriever, &FronteggTokenCredentialsRetriever::unknownErrorOccured);
    QSignalSpy unreachable(&*retriever, &FronteggTokenCredentialsRetriever::serviceUnreachable);
    QSignalSpy ended(&*retriever, &FronteggTokenCredentialsRetriever::signInEnded);
    QSignalSpy obtained(&*retriever, &FronteggTokenCredentialsRetriever::newTenantTokenObtained);

    // An HTTP exception keeps its status and has its wide message converted to a QString.
    signIn = []() -> FronteggTokenCredentials { throw EHttp(504, L"Gateway timeout"); };
    retriever->retrieveViaAuthentication();
    ASSERT_EQ(codeErrors.count(), 1);
    EXPECT_EQ(codeErrors[0][0].toInt(), 504);
    EXPECT_EQ(codeErrors[0][1].toString(), "Gateway timeout");

    // The poll's wait ran out: told as the time-out it is.
    signIn = []() -> FronteggTokenCredentials {
        // The {} placeholder is filled with the argument, and the error goes out through the coded
        // signal with 504 as its code.
        throw ErrorWithCodeImpl<api::ErrorCode::oauth_timeout_error>(
            "The request was not processed within {}.", "5min");
    };
    retriever->retrieveViaAuthentication();
    ASSERT_EQ(codeErrors.count(), 2);
    EXPECT_EQ(codeErrors[1][0].toInt(), 504);
    EXPECT_EQ(codeErrors[1][1].toString(), "The request was not processed within 5min.");

    // A client error goes to the text-only overload. The accented character checks that the wide
    // string survives the conversion to UTF-8.
    signIn = []() -> FronteggTokenCredentials { throw ClientError(L"Sign-in cancelled \u00e9"); };
    retriever->retrieveViaAuthentication();
    ASSERT_EQ(textErrors.count(), 1);
    EXPECT_EQ(textErrors[0][0].toString(), QString::fromUtf8("Sign-in cancelled \u00e9"));

    signIn = []() -> FronteggTokenCredentials { throw BadFronteggPermissionsException(); };
    retriever->retrieveViaAuthentication();
    EXPECT_EQ(permission.count(), 1);

    // Any other std exception is reported as an unknown error.
    signIn = []() -> FronteggTokenCredentials { throw std::logic_error("no tenant"); };
    retriever->retrieveViaAuthentication();
    EXPECT_EQ(unknown.count(), 1);

    signIn = []() -> FronteggTokenCredentials {
        // The reported text is built from the service name, its address and the reason.
        throw webNew::ServiceUnreachable("sign-in service", "127.0.0.1:8443", "connection refused");
    };
    retriever->retrieveViaAuthentication();
    ASSERT_EQ(unreachable.count(), 1);
    EXPECT_EQ(unreachable[0][0].toString(),
              "the sign-in service at 127.0.0.1:8443 cannot be reached (connection refused)");

    EXPECT_EQ(codeErrors.count() + textErrors.count() + permission.count() + unknown.count() +
                  unreachable.count(),
              6);
    EXPECT_EQ(ended.count(), 6);
    EXPECT_FALSE(retriever->isSigningIn());
    EXPECT_EQ(obtained.count(), 0);
    // No key under Credentials shows that no failure wrote anything.
    EXPECT_FALSE(fileValue("Credentials/clientId").isValid());
    EXPECT_FALSE(retriever->hasTenantCredentials());
}

// Without a browser the sign-in goes on: the address is told while it runs.
TEST_F(RetrieverTest, AddressWithoutABrowserIsToldWhileTheSignInGoesOn) {
    QSignalSpy noBrowser(&*retriever, &FronteggTokenCredentialsRetriever::browserNotStarted);
    QSignalSpy obtained(&*retriever, &FronteggTokenCredentialsRetriever::newTenantTokenObtained);
    QSignalSpy ended(&*retriever, &FronteggTokenCredentialsRetriever::signInEnded);
    // Runs inside the sign-in. The notice must reach the spy at once while the retriever still
    // reports signing in and signInEnded has not fired, so the notice does not end the flow.
    signIn = [&] {
        browserNotStarted("https://sign.in/start?ticket=t-1");
        EXPECT_EQ(noBrowser.count(), 1);
        EXPECT_TRUE(retriever->isSigningIn());
        EXPECT_EQ(ended.count(), 0);
        return FronteggTokenCredentials{"new-client", "new-secret"};
    };
    retriever->retrieveViaAuthentication();
    EXPECT_EQ(signIns, 1);
    ASSERT_EQ(noBrowser.count(), 1);
    // The address is passed through unchanged as the signal's argument.
    EXPECT_EQ(noBrowser[0][0].toString(), "https://sign.in/start?ticket=t-1");
    EXPECT_EQ(obtained.count(), 1);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(retriever->hasTenantCredentials());
}

// A cancel or a stop ends the sign-in's waits at once and stores nothing, also when the token
// has just been made; each end is told as it is (the program's stop not at all), and newer typed
// credentials are not replaced by what the sign-in made.
TEST_F(RetrieverTest, StoppedSignInEndsItsWaitAndStoresNothing) {
    // waits says whether the sign-in then blocks on a 30-second timer. cancels and replacements
    // are the expected counts of signInCancelled and signInReplacedByTypedCredentials.
    struct Case {
        const char* name;
        std::function<void()> end;
        bool waits;
        int cancels;
        int replacements; // by typed credentials
    };
    // Stores typed credentials mid sign-in. An ASSERT inside a lambda only returns from the
    // lambda; the failure is still recorded for the test.
    const auto typed = [&] {
        ASSERT_TRUE(retriever->setTenantCredentials({"typed-client", "typed-secret"}));
    };
    const Case cases[] = {
        {"cancelled in a wait", [&] { retriever->cancelSignIn(); }, true, 1, 0},
        {"stopped in a wait", [&] { retriever->stopSignIn(); }, true, 0, 0},
        {"cancelled once the token was made", [&] { retriever->cancelSignIn(); }, false, 1, 0},
        {"stopped once the token was made", [&] { retriever->stopSignIn(); }, false, 0, 0},
        {"typed credentials stored in a wait", typed, true, 0, 1},
        {"typed credentials stored once the token was made", typed, false, 0, 1},
        // The program ends as the person cancels: nothing is told.
        {"cancelled, then stopped",
         [&] {
             retriever->cancelSignIn();
             retriever->stopSignIn();
         },
         true, 0, 0},
        // The address box closes as the program ends: no cancel of the person's either.
        {"stopped, then cancelled",
         [&] {
             retriever->stopSignIn();
             retriever->cancelSignIn();
         },
         true, 0, 0},
    };
    // SCOPED_TRACE adds the case name to any failure inside the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no settings file and a new retriever, so no stored value or spy
        // count carries over.
        QFile::remove(path);
        useConfigAt(path);
        QSignalSpy obtained(&*retriever,
                            &FronteggTokenCredentialsRetriever::newTenantTokenObtained);
        QSignalSpy unknown(&*retriever, &FronteggTokenCredentialsRetriever::unknownErrorOccured);
        QSignalSpy textErrors(
            &*retriever,
            qOverload<QString>(&FronteggTokenCredentialsRetriever::requestErrorOccured));
        QSignalSpy ended(&*retriever, &FronteggTokenCredentialsRetriever::signInEnded);
        QSignalSpy cancelled(&*retriever, &FronteggTokenCredentialsRetriever::signInCancelled);
        QSignalSpy replaced(&*retriever,
                            &FronteggTokenCredentialsRetriever::signInReplacedByTypedCredentials);
        QSignalSpy startedOver(&*retriever, &FronteggTokenCredentialsRetriever::signInStartedOver);
        QVariant storedBefore;
        signIn = [&]() -> FronteggTokenCredentials {
            // The retriever has installed a stop scope around the sign-in, and the end action runs
            // inside it.
            EXPECT_NE(webNew::StopScope::current(), nullptr);
            c.end();
            // Taken after the end action: it is valid only when typed credentials were stored, and
            // the file must still hold exactly this afterwards.
            storedBefore = fileValue("Credentials/clientId");
            if (c.waits) {
                // As long as the bound below: a missed stop fails the test, not holds it.
                webNew::waitOnTimer(std::chrono::seconds(30));
                ADD_FAILURE() << "the wait went on";
            }
            return {"new-client", "new-secret"};
        };
        // The elapsed time shows the wait was ended by the cancel, stop or store rather than by
        // the timer running out.
        const auto begin = std::chrono::steady_clock::now();
        retriever->retrieveViaAuthentication();
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30));
        // Only typed credentials were signalled and stored.
        EXPECT_EQ(obtained.count(), storedBefore.isValid() ? 1 : 0);
        EXPECT_EQ(fileValue("Credentials/clientId"), storedBefore);
        EXPECT_EQ(unknown.count() + textErrors.count(), 0);
        // Exactly one end per sign-in, however it was ended, and no error signal.
        EXPECT_EQ(ended.count(), 1);
        EXPECT_EQ(cancelled.count(), c.cancels);
        EXPECT_EQ(replaced.count(), c.replacements);
        EXPECT_EQ(startedOver.count(), 0);
        EXPECT_FALSE(retriever->isSigningIn());
        // Nothing starts over by itself.
        QCoreApplication::processEvents();
        EXPECT_EQ(ended.count(), 1);
    }
    // The next sign-in is not stopped.
    QFile::remove(path);
    useConfigAt(path);
    // A sign-in on a fresh retriever afterwards runs to the end and stores credentials.
    signIn = [] { return FronteggTokenCredentials{"new-client", "new-secret"}; };
    retriever->retrieveViaAuthentication();
    EXPECT_TRUE(retriever->hasTenantCredentials());
}

// Each sign-in is told by its own end: a cancel does not colour a later sign-in that the program
// stops, nor one that typed credentials replace.
TEST_F(RetrieverTest, ACancelIsToldOnlyForTheSignInItEnded) {
    // One retriever runs all three sign-ins, so a cancel recorded by the first must not show up on
    // the later ones.
    QSignalSpy cancelled(&*retriever, &FronteggTokenCredentialsRetriever::signInCancelled);
    QSignalSpy replaced(&*retriever,
                        &FronteggTokenCredentialsRetriever::signInReplacedByTypedCredentials);
    std::function<void()> end;
    // The chosen end runs first, then the wait that it must cut short.
    signIn = [&]() -> FronteggTokenCredentials {
        end();
        webNew::waitOnTimer(std::chrono::seconds(30));
        ADD_FAILURE() << "the wait went on";
        return {"new-client", "new-secret"};
    };
    end = [&] { retriever->cancelSignIn(); };
    retriever->retrieveViaAuthentication();
    EXPECT_EQ(cancelled.count(), 1);

    end = [&] { retriever->stopSignIn(); };
    retriever->retrieveViaAuthentication();
    // Still one: the program's stop adds no cancel.
    EXPECT_EQ(cancelled.count(), 1);

    end = [&] { ASSERT_TRUE(retriever->setTenantCredentials({"typed-client", "typed-secret"})); };
    retriever->retrieveViaAuthentication();
    // The typed store counts as a replacement, not a cancel, and all three sign-ins reached the
    // browser step.
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(replaced.count(), 1);
    EXPECT_EQ(signIns, 3);
}

// "Sign in" during a sign-in starts over: told as such, not as a cancel, and a new sign-in follows.
TEST_F(RetrieverTest, SignInAgainDuringASignInIsToldAsAStartOver) {
    QSignalSpy cancelled(&*retriever, &FronteggTokenCredentialsRetriever::signInCancelled);
    QSignalSpy startedOver(&*retriever, &FronteggTokenCredentialsRetriever::signInStartedOver);
    QSignalSpy obtained(&*retriever, &FronteggTokenCredentialsRetriever::newTenantTokenObtained);
    // The first sign-in starts a second one from inside itself, which must end the first one's
    // wait. The second call finds signIns already at 2 and returns credentials.
    signIn = [&]() -> FronteggTokenCredentials {
        if (signIns == 1) {
            retriever->retrieveViaAuthentication();
            webNew::waitOnTimer(std::chrono::seconds(30));
            ADD_FAILURE() << "the first sign-in went on";
        }
        return {"new-client", "new-secret"};
    };
    // Right after the outer call returns, the start-over has been told but no token yet. The token
    // comes from the later sign-in, so the spy waits up to 30 seconds for it to be delivered.
    retriever->retrieveViaAuthentication();
    EXPECT_EQ(startedOver.count(), 1);
    EXPECT_EQ(cancelled.count(), 0);
    EXPECT_EQ(obtained.count(), 0);
    ASSERT_TRUE(obtained.count() == 1 || obtained.wait(30000));
    EXPECT_EQ(signIns, 2);
    EXPECT_EQ(startedOver.count(), 1);
    EXPECT_EQ(cancelled.count(), 0);
}

// The check before the sign-in writes nothing: a person may have removed the credentials since
// the program read the file, and a sign-in that stores nothing leaves the file byte for byte.
TEST_F(RetrieverTest, ASignInThatStoresNothingLeavesTheFileAsItIs) {
    {
        // The scope closes the QSettings so the values are on disk before the retriever reads the
        // file.
        QSettings file(path, QSettings::IniFormat);
        file.setValue("Server/host", "plandeck.example");
        file.setValue("Credentials/clientId", "read-at-start");
        file.setValue("Credentials/secret", "read-at-start-secret");
    }
    useConfigAt(path);
    ASSERT_TRUE(retriever->hasTenantCredentials());
    // The credentials have been removed by hand: only a comment and the server section remain.
    const std::string byHand = "; signed out by hand\n[Server]\nhost = plandeck.example\n";
    testing_support::writeFile(path.toStdString(), byHand);
    // hasTenantCredentials follows the file as it is now, not what was read at start.
    EXPECT_FALSE(retriever->hasTenantCredentials());
    signIn = []() -> FronteggTokenCredentials { throw ClientError(L"refused"); };
    retriever->retrieveViaAuthentication();
    EXPECT_EQ(signIns, 1);
    // Equal byte for byte, comment included, so no step of the failed sign-in rewrote the file.
    EXPECT_EQ(testing_support::readFile(path.toStdString()), byHand);
    EXPECT_FALSE(retriever->hasTenantCredentials());
}

// With no environment set, no browser sign-in starts and an unknown error is signalled instead.
TEST_F(RetrieverTest, SignInWithoutAnEnvironmentIsAnUnknownError) {
    frontegg::resetCurrentEnvironmentForTesting();
    QSignalSpy unknown(&*retriever, &FronteggTokenCredentialsRetriever::unknownErrorOccured);
    retriever->retrieveViaAuthentication();
    EXPECT_EQ(unknown.count(), 1);
    EXPECT_EQ(signIns, 0);
}

// The click only closes the sign-in dialog and queues the sign-in. It runs when events are
// processed, and then yields one token.
TEST_F(RetrieverTest, SignInButtonRunsSignInOnlyAfterTheClickReturns) {
    QSignalSpy obtained(&*retriever, &FronteggTokenCredentialsRetriever::newTenantTokenObtained);
    retriever->manuallyInputCredentials();
    ASSERT_TRUE(retriever->signInDialog().isVisible());
    standardButton(retriever->signInDialog(), QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(retriever->signInDialog().isVisible());
    EXPECT_EQ(signIns, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(signIns, 1);
    EXPECT_EQ(obtained.count(), 1);
}

// Enter manually opens the credentials dialog only once events are processed. Cancel opens neither
// dialog and starts no sign-in.
TEST_F(RetrieverTest, EnterManuallyOpensTheCredentialsDialogCancelDoesNothing) {
    retriever->manuallyInputCredentials();
    retriever->signInDialog().findChild<QPushButton*>("enterTokenButton")->click();
    EXPECT_FALSE(retriever->signInDialog().isVisible());
    QCoreApplication::processEvents();
    EXPECT_TRUE(retriever->credentialsDialog().isVisible());
    retriever->credentialsDialog().hide();

    retriever->manuallyInputCredentials();
    standardButton(retriever->signInDialog(), QDialogButtonBox::Cancel)->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(retriever->signInDialog().isVisible());
    EXPECT_FALSE(retriever->credentialsDialog().isVisible());
    EXPECT_EQ(signIns, 0);
}

// Typing into the retriever's own credentials dialog stores both values encrypted, signals once
// and closes the dialog.
TEST_F(RetrieverTest, TypedCredentialsAreStoredEncryptedAndSignalledOnce) {
    QSignalSpy obtained(&*retriever, &FronteggTokenCredentialsRetriever::newTenantTokenObtained);
    EnterCredentialsDialog& dialog = retriever->credentialsDialog();
    dialog.open();
    dialog.findChild<QLineEdit*>("clientIdEditor")->setText("typed-id");
    dialog.findChild<QLineEdit*>("secretEditor")->setText("typed-secret");
    standardButton(dialog, QDialogButtonBox::Ok)->click();
    EXPECT_EQ(obtained.count(), 1);
    expectEncrypted(fileValue("Credentials/clientId").toString().toStdString(), "typed-id");
    expectEncrypted(fileValue("Credentials/secret").toString().toStdString(), "typed-secret");
    EXPECT_FALSE(dialog.isVisible());
}

// The same input is refused for each non-tenant type: one text that names the tenant API token,
// the dialog stays open, and nothing is stored or signalled.
TEST_F(RetrieverTest, TypedCredentialsOfOtherTokenTypesAreRefusedAndNotStored) {
    QSignalSpy obtained(&*retriever, &FronteggTokenCredentialsRetriever::newTenantTokenObtained);
    EnterCredentialsDialog& dialog = retriever->credentialsDialog();
    dialog.open();
    dialog.findChild<QLineEdit*>("clientIdEditor")->setText("user-id");
    dialog.findChild<QLineEdit*>("secretEditor")->setText("user-secret");
    for (const FronteggAccessTokenType type :
         {FronteggAccessTokenType::userToken, FronteggAccessTokenType::userApiToken,
          FronteggAccessTokenType::vendor}) {
        typedTokenType = type;
        shown.clear();
        standardButton(dialog, QDialogButtonBox::Ok)->click();
        // enumName labels the failing type in the message.
        ASSERT_EQ(shown.size(), 1u) << enumName(type);
        EXPECT_TRUE(shown[0].contains("tenant API token")) << shown[0].toStdString();
        EXPECT_TRUE(dialog.isVisible());
    }
    EXPECT_EQ(obtained.count(), 0);
    EXPECT_FALSE(fileValue("Credentials/clientId").isValid());
    EXPECT_FALSE(fileValue("Credentials/secret").isValid());
    EXPECT_FALSE(retriever->hasTenantCredentials());
    dialog.hide();
}

// Typed credentials that cannot be kept: the dialog says why and stays open, and nothing is
// signalled or stored.
TEST_F(RetrieverTest, TypedCredentialsThatCannotBeStoredKeepTheDialogOpen) {
    struct Case {
        const char* name;
        std::function<void()> obstruct;
        QString text;
    };
    // Set only by the encryption case; the reset at the end of each case ends its scope.
    std::optional<idtest::ScopedEnv> key;
    const Case cases[] = {
        {"encryption",
         [&] {
             // Points the key file variable at a file that does not exist in the test folder, so
             // encrypting the credentials fails.
             key.emplace(CREDENTIALS_KEY_FILE_VARIABLE, dir.filePath("missing.pem").toStdString());
         },
         "The credentials could not be encrypted: "},
        // A settings file inside a plain file cannot be written, not even by root.
        {"storage", [&] { useConfigAt(plainFile() + "/settings.ini"); },
         "The settings could not be saved. "},
    };
    for (const Case& c : cases) {
        // The storage case rebuilds the retriever, so the spies and the dialog are taken only
        // after the obstruction.
        c.obstruct();
        QSignalSpy unknown(&*retriever, &FronteggTokenCredentialsRetriever::unknownErrorOccured);
        QSignalSpy obtained(&*retriever,
                            &FronteggTokenCredentialsRetriever::newTenantTokenObtained);
        shown.clear();
        EnterCredentialsDialog& dialog = retriever->credentialsDialog();
        dialog.open();
        dialog.findChild<QLineEdit*>("clientIdEditor")->setText("typed-id");
        dialog.findChild<QLineEdit*>("secretEditor")->setText("typed-secret");
        standardButton(dialog, QDialogButtonBox::Ok)->click();

        ASSERT_EQ(shown.size(), 1u) << c.name;
        EXPECT_TRUE(shown[0].startsWith(c.text)) << shown[0].toStdString();
        EXPECT_TRUE(dialog.isVisible()) << c.name;
        // The secret stays in the form so the user can retry without typing it again.
        EXPECT_EQ(dialog.findChild<QLineEdit*>("secretEditor")->text(), "typed-secret") << c.name;
        EXPECT_EQ(unknown.count(), 0) << c.name;
        EXPECT_EQ(obtained.count(), 0) << c.name;
        EXPECT_FALSE(fileValue("Credentials/clientId").isValid()) << c.name;
        EXPECT_FALSE(retriever->hasTenantCredentials()) << c.name;
        dialog.hide();
        key.reset();
    }
}

// The settings path lies under a plain file, so it cannot be saved.
TEST_F(RetrieverTest, BrowserSignInThatCannotBeStoredSaysWhyAndSignalsNoToken) {
    useConfigAt(plainFile() + "/settings.ini");
    QSignalSpy textErrors(
        &*retriever, qOverload<QString>(&FronteggTokenCredentialsRetriever::requestErrorOccured));
    QSignalSpy unknown(&*retriever, &FronteggTokenCredentialsRetriever::unknownErrorOccured);
    QSignalSpy obtained(&*retriever, &FronteggTokenCredentialsRetriever::newTenantTokenObtained);

    // The retriever checks that the settings can be saved before it starts the browser sign-in.
    // The save error goes out through the text-only signal and not as an unknown error.
    retriever->retrieveViaAuthentication();

    // No token is made that could not be stored.
    EXPECT_EQ(signIns, 0);
    ASSERT_EQ(textErrors.count(), 1);
    EXPECT_TRUE(textErrors[0][0].toString().startsWith("The settings could not be saved. "))
        << textErrors[0][0].toString().toStdString();
    EXPECT_EQ(unknown.count(), 0);
    EXPECT_EQ(obtained.count(), 0);
    EXPECT_FALSE(retriever->hasTenantCredentials());
}

} // namespace
