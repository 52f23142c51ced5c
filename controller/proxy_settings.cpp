#include "controller/proxy_settings.h"

#include "system/server_host.h"

#include <cstdint>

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

std::vector<UnusableValue> unusableServerValues(const SettingsFileState& file) {
    // A file saved as UTF-16 holds the defaults, which are usable or no host.
    std::vector<UnusableValue> unusable;
    const ProxyParams& server = file.settings.server;
    // An empty host is told as no server; a list of hosts reads as an empty one.
    if (!file.written.host.isEmpty() && !isServerHost(server.host)) {
        unusable.push_back({QStringLiteral("Server/host"), file.written.host,
                            QStringLiteral("a host name or IP address")});
    }
    constexpr std::uint64_t lastPort = 65535;
    if (server.port == 0 || server.port > lastPort) {
        unusable.push_back({QStringLiteral("Server/port"), file.written.port,
                            QStringLiteral("a port from 1 to 65535")});
    }
    return unusable;
}

QStringList settingsFileNotes(const SettingsFileState& file) {
    if (file.savedAsUtf16) {
        return {QStringLiteral("the settings file is saved as UTF-16 and cannot be read: save it "
                               "as UTF-8")};
    }
    QStringList notes;
    if (file.written.host.isEmpty()) {
        notes.append(QStringLiteral("no server is set: use \"Edit configuration\""));
    }
    for (const UnusableValue& value : unusableServerValues(file)) {
        notes.append(QStringLiteral("the settings file's %1 is \"%2\", not %3: use \"Edit "
                                    "configuration\"")
                         .arg(value.key, value.text, value.wanted));
    }
    return notes;
}
