// Browser sign-in through the retriever with the real OAuth and identity clients, against a
// loopback stand-in of both services; the test program has no browser to open.

#include "controller/FronteggTokenCredentialsRetriever.h"
#include "controller/Handler.h"
#include "controller/termination_signals.h"
#include "identity/oauth_service_address.h"
#include "identity/tests/identity_service_fixture.h"
#include "system/startup_paths.h"
#include "system/u_Process.h"
#include "webclient/call_deadline.h"
#include "webclient/tests/collecting_log.h"

#include <QDir>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using webtest::Step;

const std::string creation = "/identity/resources/tenants/api-tokens/v2";

// Qt's own messages, from every thread, while it lives.
class QtMessages {
public:
    QtMessages() { previous() = qInstallMessageHandler(&collect); }
    ~QtMessages() { qInstallMessageHandler(previous()); }
    QtMessages(const QtMessages&) = delete;
    QtMessages& operator=(const QtMessages&) = delete;

    std::vector<QString> texts() const {
        const std::lock_guard lock(mutex());
        return collected();
    }

private:
    static void collect(QtMsgType, const QMessageLogContext&, const QString& message) {
        const std::lock_guard lock(mutex());
        collected().push_back(message);
    }
    static std::mutex& mutex() {
        static std::mutex guard;
        return guard;
    }
    static std::vector<QString>& collected() {
        static std::vector<QString> texts;
        return texts;
    }
    static QtMessageHandler& previous() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
};

class SignInOnTheNetwork : public idtest::IdentityService {
protected:
    void SetUp() override {
        IdentityService::SetUp();
        if (IsSkipped()) {
            return;
        }
        ASSERT_TRUE(dir.isValid());
        oauthHost.emplace(oauth::SERVICE_HOST_VARIABLE, serverHost());
        retriever.emplace(std::make_shared<Config>(settingsPath), "token description");
    }
    void TearDown() override {
        retriever.reset();
        IdentityService::TearDown();
    }

    std::string serverHost() const {
        const std::string origin = server->url("");
        return origin.substr(origin.find("//") + 2);
    }
    void scriptSignIn(std::vector<Step> polls) {
        server->script("/auth/frontegg", {ticketReply("t-1")});
        server->script("/token/t-1", std::move(polls));
    }
    Step ticketReply(const std::string& ticket) const {
        return Step::answer(
            200, nlohmann::json{{"url", "https://" + serverHost() + "/sign-in?ticket=" + ticket},
                                {"guid", ticket}}
                     .dump());
    }
    std::string userTokenReply() const {
        return nlohmann::json{{"accessToken", idtest::makeToken({"userToken", "tenant-1", 3600})}}
            .dump();
    }
    // The sign-ins' polls that have told of their first answer that is not ready: each pauses
    // once it has.
    std::ptrdiff_t pollPauses() {
        return std::ranges::count_if(log.lines(), [](const webtest::LogLine& line) {
            return line.text.starts_with("Long poll: not ready yet (code 504)");
        });
    }
    QString storedClientId() const {
        return QSettings(settingsPath, QSettings::IniFormat)
            .value("Credentials/clientId")
            .toString();
    }

    QTemporaryDir dir;
    QString settingsPath = dir.filePath("settings.ini");
    std::optional<idtest::ScopedEnv> oauthHost;
    std::optional<FronteggTokenCredentialsRetriever> retriever;
};

TEST_F(SignInOnTheNetwork, WithoutABrowserTheCredentialsAreStoredOnceTheUserHasSignedIn) {
    scriptSignIn({Step::answer(504), Step::answer(504), Step::answer(200, userTokenReply())});
    server->script(creation, {Step::answer(201, R"({"clientId":"c-1","secret":"s-1"})")});
    QSignalSpy noBrowser(&*retriever, &FronteggTokenCredentialsRetriever::browserNotStarted);
    QSignalSpy obtained(&*retriever, &FronteggTokenCredentialsRetriever::newTenantTokenObtained);
    const QtMessages qtMessages;
    retriever->retrieveViaAuthentication();
    // Qt tells of the browser it could not start with the whole address, ticket included.
    for (const QString& message : qtMessages.texts()) {
        EXPECT_FALSE(message.contains("t-1")) << message.toStdString();
    }
    ASSERT_EQ(noBrowser.count(), 1);
    EXPECT_EQ(noBrowser[0][0].toString().toStdString(),
              "https://" + serverHost() + "/sign-in?ticket=t-1");
    EXPECT_EQ(server->requestCount("/token/t-1"), 3u);
    EXPECT_EQ(obtained.count(), 1);
    EXPECT_FALSE(storedClientId().isEmpty());
    for (const webtest::LogLine& line : log.lines()) {
        EXPECT_EQ(line.text.find("ticket=t-1"), std::string::npos) << line.text;
    }
}

