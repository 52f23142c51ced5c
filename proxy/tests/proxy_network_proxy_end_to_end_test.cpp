// The real qbd-remote-proxy executable behind a network proxy named in its environment, as the
// controller starts it: through a proxy that lets its tunnel through, with the user name and
// password of the proxy's address, it reaches its server and answers it; a proxy that refuses its
// tunnel ends each attempt at the refusal, which the program tells on its standard error in the
// proxy's words, and the next attempt waits for the spacing of attempts; a server that Qt would
// reach around a proxy set for other addresses only is told at the start; without a usable host
// in the settings it connects nowhere, and says why.

#include "proxy/tests/proxy_process.h"
#include "proxy/tests/scripted_server.h"
#include "system/server_host.h"
#include "webclient/tests/forwarding_proxy.h"
#include "webclient/tests/socks5_proxy.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace e2etest::networkproxy {
namespace {

// Not on loopback, which Qt reaches without proxy: the refusing proxy never connects on to it.
const QString serverHost = QStringLiteral("plandeck.example.invalid");
constexpr quint16 serverPort = 44300;

const std::initializer_list<const char*> proxyVariables = {"http_proxy", "https_proxy",
                                                           "all_proxy"};

// The program's environment with the network proxy's address in the variables named, and in no
// other that Qt reads one from.
QProcessEnvironment behind(const ProxyProcess& proxy, const std::string& address,
                           std::initializer_list<const char*> variables) {
    QProcessEnvironment env = proxy.environment();
    for (const char* name : proxyVariables) {
        env.remove(QString::fromLatin1(name));
    }
    for (const char* name : variables) {
        env.insert(QString::fromLatin1(name), QString::fromStdString(address));
    }
    env.remove(QStringLiteral("no_proxy"));
    env.remove(QStringLiteral("NO_PROXY"));
    return env;
}

// The program's environment with the network proxy in the variables named (by default each that
// Qt reads one from), with the user name and password in its address when given.
QProcessEnvironment behind(const ProxyProcess& proxy, const webtest::ForwardingProxy& network,
                           const std::optional<std::string>& credentials,
                           std::initializer_list<const char*> variables = proxyVariables) {
    const std::string user = credentials ? *credentials + '@' : std::string();
    return behind(proxy, "http://" + user + "127.0.0.1:" + std::to_string(network.proxy().port()),
                  variables);
}

// Starts the program with its standard error kept for the test.
void start(ProxyProcess& proxy, const QProcessEnvironment& env) {
    QProcess& process = proxy.process();
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setReadChannel(QProcess::StandardError);
    process.start(QStringLiteral(QBD_REMOTE_PROXY_EXECUTABLE), QStringList());
    ASSERT_TRUE(process.waitForStarted(processWaitMs));
}

// What the program wrote on its standard error once it holds the text `times` times, or all of it
// when the program ends or the wait runs out first.
std::string errorsOnceSeen(QProcess& process, const std::string& text, int times) {
    std::string errors;
    const auto count = [&] {
        int found = 0;
        for (auto at = errors.find(text); at != std::string::npos; at = errors.find(text, at + 1)) {
            ++found;
        }
        return found;
    };
    QElapsedTimer waited;
    waited.start();
    while (count() < times && waited.elapsed() < processWaitMs &&
           process.state() == QProcess::Running) {
        process.waitForReadyRead(int(processWaitMs - waited.elapsed()));
        errors += process.readAllStandardError().toStdString();
    }
    return errors;
}

// Each attempt makes the CONNECTs of one refusal and ends there, told in the proxy's words;
// the second comes no sooner than the spacing of attempts after the program started.
TEST(ProxyBehindANetworkProxy, ARefusedTunnelEndsEachAttemptTillTheNextAfterTheSpacing) {
    const std::string attempt =
        "qbd-remote-proxy: cannot connect to ws://plandeck.example.invalid:44300 through the "
        "network proxy: ";
    webtest::ProxyChallenge asking;
    asking.schemes = {"Negotiate", "NTLM"};
    webtest::ProxyChallenge basic;
    basic.basic = "clerk:right";
    struct Case {
        const char* what;
        webtest::ProxyChallenge challenge;
        std::optional<std::string> credentials;
        std::string refusal;
        std::size_t connects; // in each attempt
    };
    const Case cases[] = {
        // Two challenges: the one Qt answers and the one that refuses its answer.
        {"always asking", asking, {}, "the network proxy asks for a user name and password", 2},
        {"refusing the address's credentials", basic, "clerk:wrong",
         "the network proxy refuses the user name and password given", 2},
        // Qt ends the attempt itself, having no user name to answer with.
        {"asking, none given", basic, {}, "the network proxy asks for a user name and password", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        webtest::ForwardingProxy network(c.challenge);
        ProxyProcess proxy;
        proxy.writeSettings(serverPort, serverHost);
        QElapsedTimer sinceStart;
        sinceStart.start();
        start(proxy, behind(proxy, network, c.credentials));
        const std::string errors = errorsOnceSeen(proxy.process(), attempt + c.refusal + "\n", 2);
        const qint64 elapsed = sinceStart.elapsed();
        const std::size_t requests = network.requests().size();
        const std::string line = attempt + c.refusal + "\n";
        ASSERT_NE(errors.find(line + line), std::string::npos) << errors;
        EXPECT_EQ(requests, 2 * c.connects);
        for (const webtest::ProxiedRequest& request : network.requests()) {
            EXPECT_EQ(request.method, "CONNECT");
            EXPECT_EQ(request.target, "plandeck.example.invalid:44300");
        }
        EXPECT_GE(elapsed, 10000);
    }
}

// Through a proxy that asks for the user name and password of its address and takes them, the
// program's tunnel goes to the server by the proxy alone (the server's name resolves nowhere but
// at the proxy) and the session runs on it: the server gets the stored credentials and its
// "connect" is answered.
TEST(ProxyBehindANetworkProxy, ThroughAProxyThatTakesItsTunnelItReachesTheServer) {
    ScriptedServer server;
    ASSERT_NE(server.port(), 0);
    webtest::ProxyChallenge basic;
    basic.basic = "clerk:right";
    basic.tunnelsTo = "127.0.0.1";
    webtest::ForwardingProxy network(basic);
    ProxyProcess proxy;
    proxy.writeSettings(server.port(), serverHost);
    // What README gives a person with a ws:// server.
    start(proxy, behind(proxy, network, "clerk:right", {"http_proxy", "https_proxy"}));

    ASSERT_TRUE(server.waitForConnection(processWaitMs));
    EXPECT_EQ(server.request().rawHeader("Authorization"), QByteArray(expectedAuthorization));
    const std::string connect =
        R"({"method":"connect","data":{"file":")" QBFC_TESTDATA_DIR R"(/with_sites.qbw"}})";
    EXPECT_EQ(server.ask(connect, processWaitMs), R"({"connectionStatus":"CONNECTED"})");
    EXPECT_EQ(proxy.process().state(), QProcess::Running);

    // Qt's first CONNECT carries no credentials; its answer to the challenge carries those of the
    // address, and the tunnel is open.
    const std::string target = serverHost.toStdString() + ':' + std::to_string(server.port());
    const std::vector<webtest::ProxiedRequest> requests = network.requests();
    ASSERT_EQ(requests.size(), 2U);
    for (const webtest::ProxiedRequest& request : requests) {
        EXPECT_EQ(request.method, "CONNECT");
        EXPECT_EQ(request.target, target);
    }
    EXPECT_EQ(requests[0].authorization, "");
    EXPECT_EQ(requests[1].authorization,
              "Basic " + QByteArray("clerk:right").toBase64().toStdString());
}

// A SOCKS5 proxy in http_proxy, written socks5:// or socks5h://, carries the program's connection
// to its ws:// server, the server's name sent to it to look up (it resolves nowhere else), with
// the user name and password of its address when it asks for them; nothing is said of going
// around it. One that asks while the address carries none, or refuses those it carries, ends the
// attempt, told in the words told of an HTTP proxy.
TEST(ProxyBehindANetworkProxy, ASocks5ProxyCarriesTheConnectionOrItsRefusalIsTold) {
    const std::string asks = "the network proxy asks for a user name and password";
    const std::string refuses = "the network proxy refuses the user name and password given";
    struct Case {
        const char* scheme;
        std::optional<std::string> login;       // the proxy asks for and takes
        std::optional<std::string> credentials; // in its address
        std::optional<std::string> refusal;     // nothing: the server is reached
    };
    const Case cases[] = {
        {"socks5h", {}, {}, {}},
        {"socks5", {}, {}, {}},
        {"socks5h", "clerk:right", "clerk:right", {}},
        {"socks5h", "clerk:right", {}, asks},
        {"socks5h", "clerk:right", "clerk:wrong", refuses},
        {"socks5", "clerk:right", {}, asks},
        {"socks5", "clerk:right", "clerk:wrong", refuses},
    };
    for (const Case& c : cases) {
        webtest::Socks5Proxy network({c.login, "127.0.0.1"});
        const std::string address = network.address(c.scheme, c.credentials);
        SCOPED_TRACE(address + (c.login ? " asking for " + *c.login : std::string()));
        ScriptedServer server;
        ASSERT_NE(server.port(), 0);
        ProxyProcess proxy;
        proxy.writeSettings(server.port(), serverHost);
        start(proxy, behind(proxy, address, {"http_proxy"}));
        const std::string target = serverHost.toStdString() + ':' + std::to_string(server.port());
        if (c.refusal) {
            const std::string line = "qbd-remote-proxy: cannot connect to ws://" + target +
                                     " through the network proxy: " + *c.refusal + "\n";
            const std::string errors = errorsOnceSeen(proxy.process(), line, 1);
            EXPECT_EQ(errors, line);
        } else {
            ASSERT_TRUE(server.waitForConnection(processWaitMs));
            EXPECT_EQ(server.ask(R"({"method":"connect","data":{"file":")" QBFC_TESTDATA_DIR
                                 R"(/with_sites.qbw"}})",
                                 processWaitMs),
                      R"({"connectionStatus":"CONNECTED"})");
            EXPECT_EQ(proxy.process().readAllStandardError().toStdString(), "");
        }
        const std::vector<webtest::Socks5Client> clients = network.clients();
        ASSERT_FALSE(clients.empty());
        EXPECT_EQ(clients.front().login, c.login ? c.credentials : std::nullopt);
        if (!c.refusal) {
            EXPECT_EQ(clients.front().target, target);
            EXPECT_TRUE(clients.front().targetByName);
        }
    }
}

