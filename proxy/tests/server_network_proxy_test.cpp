#include "identity/tests/scoped_env.h"
#include "proxy/server_network_proxy.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QTest>
#include <QWebSocket>
#include <cstddef>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using idtest::ScopedEnv;

// The servers of the bypass tables, and the words of the line about going around a proxy.
const char* const wsServer = "ws://plandeck.example.invalid:9981";
const char* const wssServer = "wss://plandeck.example.invalid:443";
const std::string ws = "connecting to ws://plandeck.example.invalid:9981 directly, not "
                       "through the network proxy of ";
const std::string wsTakes = ": a ws:// server takes its network proxy from http_proxy";
const std::string wss = "connecting to wss://plandeck.example.invalid:443 directly, not "
                        "through the network proxy of ";
const std::string wssTakes =
    ": a wss:// server takes its network proxy from https_proxy, else http_proxy";

// Every variable Qt may read a network proxy from, set for the length of a test as a row wants:
// a name alone is set to an HTTP proxy, "name=value" to the value.
class ProxyEnvironment {
public:
    ProxyEnvironment(std::initializer_list<const char*> set,
                     const std::optional<std::string>& noProxy = std::nullopt) {
        for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY",
                                 "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"}) {
            std::optional<std::string> value;
            for (const std::string given : set) {
                const std::size_t equals = given.find('=');
                if (given.substr(0, equals) == name) {
                    value = equals == std::string::npos ? "http://proxy.office.test:3128"
                                                        : given.substr(equals + 1);
                }
            }
            env_.push_back(std::make_unique<ScopedEnv>(name, value));
        }
        env_.push_back(std::make_unique<ScopedEnv>("no_proxy", noProxy));
    }

private:
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// Records QWebSocket's questions, answered as the system's configuration answers them.
class RecordingFactory : public QNetworkProxyFactory {
public:
    explicit RecordingFactory(std::vector<QNetworkProxyQuery>& asked) : asked_(asked) {}
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        asked_.push_back(query);
        return systemProxyForQuery(query);
    }

private:
    std::vector<QNetworkProxyQuery>& asked_;
};

// Records QWebSocket's questions while it lives, then puts back Qt's own answering, which the
// recording replaces.
class RecordingQuestions {
public:
    RecordingQuestions() : systemWas_(QNetworkProxyFactory::usesSystemConfiguration()) {
        QNetworkProxyFactory::setApplicationProxyFactory(new RecordingFactory(asked_));
    }
    ~RecordingQuestions() {
        QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
        QNetworkProxyFactory::setUseSystemConfiguration(systemWas_);
    }
    RecordingQuestions(const RecordingQuestions&) = delete;
    RecordingQuestions& operator=(const RecordingQuestions&) = delete;

    const std::vector<QNetworkProxyQuery>& asked() const { return asked_; }

private:
    bool systemWas_;
    std::vector<QNetworkProxyQuery> asked_;
};

// The question the rule asks Qt is the one QWebSocket asks for its connection, for either scheme:
// the program's connection is given the proxy chosen of Qt's answer to it, as Qt would choose.
TEST(ServerNetworkProxy, TheQuestionIsTheOneQWebSocketAsks) {
    const ProxyEnvironment env({"http_proxy"});
    for (const char* address :
         {"ws://plandeck.example.invalid:44300", "wss://plandeck.example.invalid:443"}) {
        SCOPED_TRACE(address);
        const QUrl server(QString::fromLatin1(address));
        std::vector<QNetworkProxyQuery> asked;
        {
            const RecordingQuestions recording;
            QWebSocket socket;
            socket.open(server);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !recording.asked().empty(); }, 60000));
            socket.abort();
            asked = recording.asked();
        }
        ASSERT_EQ(asked.size(), 1U);
        EXPECT_EQ(asked[0], webSocketProxyQuery(server));
        // Qt answers as it did before the recording.
        EXPECT_EQ(QNetworkProxyFactory::proxyForQuery(webSocketProxyQuery(server)).value(0).port(),
                  3128);
    }
}