// Each termination signal ends the sign-in's poll at once; nothing is stored.
TEST_F(SignInOnTheNetwork, EachTerminationSignalEndsTheSignInAtOnce) {
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(TerminationSignals::name(signalNumber));
        scriptSignIn({Step::answer(504)});
        TerminationSignals termination;
        QObject::connect(&termination, &TerminationSignals::received, &*retriever,
                         [this] { retriever->stopSignIn(); });
        // In the poll's pause, seen on this thread's event loop, which the sign-in runs.
        const auto pausesBefore = pollPauses();
        const std::size_t pollsBefore = server->requestCount("/token/t-1");
        QTimer whilePolling;
        whilePolling.setInterval(5);
        QObject::connect(&whilePolling, &QTimer::timeout, [&] {
            if (pollPauses() > pausesBefore) {
                whilePolling.stop();
                ::raise(signalNumber);
            }
        });
        whilePolling.start();
        QSignalSpy ended(&*retriever, &FronteggTokenCredentialsRetriever::signInEnded);
        using Clock = std::chrono::steady_clock;
        const auto begin = Clock::now();
        // A stop that is missed shows as the poll's time-out in seconds, not after 5 minutes.
        const webNew::DeadlineScope bounded({begin + 20s, &Clock::now});
        retriever->retrieveViaAuthentication();
        EXPECT_LT(Clock::now() - begin, 20s);
        EXPECT_EQ(ended.count(), 1);
        EXPECT_GT(server->requestCount("/token/t-1"), pollsBefore);
    }
    EXPECT_EQ(server->requestCount(creation), 0u);
    EXPECT_TRUE(storedClientId().isEmpty());
}

// "Sign in" during a sign-in starts over: the first ticket's polls stop and it stores nothing;
// the second ticket's sign-in is the one stored.
TEST_F(SignInOnTheNetwork, SignInAgainDuringASignInStartsOverWithANewTicket) {
    server->script("/auth/frontegg", {ticketReply("t-1"), ticketReply("t-2")});
    server->script("/token/t-1", {Step::answer(504)});
    server->script("/token/t-2", {Step::answer(504), Step::answer(200, userTokenReply())});
    server->script(creation, {Step::answer(201, R"({"clientId":"c-2","secret":"s-2"})")});
    QSignalSpy noBrowser(&*retriever, &FronteggTokenCredentialsRetriever::browserNotStarted);
    QSignalSpy cancelled(&*retriever, &FronteggTokenCredentialsRetriever::signInCancelled);
    QSignalSpy startedOver(&*retriever, &FronteggTokenCredentialsRetriever::signInStartedOver);
    QSignalSpy obtained(&*retriever, &FronteggTokenCredentialsRetriever::newTenantTokenObtained);
    // Once the first poll has been answered and pauses.
    QTimer whilePolling;
    whilePolling.setInterval(5);
    QObject::connect(&whilePolling, &QTimer::timeout, [&] {
        if (pollPauses() > 0) {
            whilePolling.stop();
            retriever->retrieveViaAuthentication();
        }
    });
    QObject::connect(&*retriever, &FronteggTokenCredentialsRetriever::browserNotStarted,
                     &*retriever, [&whilePolling](const QString& url) {
                         if (url.endsWith("t-1")) {
                             whilePolling.start();
                         }
                     });
    using Clock = std::chrono::steady_clock;
    // A sign-in that is not ended shows as the poll's time-out in seconds.
    const webNew::DeadlineScope bounded({Clock::now() + 30s, &Clock::now});
    retriever->retrieveViaAuthentication();
    const std::size_t firstPolls = server->requestCount("/token/t-1");
    EXPECT_GE(firstPolls, 1u);
    EXPECT_EQ(startedOver.count(), 1);
    EXPECT_EQ(obtained.count(), 0);
    ASSERT_TRUE(obtained.count() == 1 || obtained.wait(30000));
    ASSERT_EQ(noBrowser.count(), 2);
    EXPECT_TRUE(noBrowser[0][0].toString().endsWith("ticket=t-1"));
    EXPECT_TRUE(noBrowser[1][0].toString().endsWith("ticket=t-2"));
    EXPECT_EQ(server->requestCount("/token/t-1"), firstPolls);
    EXPECT_EQ(server->requestCount(creation), 1u);
    EXPECT_FALSE(storedClientId().isEmpty());
    EXPECT_EQ(startedOver.count(), 1);
    EXPECT_EQ(cancelled.count(), 0);
}

