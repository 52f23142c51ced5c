#pragma once
// Takes a client id and secret typed by hand and accepts them only once the identity API has.

#include "controller/sign_in_services.h"
#include "controller/u_HighDpi.h"
#include "system/config.h"

#include <memory>

class Ui_EnterCredentialsDialog;

class EnterCredentialsDialog : public highdpi::Dialog {
    Q_OBJECT

public:
    // Empty services take the defaults.
    explicit EnterCredentialsDialog(QWidget* parent = nullptr, CredentialsCheck check = {},
                                    CredentialsErrorDisplay showError = {});
    ~EnterCredentialsDialog() override;

    // OK only while both fields hold text.
    void validate();
    // Modal without blocking; the fields keep what was typed before.
    void open() override;

signals:
    // The plain credentials, emitted before the dialog closes.
    void credentialsAccepted(FronteggTokenCredentials creds);

public slots:
    // Checks the typed credentials; on a refusal the dialog stays open with them.
    void accept() override;

private:
    std::unique_ptr<Ui_EnterCredentialsDialog> ui_;
    CredentialsCheck check_;
    CredentialsErrorDisplay showError_;
};

// The credentials travel through the dialog's signal.
Q_DECLARE_METATYPE(FronteggTokenCredentials)
