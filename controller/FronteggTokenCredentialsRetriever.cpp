#include "controller/FronteggTokenCredentialsRetriever.h"

#include "common/wexception.h"
#include "identity/credentials_encryption.h"
#include "identity/frontegg_environment.h"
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
          nullptr, std::move(services.checkCredentials), std::move(services.showCredentialsError))),
      tokenDescription_(std::move(tokenDescription)),
      browserSignIn_(services.browserSignIn ? std::move(services.browserSignIn)
                                            : defaultBrowserSignIn()) {
    qRegisterMetaType<SignInDialog::Button>("SignInDialog::Button");
    // Queued: the dialog closes and the click returns before any work starts.
    connect(signInDialog_.get(), &SignInDialog::buttonClicked, this,
            &FronteggTokenCredentialsRetriever::onSignInButton, Qt::QueuedConnection);
    connect(credentialsDialog_.get(), &EnterCredentialsDialog::credentialsAccepted, this,
            &FronteggTokenCredentialsRetriever::setTenantCredentials);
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

void FronteggTokenCredentialsRetriever::store(const FronteggTokenCredentials& plain) {
    config_->setCredentials(encryptTokenCredentials(plain));
    config_->writeCredentials();
}

void FronteggTokenCredentialsRetriever::retrieveViaAuthentication() {
    try {
        const std::vector<std::string> roleIds{frontegg::currentEnvironment()->roleId};
        store(browserSignIn_(roleIds, tokenDescription_));
    } catch (const EHttp& e) {
        emit requestErrorOccured(e.status(), wideText(e.wwhat()));
        return;
    } catch (const ClientError& e) {
        emit requestErrorOccured(wideText(e.wwhat()));
        return;
    } catch (const BadFronteggPermissionsException&) {
        emit badUserPermission();
        return;
    } catch (const std::exception& e) {
        spdlog::error("Sign in failed: {}", e.what());
        emit unknownErrorOccured();
        return;
    }
    emit newTenantTokenObtained();
}

void FronteggTokenCredentialsRetriever::setTenantCredentials(
    const FronteggTokenCredentials& creds) {
    try {
        store(creds);
    } catch (const std::exception& e) {
        // Reached from the dialog's signal: the exception must end here.
        spdlog::error("Storing the typed credentials failed: {}", e.what());
        emit unknownErrorOccured();
        return;
    }
    emit newTenantTokenObtained();
}

bool FronteggTokenCredentialsRetriever::hasTenantCredentials() const {
    const FronteggTokenCredentials& stored = config_->getCredentials();
    return !stored.clientId.empty() && !stored.secret.empty();
}