// The tray handler's outside world for a sign-in: a proxy that runs until it is stopped, and the
// boxes and balloons it shows.
struct TrayWorld {
    int starts = 0;
    int running = 0;
    int quits = 0;
    std::vector<QString> boxes;
    std::vector<QString> balloons;
    // The user's closing of each box shown, as "Cancel sign-in", Escape or the close button do.
    std::vector<std::function<void()>> closers;
};

class StandInProxy : public ProxyProcess {
public:
    explicit StandInProxy(std::shared_ptr<TrayWorld> world) : world_(std::move(world)) {
        ++world_->running;
    }
    ~StandInProxy() override { --world_->running; }
    bool isRunning() const override { return true; }
    int exitCode() const override { return Process::stillActive; }
    std::optional<ProcessEnd> end() const override { return std::nullopt; }
    pid_t pid() const override { return 0; }

private:
    std::shared_ptr<TrayWorld> world_;
};

class StandInProcesses : public ProcessControl {
public:
    explicit StandInProcesses(std::shared_ptr<TrayWorld> world) : world_(std::move(world)) {}
    std::unique_ptr<ProxyProcess> findProcess(std::wstring_view) override { return nullptr; }
    std::unique_ptr<ProxyProcess> findOrCreateProcess(std::wstring_view) override {
        ++world_->starts;
        return std::make_unique<StandInProxy>(world_);
    }
    ProgramFileState programFile(std::wstring_view) override { return {}; }
    void forgetLooks() override {}

private:
    std::shared_ptr<TrayWorld> world_;
};

class RecordingTray : public HandlerPresenter {
public:
    explicit RecordingTray(std::shared_ptr<TrayWorld> world) : world_(std::move(world)) {}
    std::function<void()> showMessageBox(const QString& text, const QString&,
                                         std::function<void()> closed) override {
        world_->boxes.push_back(text);
        auto open = std::make_shared<bool>(true);
        const auto close = [open, closed = std::move(closed)] {
            if (std::exchange(*open, false)) {
                closed();
            }
        };
        world_->closers.push_back(close);
        return close;
    }
    std::function<void()> showSignInAddress(const QString& text, const QString& title,
                                            const QString&, std::function<void()> closed) override {
        return showMessageBox(text, title, std::move(closed));
    }
    void showBalloon(const QString& text) override { world_->balloons.push_back(text); }

private:
    std::shared_ptr<TrayWorld> world_;
};

