// Browser sign-in through the retriever with the real OAuth and identity clients, against a
// loopback stand-in of both services; the test program has no browser to open.

#include "controller/FronteggTokenCredentialsRetriever.h"
#include "controller/termination_signals.h"
#include "identity/oauth_service_address.h"
#include "identity/tests/identity_service_fixture.h"
#include "webclient/call_deadline.h"

#include <QHostAddress>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;
using webtest::Step;

const std::string creation = "/identity/resources/tenants/api-tokens/v2";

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
        server->script("/auth/frontegg",
                       {Step::answer(200, nlohmann::json{{"url", "https://" + serverHost() +
                                                                     "/sign-in?ticket=t-1"},
                                                         {"guid", "t-1"}}
                                              .dump())});
        server->script("/token/t-1", std::move(polls));
    }
    std::string userTokenReply() const {
        return nlohmann::json{{"accessToken", idtest::makeToken({"userToken", "tenant-1", 3600})}}
            .dump();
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
    retriever->retrieveViaAuthentication();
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
        QObject::connect(
            &*retriever, &FronteggTokenCredentialsRetriever::browserNotStarted, &termination,
            [signalNumber] { QTimer::singleShot(300, [signalNumber] { ::raise(signalNumber); }); });
        QSignalSpy ended(&*retriever, &FronteggTokenCredentialsRetriever::signInEnded);
        using Clock = std::chrono::steady_clock;
        const auto begin = Clock::now();
        // A stop that is missed shows as the poll's time-out in seconds, not after 5 minutes.
        const webNew::DeadlineScope bounded({begin + 20s, &Clock::now});
        retriever->retrieveViaAuthentication();
        EXPECT_LT(Clock::now() - begin, 20s);
        EXPECT_EQ(ended.count(), 1);
        EXPECT_GE(server->requestCount("/token/t-1"), 1u);
    }
    EXPECT_EQ(server->requestCount(creation), 0u);
    EXPECT_TRUE(storedClientId().isEmpty());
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

} // namespace
