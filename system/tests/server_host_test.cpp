#include "system/server_host.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

TEST(ServerHostTest, HostNamesAndAddressesAreAccepted) {
    for (const char* text :
         {"plandeck.example.com", "localhost", "PLANDECK.Example.COM", "my-server",
          "build_box.corp", "plandeck.example.com.", "a1.b2", "123abc.example", "x",
          // A label of 63 characters.
          "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijk.example",
          "xn--bcher-kva.example", "127.0.0.1", "0.0.0.0", "255.255.255.255", "192.0.2.10", "::1",
          "[::1]", "2001:db8::17", "[2001:DB8::17]", "::ffff:192.0.2.10", "2001:db8:0:0:0:0:0:1",
          "fec0::1", "fe7f::1",
          // The zone of a link-local address: the interface it is reached through, by its name
          // or its index. The loopback has index 1 on every machine.
          "fe80::1%lo", "[fe80::1%lo]", "FEBF::1%lo", "fe80::1%1", "2001:db8::1%lo",
          // Names with a number among their labels, but not last.
          "0x1.example", "127.0x1.example", "0177.example"}) {
        EXPECT_TRUE(isServerHost(QString::fromUtf8(text))) << text;
    }
    EXPECT_TRUE(isServerHost(QStringLiteral(u"bücher.example")));
}

TEST(ServerHostTest, AddressesAndOtherTextAreRefused) {
    for (const char* text :
         {// Empty and blanks
          "", " ", "\t", " plandeck.example.com", "plandeck.example.com ", "a b",
          "plandeck .example.com", "a\tb",
          // A scheme, a path, a query, a fragment, user information
          "wss://plandeck.example.com/", "ws://a b/c", "https://plandeck.example.com",
          "plandeck.example.com/", "plandeck.example.com/ws", "plandeck.example.com?x=1",
          "plandeck.example.com#top", "admin@plandeck.example.com", "plandeck.example.com\\x",
          "%70landeck.example.com",
          // A port written into the host
          "host:8080", "plandeck.example.com:443", "127.0.0.1:9981", "[::1]:9981",
          // Malformed names
          ".", "..", "a..b", ".plandeck.example.com", "-a.example", "a-.example",
          "plandeck.example.com..",
          "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijkl.example",
          // All-number names that are not a plain IPv4 address
          "256.1.1.1", "1.2.3.256", "1.2.3", "10.1", "1.2.3.4.5", "010.0.0.1", "0x7f.0.0.1",
          "1.2.3.4.", "example.123", "0x7f000001", "127.0x1", "192.168.1.0x8", "0xc0a80108",
          "1.0x2.3.4", "0177.0.0.0x1", "1.2.3.0x", "plandeck.0x1", "0x7f000001.",
          // Broken IPv6
          "[::1", "::1]", "[[::1]]", "1:2", "::g", "[127.0.0.1]", "::ffff:127.1",
          // Broken zones
          "fe80::1%", "[fe80::1%]", "fe80::1%eth 0", "fe80::1%eth0/x", "fe80::1%eth0%1",
          "fe80::1%eth0]", "eth0%fe80::1", "127.0.0.1%eth0", "plandeck.example%eth0",
          // A link-local address without its zone, a zone as a URL writes it
          "fe80::1", "[fe80::1]", "FE80::1", "fe80:0:0:0:0:0:0:1", "febf::1", "fe80::1%25lo",
          "[fe80::1%25eth0]", "fe80::1%25eth0.5",
          // A zone that no machine's interface has: a name longer than an interface's may be,
          // an index beyond an interface's
          "fe80::1%no-such-interface0", "[fe80::1%no-such-interface0]", "fe80::1%4294967295",
          "fe80::1%99999999999", "2001:db8::1%no-such-interface0"}) {
        EXPECT_FALSE(isServerHost(QString::fromUtf8(text))) << '"' << text << '"';
    }
    // 254 characters: one more than a name may hold.
    EXPECT_FALSE(isServerHost(QString(63, 'a') + '.' + QString(63, 'b') + '.' + QString(63, 'c') +
                              '.' + QString(63, 'd')));
    EXPECT_TRUE(isServerHost(QString(63, 'a') + '.' + QString(63, 'b') + '.' + QString(63, 'c') +
                             '.' + QString(61, 'd')));
}