// The token's creation waits as the poll does: the user's cancel (the address box closed) and a
// termination signal end it at once, through the tray handler, and nothing is stored or
// restarted, though the service would have made the token.
TEST_F(SignInOnTheNetwork, TokenCreationEndsAtOnceOnACancelOrASignal) {
    struct Case {
        const char* name;
        bool signal;
    };
    const Case cases[] = {{"address box closed", false}, {"SIGTERM", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scriptSignIn({Step::answer(200, userTokenReply())});
        // Made, if the call were waited for to its end; the cancel or the signal ended it when it
        // ended before that answer could come, which is far later than a loaded machine takes.
        constexpr auto answerAfter = 60s;
        server->script(
            creation,
            {Step::answer(201, R"({"clientId":"c-1","secret":"s-1"})").after(answerAfter)});
        const std::size_t creationsBefore = server->requestCount(creation);
        const std::size_t linesBefore = log.lines().size();
        auto world = std::make_shared<TrayWorld>();
        HandlerServices services;
        services.processes = std::make_unique<StandInProcesses>(world);
        services.presenter = std::make_unique<RecordingTray>(world);
        services.quit = [world] { ++world->quits; };
        services.configPath = settingsPath;
        frontegg::resetCurrentEnvironmentForTesting();
        std::optional<Handler> handler;
        handler.emplace(std::make_shared<QSystemTrayIcon>(), std::move(services));
        handler->restartProcess();
        TerminationSignals termination;
        QObject::connect(&termination, &TerminationSignals::received, &*handler,
                         [&handler] { handler->exitProgram("Received SIGTERM, exiting."); });

        // Once the service has the creation request, the person or the system ends the sign-in.
        QTimer creating;
        QObject::connect(&creating, &QTimer::timeout, [&] {
            if (server->requestCount(creation) == creationsBefore) {
                return;
            }
            creating.stop();
            if (c.signal) {
                ::raise(SIGTERM);
            } else {
                ASSERT_EQ(world->closers.size(), 1u); // the sign-in address box
                world->closers[0]();
            }
        });
        creating.start(5);
        using Clock = std::chrono::steady_clock;
        const auto begin = Clock::now();
        handler->retriever().retrieveViaAuthentication();
        EXPECT_LT(Clock::now() - begin, answerAfter);
        EXPECT_EQ(server->requestCount(creation), creationsBefore + 1);
        EXPECT_TRUE(storedClientId().isEmpty());
        EXPECT_EQ(world->starts, 1);
        EXPECT_FALSE(handler->retriever().isSigningIn());
        const auto cancelled =
            std::ranges::count(world->balloons, QString("Sign in cancelled. Nothing was stored."));
        EXPECT_EQ(cancelled, c.signal ? 0 : 1);
        EXPECT_EQ(world->quits, c.signal ? 1 : 0);
        EXPECT_EQ(world->running, c.signal ? 0 : 1);
        // The address box is the only box: the end is no failure.
        EXPECT_EQ(world->boxes.size(), 1u);
        std::size_t mayHaveMade = 0;
        const std::vector<webtest::LogLine> lines = log.lines();
        for (std::size_t i = linesBefore; i < lines.size(); ++i) {
            const webtest::LogLine& line = lines[i];
            mayHaveMade +=
                line.text.find("the identity service may have made it") != std::string::npos;
            EXPECT_EQ(line.text.find("s-1"), std::string::npos) << line.text;
        }
        EXPECT_EQ(mayHaveMade, 1u);
        handler.reset();
    }
}

// A poll whose wait runs out is told as a time-out (the poll's limit is cut short here).
TEST_F(SignInOnTheNetwork, WaitThatRunsOutIsATimeOut) {
    scriptSignIn({Step::answer(504)});
    QSignalSpy codeErrors(
        &*retriever,
        qOverload<int, QString>(&FronteggTokenCredentialsRetriever::requestErrorOccured));
    QSignalSpy unknown(&*retriever, &FronteggTokenCredentialsRetriever::unknownErrorOccured);
    using Clock = std::chrono::steady_clock;
    const webNew::DeadlineScope bounded({Clock::now() + 3s, &Clock::now});
    retriever->retrieveViaAuthentication();
    ASSERT_EQ(codeErrors.count(), 1);
    EXPECT_EQ(codeErrors[0][0].toInt(), 504);
    EXPECT_EQ(unknown.count(), 0);
    EXPECT_TRUE(storedClientId().isEmpty());
}

// A service whose certificate is not trusted is told as such, with where the program looks for
// trusted authorities; another TLS failure keeps its words.
TEST_F(SignInOnTheNetwork, UntrustedCertificateIsToldAsSuch) {
    static const TestCertificateChain chain = makeLoopbackChain();
    static const TestCertificateChain expired = makeLoopbackChain(TestValidity::expired);
    static const TestCertificateChain early = makeLoopbackChain(TestValidity::notYetValid);
    // As networks that inspect TLS serve it: the root comes with the chain, and is trusted nowhere.
    TestTlsIdentity withRoot = chain.server;
    withRoot.issuers = {chain.authority.certificate};
    struct Case {
        const char* name;
        std::optional<TestTlsIdentity> served;
        QByteArray trusted; // cacert.pem
        std::string address;
        std::string reason;
    };
    const std::string folder =
        QDir(QString::fromStdWString(path::programPath)).path().toStdString();
    const std::string where =
        ". Trusted certificate authorities are read from cacert.pem in the program folder (" +
        folder + ")";
    const Case cases[] = {
        {"unknown issuer", chain.server, identity->certificatePem, "127.0.0.1",
         " is not trusted: its certificate was issued by an authority the program does not "
         "trust" +
             where},
        {"self-signed", identity, chain.authority.certificatePem, "127.0.0.1",
         " is not trusted: its certificate is self-signed and not trusted" + where},
        {"expired", expired.server, expired.authority.certificatePem, "127.0.0.1",
         " is not trusted: its certificate has expired" + where},
        {"not valid yet (a clock behind)", early.server, early.authority.certificatePem,
         "127.0.0.1", " is not trusted: its certificate is not valid yet" + where},
        {"a root of its own in the chain", withRoot, identity->certificatePem, "127.0.0.1",
         " is not trusted: its certificate is self-signed and not trusted" + where},
        {"wrong name", identity, identity->certificatePem, "127.0.0.2",
         " is not trusted: its certificate is made out for another name" + where},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        programFolder.write("cacert.pem", c.trusted.toStdString());
        webtest::ScriptedHttpServer service(c.served, c.address);
        const std::string origin = service.url("");
        const std::string host = origin.substr(origin.find("//") + 2);
        oauthHost.emplace(oauth::SERVICE_HOST_VARIABLE, host);
        QSignalSpy unreachable(&*retriever, &FronteggTokenCredentialsRetriever::serviceUnreachable);
        retriever->retrieveViaAuthentication();
        ASSERT_EQ(unreachable.count(), 1);
        EXPECT_EQ(unreachable[0][0].toString().toStdString(),
                  "the sign-in service at " + host + c.reason);
        EXPECT_TRUE(service.requests().empty());
    }

    // A peer that answers the handshake in plain text: no certificate was judged.
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
        while (QTcpSocket* socket = plain.nextPendingConnection()) {
            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
        }
    });
    const std::string host = "127.0.0.1:" + std::to_string(plain.serverPort());
    oauthHost.emplace(oauth::SERVICE_HOST_VARIABLE, host);
    QSignalSpy unreachable(&*retriever, &FronteggTokenCredentialsRetriever::serviceUnreachable);
    retriever->retrieveViaAuthentication();
    ASSERT_EQ(unreachable.count(), 1);
    EXPECT_EQ(unreachable[0][0].toString().toStdString(),
              "the sign-in service at " + host +
                  " cannot be reached (the secure connection (TLS) could not be established)");
}

