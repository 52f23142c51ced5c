#include "controller/proxy_settings.h"

#include "system/server_host.h"

#include <cstdint>

namespace {

const QString editConfiguration = QStringLiteral("use \"Edit configuration\"");

// What a host that the proxy connects nowhere for must be instead.
QString wantedHost(const QString& host) {
    const NetworkInterfaces interfaces = machineInterfaces();
    switch (hostFault(host, interfaces)) {
    case HostFault::numeric:
        return QStringLiteral(
            "an IPv4 address of four numbers from 0 to 255 without leading zeros");
    case HostFault::linkLocalWithoutZone:
        return QStringLiteral("a link-local IPv6 address with its zone, as ") +
               zoneExample(interfaces);
    case HostFault::zoneAsUrlWritesIt:
        return QStringLiteral("an IPv6 address with its zone after a single %, as ") +
               zoneExample(interfaces);
    case HostFault::zoneNamesNoInterface:
        return QStringLiteral("an IPv6 address whose zone names an interface of this machine (") +
               interfaceNames(interfaces) + u')';
    case HostFault::none:
    case HostFault::notAHost:
        break;
    }
    return QStringLiteral("a host name or IP address");
}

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
    std::vector<ValueToTell> told;
    const ProxyParams& server = file.settings.server;
    // An empty host is told as no server; a list of hosts reads as an empty one.
    if (!file.written.host.isEmpty() && hostToConnectTo(server.host).isEmpty()) {
        told.push_back({QStringLiteral("Server/host"), file.written.host, wantedHost(server.host)});
    }
    constexpr std::uint64_t lastPort = 65535;
    if (server.port == 0 || server.port > lastPort) {
        told.push_back({QStringLiteral("Server/port"), file.written.port,
                        QStringLiteral("a port from 1 to 65535")});
    }
    if (file.written.secured && !isPlainFlagText(*file.written.secured)) {
        told.push_back({QStringLiteral("Server/secured"), *file.written.secured,
                        QStringLiteral("true or false"),
                        server.secured ? QStringLiteral("secured (TLS)")
                                       : QStringLiteral("not secured (no TLS)")});
    }
    return told;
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
        QString after = QStringLiteral("\", not ") + value.wanted;
        if (!value.readsAs.isEmpty()) {
            after += QStringLiteral(", and reads as ") + value.readsAs;
        }
        notes.push_back({.before = QStringLiteral("the settings file's %1 is \"").arg(value.key),
                         .value = value.text,
                         .after = after,
                         .wayOut = editConfiguration});
    }
    return notes;
}
