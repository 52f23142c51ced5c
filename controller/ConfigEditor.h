#pragma once
// The dialog behind "Edit configuration": shows the server settings from the shared INI file,
// writes the fields the user changed into the file as it is then and says so, so that the proxy
// is restarted with them.

#include "controller/u_HighDpi.h"
#include "system/config.h"

#include <QString>
#include <functional>
#include <memory>

class Ui_ConfigEditor;

class ConfigEditor : public highdpi::Dialog {
    Q_OBJECT

public:
    // Tells the user why the settings were refused or not saved. The tray handler gives its
    // one-at-a-time display; without one the reason is only logged.
    using ErrorDisplay = std::function<void(const QString&)>;

    explicit ConfigEditor(std::shared_ptr<Config> config, QWidget* parent = nullptr,
                          ErrorDisplay showError = {});
    ~ConfigEditor() override;

    // Reads the INI file again, so that edits made to it meanwhile are shown; a key missing
    // from it shows its default.
    void copyFromConfig();

signals:
    void proxySetsChanged();

public slots:
    // Starts from the file's current values, not from what was typed the time before.
    int exec() override;
    // Writes the fields that differ from what the form was filled with, and only those (and the
    // TLS flag when the file's text of it was none that the programs write), on top of the file
    // as it is now, and signals; a field changed in the file meanwhile and not in
    // the form keeps the file's value. Writes and signals nothing when no field differs. A
    // value that is not sound, or a failed write, is shown and the dialog stays open with what
    // was typed.
    void accept() override;

private:
    std::unique_ptr<Ui_ConfigEditor> ui_;
    std::shared_ptr<Config> config_;
    ErrorDisplay showError_;
    // What the form was filled with from the file.
    ProxyParams filledWith_;
    // Whether the file's TLS flag, as it is now, is missing or written as the programs write it.
    bool securedWrittenPlainlyNow() const;
};
