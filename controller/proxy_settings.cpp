#include "controller/proxy_settings.h"

SettingsFileState readSettingsFile(const QString& path) {
    SettingsFileState state;
    // Checked first: reading such a file logs an error, which its state already tells.
    state.savedAsUtf16 = isSettingsFileSavedAsUtf16(path);
    if (!state.savedAsUtf16) {
        const Config config(path);
        state.settings = {config.getProxyParams(), config.getCredentials()};
    }
    return state;
}

std::optional<QString> settingsFileNote(const SettingsFileState& file) {
    if (file.savedAsUtf16) {
        return QStringLiteral("the settings file is saved as UTF-16 and cannot be read: save it "
                              "as UTF-8");
    }
    if (file.settings.server.host.isEmpty()) {
        return QStringLiteral("no server is set: use \"Edit configuration\"");
    }
    return std::nullopt;
}
