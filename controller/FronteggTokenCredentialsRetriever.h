#pragma once
// Gets the proxy its token credentials, by browser sign-in or from the credentials dialog,
// encrypts them into the shared configuration and tells the tray handler, which restarts the
// proxy. Failures of browser sign-in become signals, which the tray handler shows; the
// credentials dialog's refusals go to the display its services give (the tray handler's).

#include "controller/EnterCredentialsDialog.h"
#include "controller/SignInDialog.h"
#include "controller/sign_in_services.h"
#include "system/config.h"
#include "webclient/stop_request.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

class FronteggTokenCredentialsRetriever : public QObject {
    Q_OBJECT

public:
    // Empty services take the defaults.
    FronteggTokenCredentialsRetriever(std::shared_ptr<AbstractCredentialsConfig> config,
                                      std::string tokenDescription, QObject* parent = nullptr,
                                      SignInServices services = {});
    ~FronteggTokenCredentialsRetriever() override;

    // Browser sign-in, then storage; every failure becomes one of the error signals, a wait
    // that runs out requestErrorOccured with 504. A trial save of the settings must succeed
    // before the sign-in starts, so that no token is made that cannot be stored; it leaves the
    // file as it is. One sign-in at a time: asked for
    // while one runs, it starts over: the running one ends, stores nothing and signals
    // signInStartedOver, and a new one, with a new address, follows once it has ended.
    void retrieveViaAuthentication();
    // The user gives up the running sign-in, if any: it ends at once, stores nothing and
    // signals signInCancelled.
    void cancelSignIn();
    // Ends the running sign-in, if any, at once and without a word, as the program ends; it
    // stores nothing and no new one follows.
    void stopSignIn();
    bool isSigningIn() const { return signInStop_ != nullptr; }
    // Encrypts and stores plain credentials and signals the new token; a failure is returned
    // and nothing is signalled. A browser sign-in that runs meanwhile ends, stores nothing and
    // signals signInReplacedByTypedCredentials.
    std::expected<void, QString> setTenantCredentials(const FronteggTokenCredentials& creds);
    // Whether the settings file holds a pair now.
    bool hasTenantCredentials() const;

    SignInDialog& signInDialog() { return *signInDialog_; }
    EnterCredentialsDialog& credentialsDialog() { return *credentialsDialog_; }

signals:
    void requestErrorOccured(int httpCode, QString text);
    void requestErrorOccured(QString text);
    void badUserPermission();
    void unknownErrorOccured();
    // The sign-in address, which no browser could be started for; the sign-in goes on.
    void browserNotStarted(QString url);
    // "the sign-in service at host:port cannot be reached (connection refused)".
    void serviceUnreachable(QString what);
    // A browser sign-in has ended, whichever way.
    void signInEnded();
    // The user cancelled the sign-in, which stored nothing.
    void signInCancelled();
    // The sign-in ended without storing anything, as the user asked for a new one, which follows.
    void signInStartedOver();
    // The sign-in ended without storing anything, as credentials entered by hand were stored.
    void signInReplacedByTypedCredentials();
    void newTenantTokenObtained();

public slots:
    // Opens the sign-in dialog without blocking.
    void manuallyInputCredentials();

private:
    // Who ended the running sign-in before its end; the later in this order decides what is told.
    enum class EndedBy { nobody, person, startOver, typedCredentials, program };

    void onSignInButton(SignInDialog::Button button);
    std::expected<void, QString> store(const FronteggTokenCredentials& plain);
    void endSignIn(EndedBy by);
    // Logs and signals how the sign-in ended, which stored nothing.
    void tellEndedEarly();

    std::shared_ptr<AbstractCredentialsConfig> config_;
    std::unique_ptr<SignInDialog> signInDialog_;
    std::unique_ptr<EnterCredentialsDialog> credentialsDialog_;
    std::string tokenDescription_;
    BrowserSignIn browserSignIn_;
    // The running sign-in's stop; null when none runs.
    webNew::StopRequest* signInStop_ = nullptr;
    // Set by each sign-in as it starts.
    EndedBy endedBy_ = EndedBy::nobody;
    // A new sign-in follows once the running one has ended.
    bool startOver_ = false;
    // Counts sign-ins and stored credentials: a sign-in stores only while it is the latest.
    std::uint64_t round_ = 0;
};