// Names from the hosts file do not resolve with a final dot: the host is kept without it.
TEST(ServerHostTest, AHostNameLosesOnlyItsFinalDot) {
    const std::pair<const char*, const char*> cases[] = {
        {"plandeck.example.com.", "plandeck.example.com"},
        {"localhost.", "localhost"},
        {"plandeck.example.com", "plandeck.example.com"},
        {"192.0.2.10", "192.0.2.10"},
        {"[::1]", "[::1]"},
        {"", ""},
        // Not hosts: left for the check to refuse as typed.
        {".", "."},
        {"plandeck.example.com..", "plandeck.example.com.."},
    };
    for (const auto& [text, saved] : cases) {
        EXPECT_EQ(withoutFinalDot(QString::fromUtf8(text)), QString::fromUtf8(saved)) << text;
    }
}

// The proxy connects to a host only where the editor would take it: any other host leaves it with
// none, as an empty one does, whatever the URL parser would make of it.
TEST(ServerHostTest, TheProxyConnectsOnlyToAHostTheRuleAccepts) {
    for (const char* host : {"plandeck.example.com", "LOCALHOST", "build_box.corp", "127.0.0.1",
                             "[::1]", "fe80::1%lo", "fe80::1%1"}) {
        EXPECT_EQ(hostToConnectTo(QString::fromUtf8(host)), QString::fromUtf8(host)) << host;
    }
    for (const char* host :
         {"", "127.1", "2130706433", "0x7f.0.0.1", "0177.0.0.1", "127.000.000.001",
          "192.168.001.010", "0x7f000001", "127.0x1", "192.168.1.0x8", "0xc0a80108", "fe80::1",
          "fe80::1%25lo", "fe80::1%no-such-interface0", "fe80::1%4294967295", "ws://127.0.0.1",
          "127.0.0.1:4443", "plandeck.example.com.."}) {
        EXPECT_EQ(hostToConnectTo(QString::fromUtf8(host)), QString()) << host;
    }
}

// The forms of an IPv4 address that the URL parser reads otherwise than a person means are told
// apart from other refused hosts, so that the person is told what to type.
TEST(ServerHostTest, NumbersAndDotsAreToldApart) {
    for (const char* text : {"127.1", "2130706433", "0x7f.0.0.1", "0X7F.1", "0177.0.0.1",
                             "127.000.000.001", "192.168.001.010", "256.1.1.1", "1.2.3.4.5",
                             "0x7f000001", "127.0x1", "192.168.1.0x8", "0xc0a80108", "1.2.3.0x"}) {
        EXPECT_TRUE(isNumericHost(QString::fromUtf8(text))) << text;
    }
    for (const char* text : {"", ".", "127.1.", "1..2", "example.123", "123abc.example", "0xg.1",
                             "ws://127.1", "127.1:80", "::1"}) {
        EXPECT_FALSE(isNumericHost(QString::fromUtf8(text))) << text;
    }
}

// Interfaces of a machine as a test makes them up, so that no row depends on the machine's own.
const NetworkInterfaces someInterfaces = {
    {QStringLiteral("lo"), 1, true, true},        {QStringLiteral("eth0"), 2, false, false},
    {QStringLiteral("enp0s3"), 12, false, true},  {QStringLiteral("br-lan.5"), 25, false, true},
    {QStringLiteral("wlan0"), 252, false, false},
};

