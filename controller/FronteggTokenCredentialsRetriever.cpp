#include "controller/FronteggTokenCredentialsRetriever.h"

#include "common/wexception.h"
#include "identity/credentials_encryption.h"
#include "identity/frontegg_environment.h"
#include "identity/oauth_client.h"
#include "identity/oauth_credentials_retriever.h"

#include <QString>
#include <spdlog/spdlog.h>
#include <vector>

namespace {

QString wideText(const wchar_t* text) {
    return QString::fromStdWString(std::wstring(text));
}

} // namespace

FronteggTokenCredentialsRetriever::FronteggTokenCredentialsRetriever(
    std::shared_ptr<AbstractCredentialsConfig> config, std::string tokenDescription,
    QObject* parent, SignInServices services)
    : QObject(parent), config_(std::move(config)), signInDialog_(std::make_unique<SignInDialog>()),
      credentialsDialog_(std::make_unique<EnterCredentialsDialog>(
          nullptr, std::move(services.checkCredentials), std::move(services.showCredentialsError),
          [this](const FronteggTokenCredentials& creds) { return setTenantCredentials(creds); })),
      tokenDescription_(std::move(tokenDescription)),
      browserSignIn_(services.browserSignIn ? std::move(services.browserSignIn)
                                            : defaultBrowserSignIn()) {
    qRegisterMetaType<SignInDialog::Button>("SignInDialog::Button");
    // Queued: the dialog closes and the click returns before any work starts.
    connect(signInDialog_.get(), &SignInDialog::buttonClicked, this,
            &FronteggTokenCredentialsRetriever::onSignInButton, Qt::QueuedConnection);
}

FronteggTokenCredentialsRetriever::~FronteggTokenCredentialsRetriever() {
    credentialsDialog_.reset();
    signInDialog_.reset();
}

void FronteggTokenCredentialsRetriever::manuallyInputCredentials() {
    spdlog::info("User clicked on sign in.");
    signInDialog_->open();
}

void FronteggTokenCredentialsRetriever::onSignInButton(SignInDialog::Button button) {
    switch (button) {
    case SignInDialog::signIn:
        retrieveViaAuthentication();
        break;
    case SignInDialog::enterManually:
        credentialsDialog_->open();
        break;
    case SignInDialog::cancel:
        break;
    }
}

std::expected<void, QString>
FronteggTokenCredentialsRetriever::store(const FronteggTokenCredentials& plain) {
    FronteggTokenCredentials encrypted;
    try {
        encrypted = encryptTokenCredentials(plain);
    } catch (const std::exception& e) {
        spdlog::error("Encrypting the credentials failed: {}", e.what());
        return std::unexpected(QStringLiteral("The credentials could not be encrypted: %1")
                                   .arg(QString::fromUtf8(e.what())));
    }
    config_->setCredentials(encrypted);
    if (const SharedFileResult written = config_->writeCredentials(); !written) {
        return std::unexpected(QString::fromStdString(written.error()));
    }
    return {};
}

void FronteggTokenCredentialsRetriever::retrieveViaAuthentication() {
    FronteggTokenCredentials plain;
    try {
        const std::vector<std::string> roleIds{frontegg::currentEnvironment()->roleId};
        plain = browserSignIn_(roleIds, tokenDescription_);
    } catch (const EHttp& e) {
        emit requestErrorOccured(e.status(), wideText(e.wwhat()));
        return;
    } catch (const ClientError& e) {
        emit requestErrorOccured(wideText(e.wwhat()));
        return;
    } catch (const BadFronteggPermissionsException&) {
        emit badUserPermission();
        return;
    } catch (const BrowserNotStarted& e) {
        emit browserNotStarted(QString::fromStdString(e.url()));
        return;
    } catch (const std::exception& e) {
        spdlog::error("Sign in failed: {}", e.what());
        emit unknownErrorOccured();
        return;
    }
    if (const auto stored = store(plain); !stored) {
        emit requestErrorOccured(stored.error());
        return;
    }
    emit newTenantTokenObtained();
}

std::expected<void, QString>
FronteggTokenCredentialsRetriever::setTenantCredentials(const FronteggTokenCredentials& creds) {
    if (auto stored = store(creds); !stored) {
        return stored;
    }
    emit newTenantTokenObtained();
    return {};
}

bool FronteggTokenCredentialsRetriever::hasTenantCredentials() const {
    const FronteggTokenCredentials& stored = config_->getCredentials();
    return !stored.clientId.empty() && !stored.secret.empty();
}
