#include "controller/proxy_settings.h"

namespace {

const QString editConfiguration = QStringLiteral("use \"Edit configuration\"");

} // namespace

SettingsFileState readSettingsFile(const QString& path) {
    SettingsFileState state;
    // Checked first: reading such a file logs an error, which its state already tells.
    state.savedAsUtf16 = isSettingsFileSavedAsUtf16(path);
    if (!state.savedAsUtf16) {
        const Config config(path);
        state.settings = {config.getProxyParams(), config.getCredentials()};
        state.written = config.getServerKeyTexts();
    }
    return state;
}

std::vector<ValueToTell> serverValuesToTell(const SettingsFileState& file) {
    // A file saved as UTF-16 holds the defaults, which are usable or no host.
    return serverValuesToTell(file.settings.server, file.written);
}

std::vector<TrayNote> settingsFileNotes(const SettingsFileState& file) {
    if (file.savedAsUtf16) {
        return {
            {.before = QStringLiteral("the settings file is saved as UTF-16 and cannot be read"),
             .wayOut = QStringLiteral("save it as UTF-8")}};
    }
    std::vector<TrayNote> notes;
    if (file.written.host.isEmpty()) {
        notes.push_back(
            {.before = QStringLiteral("no server is set"), .wayOut = editConfiguration});
    }
    for (const ValueToTell& value : serverValuesToTell(file)) {
        notes.push_back({.before = value.before(),
                         .value = value.text,
                         .after = value.after(),
                         .wayOut = editConfiguration});
    }
    return notes;
}
