#include "controller/proxy_settings.h"

#include "system/file_system.h"
#include "system/server_host.h"

#include <QSettings>
#include <QVariant>
#include <cstdint>

namespace {

const QString hostKey = QStringLiteral("Server/host");
const QString portKey = QStringLiteral("Server/port");

// A value as a person wrote it; the library reads a value with commas as a list.
QString writtenText(const QVariant& value) {
    if (value.userType() == QMetaType::QStringList) {
        return value.toStringList().join(QStringLiteral(", "));
    }
    return value.toString();
}

} // namespace

SettingsFileState readSettingsFile(const QString& path) {
    SettingsFileState state;
    // Checked first: reading such a file logs an error, which its state already tells.
    state.savedAsUtf16 = isSettingsFileSavedAsUtf16(path);
    if (!state.savedAsUtf16) {
        const Config config(path);
        state.settings = {config.getProxyParams(), config.getCredentials()};
        QSettings file(QString::fromStdString(fsys::NativeName(path.toStdString()).str()),
                       QSettings::IniFormat);
        file.setIniCodec("UTF-8");
        state.hostText = writtenText(file.value(hostKey));
        state.portText = writtenText(file.value(portKey));
    }
    return state;
}

std::vector<UnusableValue> unusableServerValues(const SettingsFileState& file) {
    std::vector<UnusableValue> unusable;
    if (file.savedAsUtf16) {
        return unusable;
    }
    const ProxyParams& server = file.settings.server;
    // An empty host is told as no server; a list of hosts reads as an empty one.
    if (!file.hostText.isEmpty() && !isServerHost(server.host)) {
        unusable.push_back({hostKey, file.hostText, QStringLiteral("a host name or IP address")});
    }
    constexpr std::uint64_t lastPort = 65535;
    if (server.port == 0 || server.port > lastPort) {
        unusable.push_back({portKey, file.portText, QStringLiteral("a port from 1 to 65535")});
    }
    return unusable;
}

QStringList settingsFileNotes(const SettingsFileState& file) {
    if (file.savedAsUtf16) {
        return {QStringLiteral("the settings file is saved as UTF-16 and cannot be read: save it "
                               "as UTF-8")};
    }
    QStringList notes;
    if (file.hostText.isEmpty()) {
        notes.append(QStringLiteral("no server is set: use \"Edit configuration\""));
    }
    for (const UnusableValue& value : unusableServerValues(file)) {
        notes.append(QStringLiteral("the settings file's %1 is \"%2\", not %3: use \"Edit "
                                    "configuration\"")
                         .arg(value.key, value.text, value.wanted));
    }
    return notes;
}
