// Calls ended while their tunnel through a network proxy is being set up, behind an NTLM proxy
// that refuses: stopped, or cut at a short attempt limit, at many moments of the set-up. Qt's HTTP
// layer connects a channel for a queued request without pairing the two, and goes on setting up
// that channel's tunnel after the request is gone, answering the proxy's NTLM challenge by
// itself as long as it asks. Each call, or each set of calls begun at once, names a host of its
// own, so no later call shares its connection: its tunnels are those its own calls began, and end
// at the gate by themselves. Calls stopped behind an office proxy that asks for a password share
// one host instead: whatever a stop left on its connection meets each later call.

#include "common/str_encoding.h"
#include "common/wexception.h"
#include "forwarding_proxy.h"
#include "scripted_http_server.h"
#include "test_certificates.h"
#include "webclient/error_policies.h"
#include "webclient/net_utils.h"
#include "webclient/network_access_manager.h"
#include "webclient/request.h"
#include "webclient/request_executor.h"
#include "webclient/signal_awaiter.h"
#include "webclient/stop_request.h"
#include "webclient/tests/dual_stack_name.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QList>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tunneltest {
namespace {

using namespace std::chrono_literals;
using webNew::ErrorHandler;
using webNew::ReqFormat;
using webNew::Request;
using webtest::ScriptedHttpServer;
using webtest::Step;

// The CONNECTs of one refused NTLM handshake: without credentials, with Qt's first message, with
// its answer to the proxy's challenge. The gate ends a tunnel at the proxy's next challenge.
constexpr std::size_t connectsOfOneTunnel = 3;

class NoRetries : public ErrorHandler {
public:
    std::uint64_t maxRetryCount() const override { return 0; }
};

struct Ending {
    std::string what;
    std::chrono::milliseconds stopAfter{-1};    // the call is stopped this long after it began
    std::chrono::milliseconds attemptLimit{-1}; // or its one attempt is cut at this limit
};

std::vector<Ending> endings() {
    std::vector<Ending> all;
    for (int ms = 0; ms <= 8; ++ms) {
        all.push_back({fmt::format("stopped after {} ms", ms), std::chrono::milliseconds(ms), {}});
    }
    for (int ms : {1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 25, 30, 35, 40}) {
        all.push_back(
            {fmt::format("attempt limit of {} ms", ms), {}, std::chrono::milliseconds(ms)});
    }
    return all;
}

// The CONNECTs the proxy took for each host.
std::map<std::string, std::size_t> connectsByHost(const webtest::ForwardingProxy& proxy) {
    std::map<std::string, std::size_t> connects;
    for (const webtest::ProxiedRequest& request : proxy.requests()) {
        if (request.method == "CONNECT") {
            ++connects[request.target];
        }
    }
    return connects;
}

// Runs this thread's event loop until every tunnel the proxy took has ended and none came in a
// pause past Qt's timer for a connection's delayed channel, or up to a limit that only tunnels
// without end reach: one that goes on asking, or new ones that keep coming. Returns whether they
// settled; the CONNECTs of a wait that did not settle are told by host.
testing::AssertionResult tunnelsSettle(const webtest::ForwardingProxy& proxy) {
    using Clock = std::chrono::steady_clock;
    const auto giveUp = Clock::now() + 60s;
    const auto runFor = [](std::chrono::milliseconds wait) {
        QEventLoop loop;
        QTimer::singleShot(wait, &loop, &QEventLoop::quit);
        loop.exec();
    };
    const std::size_t before = proxy.requests().size();
    while (Clock::now() < giveUp) {
        if (proxy.openConnections() != 0) {
            runFor(10ms);
            continue;
        }
        const std::size_t seen = proxy.requests().size();
        runFor(1s);
        if (proxy.openConnections() == 0 && proxy.requests().size() == seen) {
            return testing::AssertionSuccess();
        }
    }
    const std::vector<webtest::ProxiedRequest> all = proxy.requests();
    std::map<std::string, std::size_t> late;
    for (std::size_t i = before; i < all.size(); ++i) {
        ++late[all[i].method + " " + all[i].target];
    }
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << proxy.openConnections() << " tunnels still open; came while waiting:";
    for (const auto& [request, count] : late) {
        failure << " " << request << " x" << count;
    }
    return failure;
}

// Ends the call as given; returns once it has ended, whatever it ended with.
void endCall(webNew::RequestExecutor& executor, const std::string& url, const Ending& ending) {
    static const NoRetries noRetries;
    Request request(url, ReqFormat::Json, noRetries);
    request.setIgnoreSelfSignedSslErrors(true);
    request.request().setTransferTimeout(
        ending.attemptLimit.count() > 0 ? int(ending.attemptLimit.count()) : 20000);
    webNew::StopRequest stop;
    const webNew::StopScope stoppable(stop);
    QTimer stopper;
    stopper.setSingleShot(true);
    stopper.setTimerType(Qt::PreciseTimer);
    QObject::connect(&stopper, &QTimer::timeout, &stop, &webNew::StopRequest::request);
    if (ending.stopAfter.count() >= 0) {
        stopper.start(ending.stopAfter);
    }
    try {
        (void)executor.performRequest(request, net::RequestMethod::Get, "");
    } catch (const std::exception&) {
        // Stopped, timed out, or refused by the proxy before either.
    }
}

// Every tunnel set up for a call ended during its set-up ends at the gate: however late in the
// set-up the call ended, and whether the proxy is named by its address or by a name Qt looks up
// first, the proxy takes at most one tunnel's CONNECTs for its host, and none come once those are
// done.
TEST(TunnelSetUp, ACallEndedAtAnyMomentLeavesNoTunnelMakingConnects) {
    webtest::ProxyChallenge refusing;
    refusing.ntlm = true;
    webtest::ForwardingProxy proxy(refusing);
    QNetworkProxy byName = proxy.proxy();
    byName.setHostName(QStringLiteral("localhost"));
    webNew::RequestExecutor executor{[](std::chrono::milliseconds) {}};

    constexpr int rounds = 8;
    std::map<std::string, std::size_t> atEnd; // each host's CONNECTs when its call had ended
    std::map<std::string, std::string> endedBy;
    int calls = 0;
    for (int round = 0; round < rounds; ++round) {
        const bool named = round % 2 == 1;
        executor.networkAccessManager().manager().setProxy(named ? byName : proxy.proxy());
        for (const Ending& ending : endings()) {
            // Not on loopback, and a host of its own: the proxy refuses before it looks it up.
            const std::string host = fmt::format("tunnel-{}.example.invalid", ++calls);
            endCall(executor, "https://" + host + "/data", ending);
            const std::string target = host + ":443";
            atEnd[target] = connectsByHost(proxy)[target];
            endedBy[target] = ending.what + (named ? ", proxy named" : "");
        }
    }
    // A tunnel that loops its handshake never ends; each one the gate ends makes no more.
    EXPECT_TRUE(tunnelsSettle(proxy));

    std::size_t afterEnd = 0;
    std::vector<std::string> looping;
    for (const auto& [target, connects] : connectsByHost(proxy)) {
        ASSERT_TRUE(atEnd.contains(target)) << target;
        afterEnd += connects - atEnd[target];
        if (connects > connectsOfOneTunnel) {
            looping.push_back(fmt::format("{} ({}): {} CONNECTs, {} when the call ended", target,
                                          endedBy[target], connects, atEnd[target]));
        }
    }
    EXPECT_EQ(looping, std::vector<std::string>());
    RecordProperty("connects_after_the_calls_ended", int(afterEnd));
    std::printf("%d calls ended during set-up; %zu CONNECTs came after they ended, %zu hosts "
                "took more than one tunnel's\n",
                calls, afterEnd, looping.size());
}

// Begins that many calls to the address at once on this thread, the manager's, and ends them as
// given: a stop aborts their replies; returns once all have ended.
void endCallsAtOnce(net::NetworkAccessManager& manager, const std::string& url,
                    const Ending& ending, int calls) {
    net::RequestData data;
    data.request.setUrl(QUrl(QString::fromStdString(url)));
    data.request.setTransferTimeout(
        ending.attemptLimit.count() > 0 ? int(ending.attemptLimit.count()) : 20000);
    QEventLoop allEnded;
    int ended = 0;
    std::vector<std::unique_ptr<EnhancedSignalAwaiter>> awaiters; // armed, never awaited
    std::vector<net::NetworkReplyPtr> replies;
    for (int i = 0; i < calls; ++i) {
        awaiters.push_back(std::make_unique<EnhancedSignalAwaiter>());
        replies.push_back(manager.makeRequest(data, *awaiters.back()));
        QObject::connect(replies.back().get(), &QNetworkReply::finished, &allEnded, [&] {
            if (++ended == calls) {
                allEnded.quit();
            }
        });
    }
    QTimer stopper;
    stopper.setSingleShot(true);
    stopper.setTimerType(Qt::PreciseTimer);
    QObject::connect(&stopper, &QTimer::timeout, [&replies] {
        for (const net::NetworkReplyPtr& reply : replies) {
            reply->abort();
        }
    });
    if (ending.stopAfter.count() >= 0) {
        stopper.start(ending.stopAfter);
    }
    allEnded.exec();
}

// Tunnels that a connection's later channels carry: each of several calls at once to one host
// has a channel of its own, and a proxy reached by a name whose first address is IPv6 has the
// connection's second channel, the IPv6 one, connect first and its first only on a timer.
struct Channels {
    const char* name;
    int callsAtOnce;
    bool proxyNamedIPv6First;
    // Another manager's HTTP thread has gated a tunnel first and lives on: each thread's tunnels
    // are gated by a watch of that thread's own.
    bool besideAnotherHttpThread = false;
};

void PrintTo(const Channels& row, std::ostream* out) {
    *out << row.name;
}

class TunnelsOfEveryChannel : public testing::TestWithParam<Channels> {};

// Whatever channel of its connection a tunnel is set up on, it ends at the gate: the proxy takes
// at most one handshake's CONNECTs on each tunnel, and none once the calls' tunnels have settled.
TEST_P(TunnelsOfEveryChannel, EndAtTheGate) {
    const Channels& row = GetParam();
    if (row.proxyNamedIPv6First && !webtest::ipv6LoopbackAvailable()) {
        GTEST_SKIP() << "no IPv6 loopback here for the proxy to listen on";
    }
    webtest::ProxyChallenge refusing;
    refusing.ntlm = true;
    webtest::ForwardingProxy proxy(refusing, row.proxyNamedIPv6First
                                                 ? webtest::Loopbacks::IPv4AndIPv6
                                                 : webtest::Loopbacks::IPv4);
    QNetworkProxy used = proxy.proxy();
    if (row.proxyNamedIPv6First) {
        used.setHostName(QString::fromLatin1(webtest::dualStackLoopbackName));
        ASSERT_EQ(QHostInfo::fromName(used.hostName()).addresses(),
                  (QList<QHostAddress>{QHostAddress::LocalHostIPv6, QHostAddress::LocalHost}));
    }
    std::map<std::string, std::string> endedBy;
    net::NetworkAccessManager other;
    if (row.besideAnotherHttpThread) {
        other.manager().setProxy(used);
        endCallsAtOnce(other, "https://other-thread.example.invalid/data", {"not ended"}, 1);
        endedBy["other-thread.example.invalid:443"] = "the other manager's call";
    }
    net::NetworkAccessManager manager;
    manager.manager().setProxy(used);

    int sets = 0;
    for (const Ending& ending : endings()) {
        const std::string host = fmt::format("channels-{}.example.invalid", ++sets);
        endCallsAtOnce(manager, "https://" + host + "/data", ending, row.callsAtOnce);
        endedBy[host + ":443"] = ending.what;
    }
    // Past the timer on which Qt connects a first channel after the second, and past every
    // tunnel's handshake: a tunnel that loops, or a channel that keeps making new ones, never
    // lets them settle.
    EXPECT_TRUE(tunnelsSettle(proxy));
    const std::vector<webtest::ProxiedRequest> all = proxy.requests();

    // Each tunnel's CONNECTs, with the host they name.
    std::map<std::size_t, std::pair<std::string, std::size_t>> tunnels;
    for (const webtest::ProxiedRequest& request : all) {
        if (request.method == "CONNECT") {
            auto& [target, connects] = tunnels[request.connection];
            target = request.target;
            ++connects;
        }
    }
    std::vector<std::string> looping;
    std::map<std::string, std::size_t> tunnelsByHost;
    for (const auto& [connection, tunnel] : tunnels) {
        const auto& [target, connects] = tunnel;
        ASSERT_TRUE(endedBy.contains(target)) << target;
        ++tunnelsByHost[target];
        if (connects > connectsOfOneTunnel) {
            looping.push_back(fmt::format("tunnel {} to {} ({}): {} CONNECTs", connection, target,
                                          endedBy[target], connects));
        }
    }
    EXPECT_EQ(looping, std::vector<std::string>());
    // Channels beside the first carried tunnels: else the row shows nothing.
    std::size_t sharedHosts = 0;
    for (const auto& [target, count] : tunnelsByHost) {
        sharedHosts += count > 1 ? 1 : 0;
    }
    EXPECT_GT(sharedHosts, 0U);
    std::printf("%d sets of %d calls; %zu tunnels, %zu hosts with more than one; %zu looped\n",
                sets, row.callsAtOnce, tunnels.size(), sharedHosts, looping.size());
}

INSTANTIATE_TEST_SUITE_P(
    TunnelSetUp, TunnelsOfEveryChannel,
    testing::Values(Channels{"SixCallsAtOnceToOneHost", 6, false},
                    Channels{"ProxyNamedIPv6First", 1, true},
                    Channels{"ProxyNamedIPv6FirstBesideAnotherHttpThread", 1, true, true}),
    [](const testing::TestParamInfo<Channels>& info) { return std::string(info.param.name); });

// The call's error as a person is told it; "" when it passed.
std::string toldFor(webNew::RequestExecutor& executor, const std::string& url) {
    static const NoRetries noRetries;
    Request request(url, ReqFormat::Json, noRetries);
    request.setIgnoreSelfSignedSslErrors(true);
    // Past the bound a person's call is held to: a call that waits for nothing fails in time.
    request.request().setTransferTimeout(10000);
    try {
        (void)executor.performRequest(request, net::RequestMethod::Get, "");
        return "";
    } catch (const wexception& e) {
        return str::w2u(e.wwhat());
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Begins that many calls to the address at once, each on a thread of its own as the tray's calls
// are, and stops each that long after it began; returns once all have ended. This thread, the
// manager's, runs its event loop meanwhile.
void stopCallsAtOnce(webNew::RequestExecutor& executor, const std::string& url,
                     std::chrono::milliseconds stopAfter, int calls) {
    QEventLoop allEnded;
    int ended = 0;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < calls; ++i) {
        // A QThread: the stop's timer runs in the call's own event loop.
        threads.emplace_back(QThread::create([&] { endCall(executor, url, {"", stopAfter, {}}); }));
        QObject::connect(threads.back().get(), &QThread::finished, &allEnded, [&] {
            if (++ended == calls) {
                allEnded.quit();
            }
        });
        threads.back()->start();
    }
    allEnded.exec();
    for (const std::unique_ptr<QThread>& thread : threads) {
        thread->wait();
    }
}

// An office proxy and its answer to CONNECT, and how the calls behind it are stopped.
struct AskingProxy {
    const char* name;
    webtest::ProxyChallenge answer;
    std::optional<std::string> credentials; // user:password in the proxy's address
    bool namedIPv6First;                    // else reached at 127.0.0.1
    int callsAtOnce;
    std::string told; // what a call after the stopped ones is told; "" when it passes
};

void PrintTo(const AskingProxy& row, std::ostream* out) {
    *out << row.name;
}

// Lets each tunnel through to the server on 127.0.0.1, whatever host its CONNECT names.
webtest::ProxyChallenge establishing() {
    webtest::ProxyChallenge through;
    through.tunnelsTo = "127.0.0.1";
    return through;
}

webtest::ProxyChallenge basicAsking(bool closes) {
    webtest::ProxyChallenge challenge;
    challenge.basic = "clerk:right";
    challenge.closesAfterChallenge = closes;
    return challenge;
}

const std::string asksText = "The network proxy asks for a user name and password\n";
const std::string refusesText = "The network proxy refuses the user name and password given\n";

std::vector<AskingProxy> askingProxies() {
    return {
        {"NoUserNamedIPv6FirstOneAtATime", basicAsking(false), {}, true, 1, asksText},
        {"NoUserNamedIPv6FirstSixAtOnce", basicAsking(false), {}, true, 6, asksText},
        {"NoUserAtIPv4OneAtATime", basicAsking(false), {}, false, 1, asksText},
        {"NoUserAtIPv4SixAtOnce", basicAsking(false), {}, false, 6, asksText},
        {"UserRefusedSixAtOnce", basicAsking(false), "clerk:wrong", true, 6, refusesText},
        {"ClosingAfterEach407SixAtOnce", basicAsking(true), {}, true, 6, asksText},
        {"EstablishedSixAtOnce", establishing(), {}, true, 6, ""},
    };
}

class StoppedBehindAnAskingProxy : public testing::TestWithParam<AskingProxy> {};

// Calls stopped at any moment of their tunnel's set-up, behind an office proxy that asks for a
// password with Basic, refuses the one given, closes after asking, or lets the tunnel through:
// the process goes on, and each later call to the host, without retries, is told in the proxy's
// words at once, or passes.
TEST_P(StoppedBehindAnAskingProxy, LeaveEveryLaterCallToldAtOnce) {
    const AskingProxy& row = GetParam();
    if (row.namedIPv6First && !webtest::ipv6LoopbackAvailable()) {
        GTEST_SKIP() << "no IPv6 loopback here for the proxy to listen on";
    }
    webtest::ForwardingProxy proxy(row.answer, row.namedIPv6First ? webtest::Loopbacks::IPv4AndIPv6
                                                                  : webtest::Loopbacks::IPv4);
    QNetworkProxy used = proxy.proxy();
    if (row.namedIPv6First) {
        used.setHostName(QString::fromLatin1(webtest::dualStackLoopbackName));
    }
    if (row.credentials) {
        const std::size_t colon = row.credentials->find(':');
        used.setUser(QString::fromStdString(row.credentials->substr(0, colon)));
        used.setPassword(QString::fromStdString(row.credentials->substr(colon + 1)));
    }
    webNew::RequestExecutor executor{[](std::chrono::milliseconds) {}};
    executor.networkAccessManager().manager().setProxy(used);

    ScriptedHttpServer server(makeLoopbackIdentity());
    server.script("/data", {Step::answer(200, "through").keptOpen()});
    const int port = QUrl(QString::fromStdString(server.url("/"))).port();
    // One host for all: its connection, and whatever a stop left on it, serves each later call.
    const std::string url = fmt::format("https://office.example.invalid:{}/data", port);
    std::chrono::milliseconds slowest{0};
    for (int ms = 0; ms <= 40; ++ms) {
        SCOPED_TRACE(fmt::format("after calls stopped {} ms after they began", ms));
        stopCallsAtOnce(executor, url, std::chrono::milliseconds(ms), row.callsAtOnce);
        using Clock = std::chrono::steady_clock;
        const auto begin = Clock::now();
        const std::string told = toldFor(executor, url);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin);
        // A call that waits for nothing ends at its transfer time-out, told so: the proxy's
        // words show it was answered, without a bound on this machine's speed.
        ASSERT_EQ(told, row.told) << "after " << took.count() << " ms";
        slowest = std::max(slowest, took);
    }
    std::printf("41 sets of %d stopped calls; the slowest later call took %lld ms\n",
                row.callsAtOnce, static_cast<long long>(slowest.count()));
}

INSTANTIATE_TEST_SUITE_P(TunnelSetUp, StoppedBehindAnAskingProxy,
                         testing::ValuesIn(askingProxies()),
                         [](const testing::TestParamInfo<AskingProxy>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace tunneltest
