/*
 * Builds the words that the tray and the proxy give for server values a person wrote that cannot
 * be connected with: a host that hostToConnectTo turns into none, a port outside 1 to 65535, and a
 * TLS flag whose text isPlainFlagText refuses. Each comes as a ValueToTell, whose before, text and
 * after join into one sentence. The words for what a host must be instead follow its HostFault
 * with this machine's interfaces.
 */
#include "system/server_values.h"

#include "system/server_host.h"

#include <cstdint>

namespace {

// What a host that the proxy connects nowhere for must be instead.
QString wantedHost(const QString& host) {
    // The interfaces are read once, so the fault found and the example zone or list of names told
    // with it come from the same set.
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
    // None and notAHost get the general words below.
    case HostFault::none:
    case HostFault::notAHost:
        break;
    }
    return QStringLiteral("a host name or IP address");
}

} // namespace

QString ValueToTell::before() const {
    return QStringLiteral("the settings file's %1 is \"").arg(key);
}

QString ValueToTell::after() const {
    QString words = QStringLiteral("\", not ") + wanted;
    if (!readsAs.isEmpty()) {
        words += QStringLiteral(", and reads as ") + readsAs;
    }
    return words;
}

std::optional<ValueToTell> refusedHost(const ProxyParams& server, const ServerKeyTexts& written) {
    // A list of hosts reads as an empty host, but is written.
    if (written.host.isEmpty() || !hostToConnectTo(server.host).isEmpty()) {
        return std::nullopt;
    }
    return ValueToTell{QStringLiteral("Server/host"), written.host, wantedHost(server.host)};
}

std::vector<ValueToTell> serverValuesToTell(const ProxyParams& server,
                                            const ServerKeyTexts& written) {
    std::vector<ValueToTell> told;
    if (std::optional<ValueToTell> host = refusedHost(server, written)) {
        told.push_back(std::move(*host));
    }
    constexpr std::uint64_t lastPort = 65535;
    // A port of 0 or one above 65535 (70000, say) is told by the text the file writes.
    if (server.port == 0 || server.port > lastPort) {
        told.push_back({QStringLiteral("Server/port"), written.port,
                        QStringLiteral("a port from 1 to 65535")});
    }
    // Told only for a flag the file writes; readsAs follows server.secured, how the proxy takes
    // it.
    if (written.secured && !isPlainFlagText(*written.secured)) {
        told.push_back({QStringLiteral("Server/secured"), *written.secured,
                        QStringLiteral("true or false"),
                        server.secured ? QStringLiteral("secured (TLS)")
                                       : QStringLiteral("not secured (no TLS)")});
    }
    return told;
}
