/*
 * Gets a tenant API token in one of two ways: a browser sign-in run within
 * retrieveViaAuthentication, or credentials typed into EnterCredentialsDialog, which stores them
 * through setTenantCredentials. Both paths encrypt and write through store(). round_ counts
 * attempts, so a sign-in overtaken by typed credentials does not write. signInStop_ points at the
 * running sign-in's stop request, and endedBy_ keeps the strongest reason it was ended, which
 * tellEndedEarly turns into a signal.
 */
#include "controller/FronteggTokenCredentialsRetriever.h"

#include "common/wexception.h"
#include "identity/credentials_encryption.h"
#include "identity/frontegg_environment.h"
#include "identity/oauth_client.h"
#include "identity/oauth_credentials_retriever.h"
#include "webclient/api_errors.h"
#include "webclient/error_with_code.h"
#include "webclient/service_unreachable.h"

#include <QMetaObject>
#include <QScopeGuard>
#include <QString>
#include <algorithm>
#include <spdlog/spdlog.h>
#include <utility>
#include <vector>

namespace {

QString wideText(const wchar_t* text) {
    return QString::fromStdWString(std::wstring(text));
}

} // namespace

// The credentials dialog has no parent and stores through setTenantCredentials, so typed
// credentials take the same encryption and write as a browser sign-in; an empty browserSignIn
// takes the default.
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

// The dialogs go first, before any member is destroyed, because the credentials dialog holds a
// store that calls back into this object.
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

// When encryption throws, the settings are left untouched. Otherwise the encrypted pair is set
// into the config and the file is written, and a failed write returns its message.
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
    if (isSigningIn()) {
        // The person starts over (closed the tab, chose the wrong account): the running
        // sign-in ends, and the new one starts once it has unwound.
        spdlog::info("Sign in asked for while one runs: that one ends, a new one follows.");
        endSignIn(EndedBy::startOver);
        // The scope guard of the running call sees startOver_ and queues a new call after that
        // call returns, so the two sign-ins do not overlap.
        startOver_ = true;
        return;
    }
    // Each attempt takes a new round. setTenantCredentials also raises round_, so a different
    // value after the sign-in means something raised it meanwhile, such as stored typed
    // credentials.
    endedBy_ = EndedBy::nobody;
    const std::uint64_t round = ++round_;
    // A token that the settings cannot take would be made for nobody. Only a trial: a sign-in
    // that stores nothing leaves the file as it is.
    if (const SharedFileResult saved = config_->checkCredentialsCanBeSaved(); !saved) {
        emit requestErrorOccured(QString::fromStdString(saved.error()));
        return;
    }
    // stop lives on this call's stack. The guard clears signInStop_ and emits signInEnded on every
    // exit from here, including exceptions, failures and success, so endSignIn acts only while
    // stop exists.
    webNew::StopRequest stop;
    signInStop_ = &stop;
    const auto ended = qScopeGuard([this] {
        signInStop_ = nullptr;
        emit signInEnded();
        if (std::exchange(startOver_, false)) {
            QMetaObject::invokeMethod(this,
                                      &FronteggTokenCredentialsRetriever::retrieveViaAuthentication,
                                      Qt::QueuedConnection);
        }
    });
    FronteggTokenCredentials plain;
    try {
        const webNew::StopScope stoppable(stop);
        const std::vector<std::string> roleIds{frontegg::currentEnvironment()->roleId};
        // Any URL that browserSignIn_ reports through the callback is passed on as
        // browserNotStarted.
        plain = browserSignIn_(roleIds, tokenDescription_, [this](const std::string& url) {
            emit browserNotStarted(QString::fromStdString(url));
        });
    } catch (const webNew::RequestStopped&) {
        tellEndedEarly();
        return;
    } catch (const ErrorWithCodeImpl<api::ErrorCode::oauth_timeout_error>& e) {
        // The person did not finish signing in within the poll's limit.
        spdlog::warn("Sign in timed out: {}", e.what());
        emit requestErrorOccured(504, QString::fromUtf8(e.what()));
        return;
    } catch (const webNew::ServiceUnreachable& e) {
        emit serviceUnreachable(wideText(e.wwhat()));
        return;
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
    // Told to end while the token was being made, or overtaken by newer credentials: what it
    // made is not written.
    if (stop.isRequested() || round != round_) {
        spdlog::warn("The identity service made a tenant API token for this sign in, which was "
                     "not stored.");
        tellEndedEarly();
        return;
    }
    if (const auto stored = store(plain); !stored) {
        emit requestErrorOccured(stored.error());
        return;
    }
    emit newTenantTokenObtained();
}

// std::max keeps the greatest reason in the enum's declared order when several ends arrive before
// the sign-in unwinds. With no sign-in running, nothing changes.
void FronteggTokenCredentialsRetriever::endSignIn(EndedBy by) {
    if (signInStop_ != nullptr) {
        endedBy_ = std::max(endedBy_, by);
        signInStop_->request();
    }
}

// nobody and program end with only the log line; program is the reason stopSignIn gives.
void FronteggTokenCredentialsRetriever::tellEndedEarly() {
    switch (endedBy_) {
    case EndedBy::person:
        spdlog::info("Sign in cancelled; nothing was stored.");
        emit signInCancelled();
        break;
    case EndedBy::startOver:
        spdlog::info("Sign in started over; nothing of the earlier one was stored.");
        emit signInStartedOver();
        break;
    case EndedBy::typedCredentials:
        spdlog::info("Sign in ended, as credentials entered by hand were stored; nothing of the "
                     "sign in was stored.");
        emit signInReplacedByTypedCredentials();
        break;
    case EndedBy::nobody:
    case EndedBy::program:
        spdlog::info("Sign in stopped; nothing was stored.");
        break;
    }
}

// Only the first end request of a running sign-in is logged here, but endSignIn still records the
// person as a reason.
void FronteggTokenCredentialsRetriever::cancelSignIn() {
    // A box closed as the program ends is no cancel of the person's.
    if (isSigningIn() && !signInStop_->isRequested()) {
        spdlog::info("Cancelling the running sign in.");
    }
    endSignIn(EndedBy::person);
}

// startOver_ is cleared first, so the unwinding sign-in queues no restart.
void FronteggTokenCredentialsRetriever::stopSignIn() {
    startOver_ = false;
    if (isSigningIn()) {
        spdlog::info("Stopping the running sign in.");
    }
    endSignIn(EndedBy::program);
}

std::expected<void, QString>
FronteggTokenCredentialsRetriever::setTenantCredentials(const FronteggTokenCredentials& creds) {
    if (auto stored = store(creds); !stored) {
        return stored;
    }
    // Typed while a browser sign-in waits: these are the newer, the sign-in may not replace them.
    ++round_;
    endSignIn(EndedBy::typedCredentials);
    emit newTenantTokenObtained();
    return {};
}

bool FronteggTokenCredentialsRetriever::hasTenantCredentials() const {
    // The file as it is now: a person may have removed them.
    config_->readCredentials();
    const FronteggTokenCredentials& stored = config_->getCredentials();
    // Both the id and the secret must be non-empty.
    return !stored.clientId.empty() && !stored.secret.empty();
}
