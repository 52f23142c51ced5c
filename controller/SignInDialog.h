#pragma once
// Offers the two ways to give the proxy its credentials: browser sign-in or typing them.

#include "controller/u_HighDpi.h"

#include <memory>

class Ui_SignInDialog;

class SignInDialog : public highdpi::Dialog {
    Q_OBJECT

public:
    enum Button { signIn = 0, enterManually = 1, cancel = 2 };
    Q_ENUM(Button)

    explicit SignInDialog(QWidget* parent = nullptr);
    ~SignInDialog() override;

signals:
    // Emitted after the dialog has closed.
    void buttonClicked(SignInDialog::Button button);

private:
    std::unique_ptr<Ui_SignInDialog> ui_;
};

Q_DECLARE_METATYPE(SignInDialog::Button)