// A server that Qt reaches directly while a network proxy is set only for other addresses is told
// once, at the start, naming the variable its scheme takes the proxy from; the proxy set is not
// asked.
TEST(ProxyBehindANetworkProxy, AServerReachedAroundAProxySetForOtherAddressesIsTold) {
    struct Case {
        bool secured;
        std::initializer_list<const char*> variables;
        std::string said;
    };
    const Case cases[] = {
        {false,
         {"https_proxy"},
         "connecting to ws://plandeck.example.invalid:44300 directly, not through the network "
         "proxy of https_proxy: a ws:// server takes its network proxy from http_proxy"},
        {true,
         {"all_proxy"},
         "connecting to wss://plandeck.example.invalid:44300 directly, not through the network "
         "proxy of all_proxy: a wss:// server takes its network proxy from https_proxy, else "
         "http_proxy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        webtest::ForwardingProxy network;
        ProxyProcess proxy;
        proxy.writeSettings(serverPort, serverHost, c.secured);
        start(proxy, behind(proxy, network, std::nullopt, c.variables));
        const std::string line = "qbd-remote-proxy: " + c.said + "\n";
        const std::string errors = errorsOnceSeen(proxy.process(), line, 1);
        EXPECT_EQ(errors.substr(0, line.size()), line);
        EXPECT_TRUE(network.requests().empty());
    }
}

// Without a host in the settings, or with one that the tray tells (as the editor refuses it), the
// program says so in the tray's words and makes no connection, not even to the network proxy; a
// usable host is asked of the network proxy at once.
TEST(ProxyBehindANetworkProxy, WithoutAUsableHostItConnectsNowhereAndSaysWhy) {
    const std::string noServer = "no server is set in the settings file";
    const std::string numeric = "\", not an IPv4 address of four numbers from 0 to 255 without "
                                "leading zeros";
    struct Case {
        std::optional<QString> host; // nothing: no host key
        std::optional<std::string> said;
    };
    const Case cases[] = {
        {std::nullopt, noServer},
        {QString(), noServer},
        {QStringLiteral("127.1"), "the settings file's Server/host is \"127.1" + numeric},
        {QStringLiteral("0x7f000001"), "the settings file's Server/host is \"0x7f000001" + numeric},
        {QStringLiteral("fe80::1%nope0"),
         "the settings file's Server/host is \"fe80::1%nope0\", not an IPv6 address whose zone "
         "names an interface of this machine (" +
             interfaceNames(machineInterfaces()).toStdString() + ")"},
        {serverHost, std::nullopt}, // last
    };
    // Started together: each waits the same while for a connection that must not come.
    // Each at a port of its own, so that a connection tells whose it is.
    const auto portOf = [](std::size_t row) { return quint16(serverPort + row); };
    webtest::ForwardingProxy network;
    std::vector<std::unique_ptr<ProxyProcess>> proxies;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        proxies.push_back(std::make_unique<ProxyProcess>());
        proxies.back()->writeSettings(portOf(i), cases[i].host, false);
        start(*proxies.back(), behind(*proxies.back(), network, std::nullopt));
    }
    const std::string usable =
        serverHost.toStdString() + ':' + std::to_string(portOf(std::size(cases) - 1));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].host.value_or(QStringLiteral("(no host key)")).toStdString());
        if (!cases[i].said) {
            // The usable host's attempt goes to the network proxy.
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !network.requests().empty(); }, processWaitMs));
            EXPECT_EQ(network.requests().front().target, usable);
            continue;
        }
        const std::string note = "qbd-remote-proxy: " + *cases[i].said + ": connecting nowhere\n";
        EXPECT_EQ(errorsOnceSeen(proxies[i]->process(), note, 1), note);
    }
    // An attempt would be made at once, right after the settings were read: the usable host's
    // was.
    EXPECT_FALSE(proxies.front()->process().waitForFinished(2000));
    const std::vector<webtest::ProxiedRequest> requests = network.requests();
    ASSERT_FALSE(requests.empty());
    for (const webtest::ProxiedRequest& request : requests) {
        EXPECT_EQ(request.target, usable);
    }
}

} // namespace
} // namespace e2etest::networkproxy
