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
          "[::1]", "2001:db8::17", "[2001:DB8::17]", "::ffff:192.0.2.10", "fe80:0:0:0:0:0:0:1"}) {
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
          "1.2.3.4.", "example.123",
          // Broken IPv6
          "[::1", "::1]", "[[::1]]", "1:2", "::g", "fe80::1%eth0", "[127.0.0.1]"}) {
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

} // namespace
