/*
 * Builds the sign-in dialog from its designer form, labels its buttons, and turns each button's
 * click into one buttonClicked signal carrying the matching Button value.
 */
#include "controller/SignInDialog.h"

#include "ui_SignInDialog.h"

#include <QPushButton>

SignInDialog::SignInDialog(QWidget* parent)
    : highdpi::Dialog(parent), ui_(std::make_unique<Ui_SignInDialog>()) {
    ui_->setupUi(this);
    baseSize_ = size();
    baseMinimumSize_ = minimumSize();
    baseMaximumSize_ = maximumSize();
    // A fixed size constraint makes the dialog take its layout's size hint and keeps it from being
    // resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setWindowTitle(QStringLiteral("Sign in"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Closing this dialog must not end the tray program, which may have no other window open.
    setAttribute(Qt::WA_QuitOnClose, false);

    ui_->label->setText(QStringLiteral("Please sign in as Admin to use Remote Proxy."));
    ui_->enterTokenButton->setText(QStringLiteral("Enter token manually"));
    QPushButton* ok = ui_->buttonBox->button(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("Sign in"));

    // The dialog closes first, then says which button it was.
    connect(ui_->enterTokenButton, &QPushButton::clicked, this, &SignInDialog::accept);
    connect(ui_->enterTokenButton, &QPushButton::clicked, this,
            [this] { emit buttonClicked(enterManually); });
    connect(ok, &QPushButton::clicked, this, [this] { emit buttonClicked(signIn); });
    connect(ui_->buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            [this] { emit buttonClicked(cancel); });
}

SignInDialog::~SignInDialog() = default;
