// The real qbd-remote-proxy executable behind a network proxy named in its environment, as the
// controller starts it: a proxy that refuses its tunnel ends each attempt at the refusal, which
// the program tells on its standard error in the proxy's words, and the next attempt waits for
// the spacing of attempts; without a host in the settings it connects nowhere.

#include "proxy/tests/proxy_process.h"
#include "webclient/tests/forwarding_proxy.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace e2etest::networkproxy {
namespace {

// Not on loopback, which Qt reaches without proxy: the refusing proxy never connects on to it.
const QString serverHost = QStringLiteral("plandeck.example.invalid");
constexpr quint16 serverPort = 44300;

// The program's environment with the network proxy in each variable Qt reads one from, with the
// user name and password in its address when given.
QProcessEnvironment behind(const ProxyProcess& proxy, const webtest::ForwardingProxy& network,
                           const std::optional<std::string>& credentials) {
    QProcessEnvironment env = proxy.environment();
    const QString user =
        credentials ? QString::fromStdString(*credentials) + QLatin1Char('@') : QString();
    const QString address = QStringLiteral("http://") + user + QStringLiteral("127.0.0.1:") +
                            QString::number(network.proxy().port());
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy"}) {
        env.insert(QString::fromLatin1(name), address);
    }
    env.remove(QStringLiteral("no_proxy"));
    env.remove(QStringLiteral("NO_PROXY"));
    return env;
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

// With no host in the settings the program says so and makes no connection, not even to the
// network proxy.
TEST(ProxyBehindANetworkProxy, WithoutAHostItConnectsNowhere) {
    webtest::ForwardingProxy network;
    ProxyProcess proxy;
    proxy.writeSettings(serverPort, QString());
    start(proxy, behind(proxy, network, std::nullopt));
    const std::string note =
        "qbd-remote-proxy: no server is set in the settings file: connecting nowhere\n";
    const std::string errors = errorsOnceSeen(proxy.process(), note, 1);
    ASSERT_EQ(errors, note);
    // An attempt would be made at once, right after the settings were read.
    EXPECT_FALSE(proxy.process().waitForFinished(2000));
    EXPECT_TRUE(network.requests().empty());
}

} // namespace
} // namespace e2etest::networkproxy
