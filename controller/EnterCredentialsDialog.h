#pragma once
// Takes a client id and secret typed by hand and accepts them only once the identity API has.

#include "controller/sign_in_services.h"
#include "controller/u_HighDpi.h"
#include "system/config.h"

#include <QString>
#include <expected>
#include <functional>
#include <memory>

class Ui_EnterCredentialsDialog;

// Keeps checked credentials, or says why it could not.
using CredentialsStore =
    std::function<std::expected<void, QString>(const FronteggTokenCredentials&)>;

class EnterCredentialsDialog : public highdpi::Dialog {
    Q_OBJECT

public:
    // Empty services take the defaults; without a store nothing is kept.
    explicit EnterCredentialsDialog(QWidget* parent = nullptr, CredentialsCheck check = {},
                                    CredentialsErrorDisplay showError = {},
                                    CredentialsStore store = {});
    ~EnterCredentialsDialog() override;

    // OK only while both fields hold text.
    void validate();
    // Modal without blocking; the fields keep what was typed before.
    void open() override;

signals:
    // The plain credentials, once stored, emitted before the dialog closes.
    void credentialsAccepted(FronteggTokenCredentials creds);

public slots:
    // Checks and stores the typed credentials, then clears the secret. On a refusal or a
    // failure the dialog shows why and stays open with what was typed.
    void accept() override;

private:
    std::unique_ptr<Ui_EnterCredentialsDialog> ui_;
    CredentialsCheck check_;
    CredentialsErrorDisplay showError_;
    CredentialsStore store_;
};

// The credentials travel through the dialog's signal.
Q_DECLARE_METATYPE(FronteggTokenCredentials)