// Each refused host is told by why: the editor says what to type, and the tray what the host must
// be instead.
TEST(ServerHostTest, ARefusedHostIsToldByWhy) {
    const std::pair<const char*, HostFault> cases[] = {
        {"plandeck.example.com", HostFault::none},
        {"", HostFault::notAHost},
        {"ws://127.0.0.1", HostFault::notAHost},
        {"plandeck.0x1", HostFault::notAHost},
        {"fe80::1%", HostFault::notAHost},
        {"fe80::1%eth 0", HostFault::notAHost},
        // The URL parser and the resolver read these as 127.0.0.1 and 192.168.1.8.
        {"127.1", HostFault::numeric},
        {"0x7f000001", HostFault::numeric},
        {"127.0x1", HostFault::numeric},
        {"0177.0.0.1", HostFault::numeric},
        {"0177.0.0.0x1", HostFault::numeric},
        {"192.168.1.0x8", HostFault::numeric},
        {"0xc0a80108", HostFault::numeric},
        // A zone names an interface by its name, as it is written, or by its index ("%25" and
        // "%252" are the indexes 25 and 252).
        {"fe80::1%eth0", HostFault::none},
        {"[fe80::1%eth0]", HostFault::none},
        {"FEBF::1%lo", HostFault::none},
        {"fe80::1%enp0s3", HostFault::none},
        {"fe80::1%br-lan.5", HostFault::none},
        {"fe80::1%1", HostFault::none},
        {"fe80::1%12", HostFault::none},
        {"fe80::1%25", HostFault::none},
        {"fe80::1%252", HostFault::none},
        {"2001:db8::1%wlan0", HostFault::none},
        // A connection to these fails: the interface is unknown.
        {"fe80::1", HostFault::linkLocalWithoutZone},
        {"[FEBF::1]", HostFault::linkLocalWithoutZone},
        {"fe80::1%eth1", HostFault::zoneNamesNoInterface},
        {"[fe80::1%eth1]", HostFault::zoneNamesNoInterface},
        {"fe80::1%ETH0", HostFault::zoneNamesNoInterface},
        {"fe80::1%enp0s", HostFault::zoneNamesNoInterface},
        {"fe80::1%3", HostFault::zoneNamesNoInterface},
        {"fe80::1%0", HostFault::zoneNamesNoInterface},
        {"fe80::1%2520", HostFault::zoneNamesNoInterface},
        {"fe80::1%4294967298", HostFault::zoneNamesNoInterface},
        {"2001:db8::1%eth1", HostFault::zoneNamesNoInterface},
        // "%25" followed by a zone, as a URL writes "%".
        {"fe80::1%25lo", HostFault::zoneAsUrlWritesIt},
        {"[fe80::1%25eth0]", HostFault::zoneAsUrlWritesIt},
        {"fe80::1%25eth1", HostFault::zoneAsUrlWritesIt},
        {"fe80::1%2512", HostFault::zoneAsUrlWritesIt},
    };
    for (const auto& [text, fault] : cases) {
        EXPECT_EQ(hostFault(QString::fromUtf8(text), someInterfaces), fault) << text;
    }
    EXPECT_EQ(hostFault(QStringLiteral("fe80::1%lo"), {}), HostFault::zoneNamesNoInterface);
    EXPECT_EQ(hostFault(QStringLiteral("fe80::1%1"), {}), HostFault::zoneNamesNoInterface);
}

// Every machine has its loopback, "lo" of index 1, also in a network namespace of its own.
TEST(ServerHostTest, TheMachinesInterfacesHoldItsLoopback) {
    const NetworkInterfaces interfaces = machineInterfaces();
    const auto loopback = std::find_if(interfaces.begin(), interfaces.end(),
                                       [](const NetworkInterface& i) { return i.loopback; });
    ASSERT_NE(loopback, interfaces.end()) << interfaceNames(interfaces).toStdString();
    EXPECT_EQ(loopback->name.toStdString(), "lo");
    EXPECT_EQ(loopback->index, 1U);
    // Each once, by its index.
    EXPECT_EQ(std::adjacent_find(interfaces.begin(), interfaces.end(),
                                 [](const NetworkInterface& a, const NetworkInterface& b) {
                                     return a.index >= b.index;
                                 }),
              interfaces.end())
        << interfaceNames(interfaces).toStdString();
}

// The texts shown to a person name interfaces that exist: as the example, one that is up and
// not the loopback where there is one, as a link-local server is rarely reached otherwise.
TEST(ServerHostTest, TheTextsNameTheInterfacesGiven) {
    EXPECT_EQ(interfaceNames(someInterfaces).toStdString(), "lo, eth0, enp0s3, br-lan.5, wlan0");
    const std::pair<NetworkInterfaces, const char*> examples[] = {
        {someInterfaces, "fe80::1%enp0s3"},
        {{{QStringLiteral("lo"), 1, true, true}, {QStringLiteral("eth0"), 2, false, false}},
         "fe80::1%eth0"},
        {{{QStringLiteral("lo"), 1, true, true}}, "fe80::1%lo"},
        {{}, "fe80::1%<interface>"},
    };
    for (const auto& [interfaces, example] : examples) {
        EXPECT_EQ(zoneExample(interfaces).toStdString(), example);
    }
    EXPECT_EQ(interfaceNames({{QStringLiteral("lo"), 1, true, true}}).toStdString(), "lo");
    EXPECT_EQ(interfaceNames({}).toStdString(), "none");
}

} // namespace
