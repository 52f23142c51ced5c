/*
 * Runs the typed client id and secret through the check, turns a refusal or an exception into a
 * message for the user, and stores accepted credentials through the optional store. Only then does
 * it emit them and close. Typing into either field calls validate(), which keeps OK disabled while
 * a field is empty.
 */
#include "controller/EnterCredentialsDialog.h"

#include "ui_EnterCredentialsDialog.h"
#include "webclient/service_unreachable.h"

#include <QPushButton>
#include <optional>
#include <spdlog/spdlog.h>

namespace {

constexpr int httpUnauthorized = 401;
// Failures below HTTP carry the network error value, which lies below every HTTP status.
constexpr int firstHttpStatus = 100;

// Tried in order: 401, then any value below 100, then a name that networkErrorText has for the
// code; any other code, such as 500, is shown as "Error code: 500.".
QString refusalText(const frontegg::RequestError& error) {
    if (error.httpCode == httpUnauthorized) {
        return QStringLiteral("Invalid client ID or secret.");
    }
    if (error.httpCode < firstHttpStatus) {
        return QStringLiteral("Failed to ensure client ID and secret, maybe network issue.");
    }
    // A network proxy's or Qt's own error: no status of the service.
    if (const auto words = webNew::networkErrorText(error.httpCode)) {
        return QStringLiteral("Failed to ensure client ID and secret: %1.")
            .arg(QString::fromUtf8(words->data(), static_cast<int>(words->size())));
    }
    return QStringLiteral("Failed to ensure client ID and secret. Error code: %1.")
        .arg(error.httpCode);
}

const QString notTenantTokenText =
    QStringLiteral("These are not the client ID and secret of a tenant API token. Please enter "
                   "the credentials of a tenant API token.");

} // namespace

// An empty check or display is replaced by its default here, so accept() calls both without
// testing them; the store stays empty when none is given. The metatype is registered so that
// credentialsAccepted can carry credentials over queued connections.
EnterCredentialsDialog::EnterCredentialsDialog(QWidget* parent, CredentialsCheck check,
                                               CredentialsErrorDisplay showError,
                                               CredentialsStore store)
    : highdpi::Dialog(parent), ui_(std::make_unique<Ui_EnterCredentialsDialog>()),
      check_(check ? std::move(check) : defaultCredentialsCheck()),
      showError_(showError ? std::move(showError) : defaultCredentialsErrorDisplay()),
      store_(std::move(store)) {
    qRegisterMetaType<FronteggTokenCredentials>("FronteggTokenCredentials");
    ui_->setupUi(this);
    baseSize_ = size();
    baseMinimumSize_ = minimumSize();
    baseMaximumSize_ = maximumSize();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setWindowTitle(QStringLiteral("Enter token manually"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setAttribute(Qt::WA_QuitOnClose, false);

    const int editorWidth = constructStaticRescaler().convert(450);
    ui_->clientIdEditor->setMinimumWidth(editorWidth);
    ui_->secretEditor->setMinimumWidth(editorWidth);
    connect(ui_->clientIdEditor, &QLineEdit::textChanged, this, &EnterCredentialsDialog::validate);
    connect(ui_->secretEditor, &QLineEdit::textChanged, this, &EnterCredentialsDialog::validate);
}

EnterCredentialsDialog::~EnterCredentialsDialog() = default;

void EnterCredentialsDialog::validate() {
    ui_->buttonBox->button(QDialogButtonBox::Ok)
        ->setEnabled(!ui_->clientIdEditor->text().isEmpty() &&
                     !ui_->secretEditor->text().isEmpty());
}

// validate() runs before showing, so OK matches the fields even when no text has changed since
// construction.
void EnterCredentialsDialog::open() {
    validate();
    highdpi::Dialog::open();
}

void EnterCredentialsDialog::accept() {
    const FronteggTokenCredentials credentials{ui_->clientIdEditor->text().toStdString(),
                                               ui_->secretEditor->text().toStdString()};
    // failure stays empty only when the check returned a tenant API token and, if there is a
    // store, storing also worked; the first failure found is the one shown.
    std::optional<QString> failure;
    try {
        const frontegg::Expected<FronteggAccessTokenType> checked = check_(credentials);
        if (!checked) {
            failure = refusalText(checked.error());
        } else if (*checked != FronteggAccessTokenType::tenantApiToken) {
            // The proxy signs in with a tenant API token only.
            failure = notTenantTokenText;
        }
    } catch (const std::exception& e) {
        // A failure below HTTP, or a reply that cannot be read, arrives as an exception; it
        // must not leave this slot.
        spdlog::error("Checking typed credentials failed: {}", e.what());
        failure = QStringLiteral("Failed to ensure client ID and secret: %1")
                      .arg(QString::fromUtf8(e.what()));
    }
    // Storing happens only after a successful check, so refused credentials are not kept.
    if (!failure && store_) {
        if (const auto stored = store_(credentials); !stored) {
            failure = stored.error();
        }
    }
    if (failure) {
        showError_(*failure);
        return;
    }
    // The secret is cleared before the signal while the id stays for the next opening; the emitted
    // credentials are the local copy and still hold the secret.
    ui_->secretEditor->clear();
    emit credentialsAccepted(credentials);
    highdpi::Dialog::accept();
}
