#include "system/server_host.h"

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
          // or its index ("%25" and "%252" are the indexes 25 and 252).
          "fe80::1%eth0", "[fe80::1%eth0]", "fe80::1%enp0s3", "fe80::1%12", "fe80::1%br-lan.5",
          "FEBF::1%lo", "fe80::1%25", "fe80::1%252",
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
          "[fe80::1%25eth0]", "fe80::1%25eth0.5"}) {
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
                             "[::1]", "fe80::1%eth0"}) {
        EXPECT_EQ(hostToConnectTo(QString::fromUtf8(host)), QString::fromUtf8(host)) << host;
    }
    for (const char* host :
         {"", "127.1", "2130706433", "0x7f.0.0.1", "0177.0.0.1", "127.000.000.001",
          "192.168.001.010", "0x7f000001", "127.0x1", "192.168.1.0x8", "0xc0a80108", "fe80::1",
          "fe80::1%25lo", "ws://127.0.0.1", "127.0.0.1:4443", "plandeck.example.com.."}) {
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

// Each refused host is told by why: the editor says what to type, and the tray what the host must
// be instead.
TEST(ServerHostTest, ARefusedHostIsToldByWhy) {
    const std::pair<const char*, HostFault> cases[] = {
        {"plandeck.example.com", HostFault::none},
        {"fe80::1%eth0", HostFault::none},
        {"fe80::1%25", HostFault::none},
        {"", HostFault::notAHost},
        {"ws://127.0.0.1", HostFault::notAHost},
        {"plandeck.0x1", HostFault::notAHost},
        {"fe80::1%", HostFault::notAHost},
        // The URL parser and the resolver read these as 127.0.0.1 and 192.168.1.8.
        {"127.1", HostFault::numeric},
        {"0x7f000001", HostFault::numeric},
        {"127.0x1", HostFault::numeric},
        {"0177.0.0.1", HostFault::numeric},
        {"0177.0.0.0x1", HostFault::numeric},
        {"192.168.1.0x8", HostFault::numeric},
        {"0xc0a80108", HostFault::numeric},
        // A connection to these fails: the interface is unknown.
        {"fe80::1", HostFault::linkLocalWithoutZone},
        {"[FEBF::1]", HostFault::linkLocalWithoutZone},
        {"fe80::1%25lo", HostFault::zoneAsUrlWritesIt},
        {"[fe80::1%25eth0]", HostFault::zoneAsUrlWritesIt},
    };
    for (const auto& [text, fault] : cases) {
        EXPECT_EQ(hostFault(QString::fromUtf8(text)), fault) << text;
    }
}

} // namespace
