#include "proxy/server_url.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ServerUrl, SchemeHostAndPortOnly) {
    struct Case {
        ProxyParams params;
        const char* expected;
    };
    const Case cases[] = {
        {{QStringLiteral("plandeck.example.com"), 9981, false}, "ws://plandeck.example.com:9981"},
        {{QStringLiteral("plandeck.example.com"), 443, true}, "wss://plandeck.example.com:443"},
        {{QStringLiteral("127.0.0.1"), 1, false}, "ws://127.0.0.1:1"},
        {{QStringLiteral("::1"), 9981, false}, "ws://[::1]:9981"},
        {{QStringLiteral("[::1]"), 9981, false}, "ws://[::1]:9981"},
        // The zone goes into the address as the URL writes it.
        {{QStringLiteral("fe80::1%lo"), 4443, false}, "ws://[fe80::1%25lo]:4443"},
        {{QStringLiteral("[fe80::1%lo]"), 4443, true}, "wss://[fe80::1%25lo]:4443"},
    };
    for (const Case& c : cases) {
        const QUrl url = serverUrl(c.params);
        EXPECT_TRUE(url.isValid()) << c.expected;
        EXPECT_EQ(url.toString().toStdString(), c.expected);
        EXPECT_TRUE(url.path().isEmpty());
        EXPECT_TRUE(url.userInfo().isEmpty());
    }
}

// A host that the editor refuses gives no host at all, never the address the URL parser would
// read in it ("127.1" as 127.0.0.1, "010" as 8).
TEST(ServerUrl, AHostTheEditorRefusesGivesNoHost) {
    for (const char* host :
         {"127.1", "2130706433", "0x7f.0.0.1", "0177.0.0.1", "127.000.000.001", "192.168.001.010",
          "0x7f000001", "127.0x1", "192.168.1.0x8", "0xc0a80108", "0177.0.0x0.1",
          // No interface to reach them through: the connection would fail, and be tried again.
          "fe80::1", "[fe80::1]", "fe80::1%25lo", "[fe80::1%25lo]", "ws://127.0.0.1",
          "user@127.0.0.1", "::ffff:127.1", "fe80::1%eth 0",
          // A zone that names no interface of this machine, nor of any.
          "fe80::1%no-such-interface0", "fe80::1%4294967295"}) {
        const QUrl url = serverUrl({QString::fromUtf8(host), 9981, false});
        EXPECT_EQ(url.host(), QString()) << host;
        EXPECT_TRUE(url.userInfo().isEmpty()) << host;
        EXPECT_EQ(url, serverUrl({QString(), 9981, false})) << host;
    }
}

// The TLS flag as the settings library reads it, which the tray tells beside a flag written
// otherwise than "true" or "false": a list reads as false, any other text as true.
TEST(ServerUrl, TheTlsFlagIsReadFromTheFileAsTheTrayTellsIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::pair<const char*, const char*> cases[] = {
        {"true", "wss"},       {"TRUE", "wss"},       {"1", "wss"},   {"false", "ws"},
        {"0", "ws"},           {"no", "wss"},         {"off", "wss"}, {"", "ws"},
        {"yes, please", "ws"}, {"true, false", "ws"},
    };
    int index = 0;
    for (const auto& [flag, scheme] : cases) {
        // A file of its own each: the settings library caches a file that looks unchanged.
        const QString path = dir.filePath(QStringLiteral("settings-%1.ini").arg(++index));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[Server]\nhost=127.0.0.1\nport=4443\nsecured=") + flag + "\n");
        file.close();
        EXPECT_EQ(serverUrl(Config(path).getProxyParams()).scheme().toStdString(), scheme) << flag;
    }
}

TEST(ServerUrl, HostIsTakenLiterallyNotPercentDecoded) {
    const QUrl url = serverUrl({QStringLiteral("host%41"), 9981, false});
    // Decoded mode refuses a '%' in a host name rather than reading "hostA" from it.
    EXPECT_NE(url.host().toStdString(), "hosta");
}

TEST(ServerUrl, PortOutOfRangeGivesNoUsableUrl) {
    EXPECT_FALSE(serverUrl({QStringLiteral("localhost"), 65536, false}).isValid());
    EXPECT_FALSE(serverUrl({QStringLiteral("localhost"), 4294967297ULL, false}).isValid());
    EXPECT_TRUE(serverUrl({QStringLiteral("localhost"), 65535, false}).isValid());
}

} // namespace
