#include "proxy/server_url.h"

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
    };
    for (const Case& c : cases) {
        const QUrl url = serverUrl(c.params);
        EXPECT_TRUE(url.isValid()) << c.expected;
        EXPECT_EQ(url.toString().toStdString(), c.expected);
        EXPECT_TRUE(url.path().isEmpty());
        EXPECT_TRUE(url.userInfo().isEmpty());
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
