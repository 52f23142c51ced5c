/*
 * Checks the host and port typed into the server settings dialog and writes only the fields that
 * changed into the INI file. exec() fills the form from the file and keeps those values in
 * filledWith_. accept() checks both fields, shows the first refusal through showError_, builds a
 * ProxyParamsEdit from the differences, writes it and emits proxySetsChanged before closing. A
 * refused value or a failed write leaves the dialog open.
 */
#include "controller/ConfigEditor.h"

#include "system/server_host.h"
#include "ui_ConfigEditor.h"

#include <algorithm>
#include <expected>
#include <spdlog/spdlog.h>

namespace {

constexpr unsigned maxPort = 65535;

// Returns the trimmed host as withoutFinalDot gives it, or a message for the user picked by
// hostFault's verdict; an all-blank text is refused before the interfaces are read.
std::expected<QString, QString> hostFrom(const QString& text) {
    const QString host = text.trimmed();
    if (host.isEmpty()) {
        return std::unexpected(QStringLiteral("The host must not be empty."));
    }
    // The examples and the list name this machine's interfaces, which a zone must name.
    const NetworkInterfaces interfaces = machineInterfaces();
    const QString example = zoneExample(interfaces);
    const QString names = interfaceNames(interfaces);
    switch (hostFault(host, interfaces)) {
    case HostFault::none:
        break;
    case HostFault::numeric:
        // The URL parser would read another address in "127.1", "010.0.0.1" or "127.0x1", or
        // none.
        return std::unexpected(
            QStringLiteral("Type an IPv4 address as four numbers from 0 to 255 without leading "
                           "zeros, such as 192.0.2.10."));
    case HostFault::linkLocalWithoutZone:
        return std::unexpected(
            QStringLiteral("Type a link-local IPv6 address with the zone of the interface it is "
                           "reached through after a %, such as ") +
            example + QStringLiteral("; this machine's interfaces are ") + names + u'.');
    case HostFault::zoneAsUrlWritesIt:
        return std::unexpected(QStringLiteral("Type the IPv6 zone after a single %, such as ") +
                               example + QStringLiteral(", not as a URL writes it (%25)."));
    case HostFault::zoneNamesNoInterface: {
        // The text after the first %, with any closing bracket removed: "[fe80::1%eth9]" gives
        // "eth9".
        const QString zone = host.section(u'%', 1).remove(u']');
        return std::unexpected(QStringLiteral("The IPv6 zone \"") + zone +
                               QStringLiteral("\" names no interface of this machine; its "
                                              "interfaces are ") +
                               names + u'.');
    }
    case HostFault::notAHost:
        return std::unexpected(
            QStringLiteral("Type the server's host name or IP address only, such as "
                           "plandeck.example.com, without ws:// or a path; the port goes into "
                           "Port, and Secured stands for wss://."));
    }
    return withoutFinalDot(host);
}

// Only ASCII digits pass after trimming, so a sign, an inner space or "0x" fails before toUInt.
// "0" is below 1, "70000" is above maxPort, and a number too big for unsigned leaves isNumber
// false. Every case gets the same message.
std::expected<std::uint64_t, QString> portFrom(const QString& text) {
    const QString digits = text.trimmed();
    const bool onlyDigits =
        !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
    bool isNumber = false;
    const unsigned port = onlyDigits ? digits.toUInt(&isNumber, 10) : 0;
    if (!isNumber || port < 1 || port > maxPort) {
        return std::unexpected(
            QStringLiteral("The port must be a whole number from 1 to %1.").arg(maxPort));
    }
    return port;
}

} // namespace

// Without a display the reason goes only to the log, so accept() can always call showError_. The
// base sizes are taken after setupUi, from the form as designed, and before adjustSize resizes it.
ConfigEditor::ConfigEditor(std::shared_ptr<Config> config, QWidget* parent, ErrorDisplay showError)
    : highdpi::Dialog(parent), ui_(std::make_unique<Ui_ConfigEditor>()), config_(std::move(config)),
      showError_(std::move(showError)) {
    if (!showError_) {
        showError_ = [](const QString& text) {
            spdlog::error("Configuration not saved: {}", text.toStdString());
        };
    }
    ui_->setupUi(this);
    baseSize_ = size();
    baseMinimumSize_ = minimumSize();
    baseMaximumSize_ = maximumSize();
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setAttribute(Qt::WA_QuitOnClose, false);
    adjustSize();
}

ConfigEditor::~ConfigEditor() = default;

// readProxyParams comes first, so getProxyParams gives the file as it is now, and filledWith_
// becomes the baseline that accept() compares against.
void ConfigEditor::copyFromConfig() {
    config_->readProxyParams();
    filledWith_ = config_->getProxyParams();
    ui_->leHost->setText(filledWith_.host);
    ui_->lePort->setText(QString::number(filledWith_.port));
    ui_->securedChkBox->setChecked(filledWith_.secured);
}

bool ConfigEditor::securedWrittenPlainlyNow() const {
    config_->readProxyParams();
    const std::optional<QString>& text = config_->getServerKeyTexts().secured;
    return !text || isPlainFlagText(*text);
}

int ConfigEditor::exec() {
    copyFromConfig();
    return highdpi::Dialog::exec();
}

void ConfigEditor::accept() {
    // Both fields are checked before anything is shown; when both fail, the host's message is the
    // one shown.
    const auto host = hostFrom(ui_->leHost->text());
    const auto port = portFrom(ui_->lePort->text());
    if (!host || !port) {
        showError_(!host ? host.error() : port.error());
        return;
    }
    // Only what the person changed: the file may have changed meanwhile, by hand among others,
    // and keeps the rest.
    ProxyParamsEdit edit;
    // For example, if the port changed in the file after the form opened and only the host changed
    // in the form, the edit holds just the host and the file's new port stays.
    if (*host != filledWith_.host) {
        edit.host = *host;
    }
    if (*port != filledWith_.port) {
        edit.port = *port;
    }
    // A flag written by hand as "no" reads as ticked: OK writes it plainly, ticked or not, so
    // that the tray stops telling it; one set plainly by hand since the form opened stays.
    if (const bool secured = ui_->securedChkBox->isChecked();
        secured != filledWith_.secured || !securedWrittenPlainlyNow()) {
        edit.secured = secured;
    }
    // An unchanged form skips both the write and the signal, but the dialog still closes.
    if (!edit.isEmpty()) {
        if (const SharedFileResult written = config_->writeProxyParams(edit); !written) {
            showError_(QString::fromStdString(written.error()));
            return;
        }
        emit proxySetsChanged();
    }
    highdpi::Dialog::accept();
}
