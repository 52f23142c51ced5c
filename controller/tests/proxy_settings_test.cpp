/*
 * Checks which server hosts in a settings file pass and, for each one refused, the single value
 * told about it. That value holds its key, the host as written, and a wanted form built from this
 * machine's interface names.
 */
#include "controller/proxy_settings.h"
#include "system/server_host.h"

#include <gtest/gtest.h>

namespace {

// Builds a state whose parsed server and written text agree, with port 4443 in both, so each case
// differs only in its host.
SettingsFileState fileWithHost(const QString& host) {
    SettingsFileState file;
    file.settings.server = {host, 4443, false};
    file.written = {host, QStringLiteral("4443")};
    return file;
}

// A zone is told by this machine's interfaces, which every machine's loopback is among: the tray
// names one to type, or all of them when the zone names none.
TEST(ProxySettingsTest, AHostsZoneIsToldByThisMachinesInterfaces) {
    const NetworkInterfaces interfaces = machineInterfaces();
    const QString names = interfaceNames(interfaces);
    // The loopback must be listed first, since the accepted "fe80::1%lo" case depends on lo being
    // an interface here.
    ASSERT_TRUE(names.startsWith(QStringLiteral("lo"))) << names.toStdString();
    const QString noInterface =
        QStringLiteral("an IPv6 address whose zone names an interface of this machine (") + names +
        u')';
    // An empty wanted text means the host passes. A bare link-local address and a zone written
    // with the %25 escape each draw their own message with a zone example.
    const std::pair<const char*, QString> cases[] = {
        {"fe80::1%lo", {}},
        {"[fe80::1%1]", {}},
        {"fe80::1%no-such-interface0", noInterface},
        {"[fe80::1%no-such-interface0]", noInterface},
        {"fe80::1%4294967295", noInterface},
        {"fe80::1",
         QStringLiteral("a link-local IPv6 address with its zone, as ") + zoneExample(interfaces)},
        {"fe80::1%25lo", QStringLiteral("an IPv6 address with its zone after a single %, as ") +
                             zoneExample(interfaces)},
    };
    for (const auto& [host, wanted] : cases) {
        const std::vector<ValueToTell> told = serverValuesToTell(fileWithHost(host));
        // An accepted host tells nothing; a refused one tells exactly one value under Server/host
        // that echoes the host unchanged.
        if (wanted.isEmpty()) {
            EXPECT_TRUE(told.empty()) << host;
            continue;
        }
        ASSERT_EQ(told.size(), 1U) << host;
        EXPECT_EQ(told[0].key.toStdString(), "Server/host");
        EXPECT_EQ(told[0].text.toStdString(), host);
        EXPECT_EQ(told[0].wanted.toStdString(), wanted.toStdString()) << host;
    }
}

} // namespace