TEST_F(SignInOnTheNetwork, SettingsThatCannotBeSavedFailTheSignInBeforeAnyRequest) {
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    retriever.emplace(std::make_shared<Config>(dir.filePath("plain/settings.ini")),
                      "token description");
    scriptSignIn({Step::answer(200, userTokenReply())});
    QSignalSpy textErrors(
        &*retriever, qOverload<QString>(&FronteggTokenCredentialsRetriever::requestErrorOccured));
    retriever->retrieveViaAuthentication();
    ASSERT_EQ(textErrors.count(), 1);
    EXPECT_TRUE(textErrors[0][0].toString().startsWith("The settings could not be saved. "))
        << textErrors[0][0].toString().toStdString();
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(SignInOnTheNetwork, RefusedConnectionIsToldByHostAndReason) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const std::string refused = "127.0.0.1:" + std::to_string(closed.serverPort());
    closed.close();
    oauthHost.emplace(oauth::SERVICE_HOST_VARIABLE, refused);
    QSignalSpy unreachable(&*retriever, &FronteggTokenCredentialsRetriever::serviceUnreachable);
    retriever->retrieveViaAuthentication();
    ASSERT_EQ(unreachable.count(), 1);
    EXPECT_EQ(unreachable[0][0].toString().toStdString(),
              "the sign-in service at " + refused + " cannot be reached (connection refused)");
}

// A network proxy that asks for a login is told as such, in words: Qt reports it over HTTPS as an
// error of its own with no status, which is no status of the service.
TEST_F(SignInOnTheNetwork, AProxyThatAsksForALoginIsToldAsSuch) {
    // The proxy is passed by for loopback addresses: the service is named, and the proxy answers
    // its tunnel's request.
    const std::string service = "signin.example.invalid:8443";
    webtest::ScriptedHttpServer proxy;
    proxy.script(service,
                 {Step::answer(407, {}, {{"Proxy-Authenticate", "Basic realm=\"office\""}})});
    const std::string proxyOrigin = proxy.url("");
    const QUrl proxyUrl(QString::fromStdString(proxyOrigin));
    const QNetworkProxy before = QNetworkProxy::applicationProxy();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, proxyUrl.host(),
                                                     static_cast<quint16>(proxyUrl.port())));
    const auto restore = qScopeGuard([&] { QNetworkProxy::setApplicationProxy(before); });
    oauthHost.emplace(oauth::SERVICE_HOST_VARIABLE, service);
    QSignalSpy unreachable(&*retriever, &FronteggTokenCredentialsRetriever::serviceUnreachable);
    QSignalSpy failed(&*retriever, qOverload<int, QString>(
                                       &FronteggTokenCredentialsRetriever::requestErrorOccured));
    retriever->retrieveViaAuthentication();
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].method, "CONNECT");
    EXPECT_EQ(failed.count(), 0);
    ASSERT_EQ(unreachable.count(), 1);
    EXPECT_EQ(unreachable[0][0].toString().toStdString(),
              "the sign-in service at " + service +
                  " cannot be reached (the network proxy asks for a user name and password)");
}

} // namespace