// A server reached directly while a network proxy is set for other addresses only is told with
// the variables set and the one its scheme takes; a server that takes a proxy, or whose host no
// proxy is taken for (none set, a loopback address, no_proxy), is not.
TEST(ServerNetworkProxy, AServerReachedAroundAProxySetForOtherAddressesIsTold) {
    struct Case {
        const char* server;
        std::initializer_list<const char*> set;
        std::optional<std::string> noProxy;
        std::optional<std::string> said;
    };
    const Case cases[] = {
        {wsServer, {"https_proxy"}, {}, ws + "https_proxy" + wsTakes},
        {wsServer, {"all_proxy"}, {}, ws + "all_proxy" + wsTakes},
        {wsServer, {"https_proxy", "all_proxy"}, {}, ws + "https_proxy and all_proxy" + wsTakes},
        {wssServer, {"all_proxy"}, {}, wss + "all_proxy" + wssTakes},
        // The proxy each takes.
        {wsServer, {"http_proxy"}, {}, {}},
        {wsServer, {"http_proxy", "https_proxy", "all_proxy"}, {}, {}},
        {wssServer, {"https_proxy"}, {}, {}},
        {wssServer, {"http_proxy"}, {}, {}},
        // No proxy for the host whatever the scheme.
        {wsServer, {}, {}, {}},
        {wssServer, {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"}, {}, {}},
        {wsServer, {"https_proxy", "all_proxy"}, "plandeck.example.invalid", {}},
        {wsServer, {"https_proxy", "all_proxy"}, ".example.invalid", {}},
        {"ws://127.0.0.1:9981", {"https_proxy", "all_proxy"}, {}, {}},
        {"ws://localhost:9981", {"https_proxy", "all_proxy"}, {}, {}},
        // Nothing is connected to: a port out of range, no host.
        {"ws://plandeck.example.invalid:70000", {"https_proxy", "all_proxy"}, {}, {}},
        {"ws://:9981", {"https_proxy", "all_proxy"}, {}, {}},
        // Another host's exclusion is no exclusion of this one.
        {wsServer, {"https_proxy"}, "other.example.invalid", ws + "https_proxy" + wsTakes},
    };
    for (const Case& c : cases) {
        std::string set;
        for (const char* name : c.set) {
            set += std::string(name) + ' ';
        }
        SCOPED_TRACE(std::string(c.server) + " with " + set + "no_proxy=" + c.noProxy.value_or(""));
        const ProxyEnvironment env(c.set, c.noProxy);
        EXPECT_EQ(networkProxyPassedBy(QUrl(QString::fromLatin1(c.server))), c.said);
    }
}

// A SOCKS5 proxy, written socks5:// or socks5h://, is the one the server's connection takes from
// the variable its scheme reads, with the user name of its address, the server's name left to it
// to look up; in another variable it is told as gone around, as an HTTP proxy is.
TEST(ServerNetworkProxy, ASocks5ProxyIsTakenAsWrittenFromTheVariableTheSchemeReads) {
    struct Case {
        const char* server;
        std::initializer_list<const char*> set;
        bool taken;
        std::optional<std::string> said;
    };
    const Case cases[] = {
        {wsServer, {"http_proxy=socks5h://clerk:s3cret@proxy.office.test:1080"}, true, {}},
        {wsServer, {"http_proxy=socks5://clerk:s3cret@proxy.office.test:1080"}, true, {}},
        {wsServer,
         {"http_proxy=socks5h://clerk:s3cret@proxy.office.test:1080", "https_proxy"},
         true,
         {}},
        {wsServer,
         {"https_proxy=socks5h://clerk:s3cret@proxy.office.test:1080"},
         false,
         ws + "https_proxy" + wsTakes},
        {wsServer,
         {"all_proxy=socks5h://clerk:s3cret@proxy.office.test:1080"},
         false,
         ws + "all_proxy" + wsTakes},
        {wsServer,
         {"all_proxy=socks5://clerk:s3cret@proxy.office.test:1080"},
         false,
         ws + "all_proxy" + wsTakes},
        {wssServer,
         {"https_proxy=socks5h://clerk:s3cret@proxy.office.test:1080", "all_proxy"},
         true,
         {}},
        {wssServer, {"https_proxy=socks5://clerk:s3cret@proxy.office.test:1080"}, true, {}},
        {wssServer, {"http_proxy=socks5h://clerk:s3cret@proxy.office.test:1080"}, true, {}},
        {wssServer,
         {"all_proxy=socks5h://clerk:s3cret@proxy.office.test:1080"},
         false,
         wss + "all_proxy" + wssTakes},
    };
    for (const Case& c : cases) {
        std::string set;
        for (const char* name : c.set) {
            set += std::string(name) + ' ';
        }
        SCOPED_TRACE(std::string(c.server) + " with " + set);
        const ProxyEnvironment env(c.set);
        const QUrl server(QString::fromLatin1(c.server));
        EXPECT_EQ(networkProxyPassedBy(server), c.said);
        const std::optional<QNetworkProxy> taken = serverNetworkProxy(server);
        EXPECT_EQ(taken.has_value(), c.taken);
        if (taken) {
            EXPECT_EQ(taken->type(), QNetworkProxy::Socks5Proxy);
            EXPECT_EQ(taken->hostName(), QStringLiteral("proxy.office.test"));
            EXPECT_EQ(taken->port(), 1080);
            EXPECT_EQ(taken->user(), QStringLiteral("clerk"));
            EXPECT_TRUE(taken->capabilities().testFlag(QNetworkProxy::HostNameLookupCapability));
        }
    }
}

} // namespace
