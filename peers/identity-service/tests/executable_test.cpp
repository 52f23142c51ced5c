// The identity-service executable against the real identity client and browser sign-in, over
// HTTPS verified against a test authority that the program folder trusts.

#include "common/wexception.h"
#include "identity/frontegg_client.h"
#include "identity/frontegg_environment.h"
#include "identity/frontegg_environment_testing.h"
#include "identity/frontegg_request.h"
#include "identity/frontegg_service_address.h"
#include "identity/oauth_client.h"
#include "identity/oauth_credentials_retriever.h"
#include "identity/oauth_service_address.h"
#include "identity/tests/sign_in_test_support.h"
#include "peers/identity-service/tests/tls_files.h"
#include "testing/listening_port.h"
#include "webclient/error_with_code.h"
#include "webclient/limited_reply_body.h"
#include "webclient/network_thread.h"
#include "webclient/request_executor.h"
#include "webclient/tests/collecting_log.h"
#include "webclient/tests/expect_time_out.h"
#include "webclient/tests/program_folder.h"
#include "webclient/tests/scoped_call_time_limit.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/ssl.h>
#include <string>
#include <vector>

namespace idsvc {
namespace {

// The milliseconds allowed for the service to report its port and, in TearDown, to exit after
// terminate.
constexpr int waitMs = 10000;
// Sent as the token description by signIn; the browser test compares the recorded creation body
// against it.
const std::string description =
    "Token for Plandeck QuickBooks Remote Proxy for connecting to Plandeck Server";
// The tenant API-token creation path; scripts aim failures at it and recorded paths are counted
// against it.
const std::string creationPath = "/identity/resources/tenants/api-tokens/v2";

// Each test starts its own identity-service process with fresh TLS files and record in a temporary
// folder, while the certificate chain is made once for the suite.
class IdentityServiceProcess : public testing::Test {
protected:
    // The chain is built once here, so every test's server certificate and the cacert.pem written
    // in SetUp come from the same test authority.
    static void SetUpTestSuite() {
        // OpenSSL's clean-up at exit must come after the network thread has stopped.
        OPENSSL_init_ssl(0, nullptr);
        chain = makeLoopbackChain();
        utils::NetworkAccessManagerThread::init();
    }
    // Drops the suite's chain once every test has run.
    static void TearDownTestSuite() { chain.reset(); }

    // Puts the authority in the program folder so the client verifies the service, and resets
    // environment, tokens and credentials so nothing from an earlier test carries over.
    void SetUp() override {
        programFolder.write("cacert.pem", chain->authority.certificatePem.toStdString());
        frontegg::resetCurrentEnvironmentForTesting();
        frontegg::setCurrentEnvironment(frontegg::developmentEnvironment());
        client().clearTokens();
        client().setCredentials({});
    }

    // Client state is cleared before the process is stopped; a service that exits with a code
    // other than 0 shows its error output in the failure.
    void TearDown() override {
        client().clearTokens();
        client().setCredentials({});
        // Cached TLS connections would outlive the test and the server.
        QNetworkAccessManager& manager =
            webNew::RequestExecutor::getInstance().networkAccessManager().manager();
        // BlockingQueuedConnection runs the clearing on the manager's own thread and waits for it,
        // so the cache is empty before the server goes away.
        QMetaObject::invokeMethod(
            &manager, [&manager] { manager.clearConnectionCache(); }, Qt::BlockingQueuedConnection);
        // A test that never started the process, or whose process has already finished, skips the
        // stop.
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            EXPECT_TRUE(process.waitForFinished(waitMs));
            EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        }
        frontegg::resetCurrentEnvironmentForTesting();
    }

    // Starts the service with these options besides the TLS files and the record, points both
    // clients at it and returns its port.
    quint16 start(const QStringList& extra) {
        // Port 0 lets the service pick a free port, which waitForListeningPort reads from the
        // process.
        QStringList arguments = {"--port",        "0",
                                 "--certificate", QString::fromStdString(files.server.certificate),
                                 "--key",         QString::fromStdString(files.server.key),
                                 "--record",      recordFile()};
        // The test's own options come after the fixed ones.
        arguments << extra;
        process.start(QStringLiteral(IDENTITY_SERVICE_EXECUTABLE), arguments);
        // Every test asserts the returned port is non-zero before it goes on.
        const quint16 port = testing_support::waitForListeningPort(process, waitMs);
        const std::string host = "127.0.0.1:" + std::to_string(port);
        // Both host variables name the same address, so the identity client and the OAuth client
        // reach this one process; the optionals hold them for the rest of the test.
        identityHost.emplace(frontegg::SERVICE_HOST_VARIABLE, host);
        oauthHost.emplace(oauth::SERVICE_HOST_VARIABLE, host);
        return port;
    }

    // The service's request record, one JSON object per request, in the test's temporary folder.
    QString recordFile() const { return dir.filePath(QStringLiteral("requests.jsonl")); }
    // Parses each recorded line in order; a line that is not JSON makes parse throw and the test
    // fail.
    std::vector<nlohmann::json> recorded() const {
        std::ifstream in(recordFile().toStdString());
        std::vector<nlohmann::json> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(nlohmann::json::parse(line));
        }
        return lines;
    }
    // Only the path of each recorded request, in the order the service received them.
    std::vector<std::string> recordedPaths() const {
        std::vector<std::string> paths;
        for (const nlohmann::json& line : recorded()) {
            paths.push_back(line.at("path"));
        }
        return paths;
    }

    // Every call writes the same script.json, replacing any earlier script, and returns its path
    // for --script.
    QString writeScript(const std::string& json) const {
        const QString file = dir.filePath(QStringLiteral("script.json"));
        std::ofstream(file.toStdString()) << json;
        return file;
    }

    // The client is a single shared instance, which is why SetUp and TearDown clear its tokens and
    // credentials.
    static frontegg::FronteggClient& client() { return frontegg::FronteggClient::getInstance(); }

    // Runs the whole browser sign-in with two roles and the description; the page it would open is
    // caught by browser instead.
    FronteggTokenCredentials signIn() {
        return OauthCredentialsRetriever().retrieve({"role-1", "role-2"}, description);
    }

    // Filled in SetUpTestSuite; each test object is built after that, so the initializer of files
    // can read it.
    static inline std::optional<TestCertificateChain> chain;
    QTemporaryDir dir;
    webtest::ProgramFolder programFolder;
    // Written into dir, which is declared earlier and so exists by the time this initializer runs.
    test::TlsFolder files = test::writeTlsFiles(*chain, dir.path());
    QProcess process;
    std::optional<signintest::ScopedEnv> identityHost;
    std::optional<signintest::ScopedEnv> oauthHost;
    webtest::CollectingLog log{true};
    // Collects each address the sign-in asks to open in a browser.
    signintest::BrowserCatcher browser;
};

// Only the configured client id and secret log in; the wrong secret gets 401 and the right pair a
// tenant token for the configured tenant.
TEST_F(IdentityServiceProcess, CredentialsCheckAcceptsOnlyTheGivenPair) {
    ASSERT_NE(start({"--accept-client-id", "client-1", "--accept-secret", "secret-1", "--tenant-id",
                     "tenant-7"}),
              0);

    client().setCredentials({"client-1", "secret-2"});
    const auto refused = client().authenticateUsingAPIToken();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().httpCode, 401);

    client().setCredentials({"client-1", "secret-1"});
    const auto accepted = client().authenticateUsingAPIToken();
    ASSERT_TRUE(accepted) << accepted.error().body;
    EXPECT_EQ(*accepted, FronteggAccessTokenType::tenantApiToken);
    EXPECT_EQ(client().currentTenantId().str(), "tenant-7");
    // The refresh token the service handed out renews the tokens.
    const auto refreshed = client().refreshAccessToken();
    EXPECT_TRUE(refreshed) << refreshed.error().body;

    // Three requests: the refused login, the accepted one whose body is checked, and the refresh.
    const auto lines = recorded();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].at("path"), "/identity/resources/auth/v1/api-token");
    EXPECT_EQ(nlohmann::json::parse(lines[1].at("body").get<std::string>()),
              (nlohmann::json{{"clientId", "client-1"}, {"secret", "secret-1"}}));
    EXPECT_EQ(lines[2].at("path"), "/identity/resources/auth/v1/api-token/token/refresh");
    EXPECT_TRUE(
        lines[2].at("headers").at("authorization").get<std::string>().starts_with("Bearer "));
    // Nothing but where it listens reaches the service's output.
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
}

// Browser sign-in against the service's own page, with the token held back for two polls, ends in
// tenant credentials that log in.
TEST_F(IdentityServiceProcess, BrowserSignInYieldsTenantCredentialsThatLogIn) {
    const quint16 port = start({"--tenant-id", "tenant-9", "--polls-before-token", "2"});
    ASSERT_NE(port, 0);

    const FronteggTokenCredentials credentials = signIn();

    // The service's own sign-in page, on its host.
    EXPECT_EQ(browser.opened,
              (std::vector<std::string>{"https://127.0.0.1:" + std::to_string(port) +
                                        "/sign-in?ticket=ticket-1"}));
    // With --polls-before-token 2 the ticket answers not ready twice, so ticket-1 is polled three
    // times before the token is created.
    EXPECT_EQ(recordedPaths(),
              (std::vector<std::string>{"/auth/frontegg", "/token/ticket-1", "/token/ticket-1",
                                        "/token/ticket-1", creationPath}));
    const nlohmann::json creation = recorded().back();
    EXPECT_EQ(creation.at("headers").at("frontegg-tenant-id"), "tenant-9");
    EXPECT_EQ(nlohmann::json::parse(creation.at("body").get<std::string>()),
              (nlohmann::json{{"description", description}, {"roleIds", {"role-1", "role-2"}}}));
    // The first request, for the sign-in address, carried the query demo=true.
    EXPECT_EQ(recorded().front().at("query"), "demo=true");

    // What the controller would store logs in as the tenant.
    client().clearTokens();
    client().setCredentials(credentials);
    const auto type = client().authenticateUsingAPIToken();
    ASSERT_TRUE(type) << type.error().body;
    EXPECT_EQ(*type, FronteggAccessTokenType::tenantApiToken);
    EXPECT_EQ(client().currentTenantId().str(), "tenant-9");
}

// A creation scripted to answer 403 once surfaces as BadFronteggPermissionsException, and the
// sign-in after it succeeds.
TEST_F(IdentityServiceProcess, ScriptedForbiddenCreationReachesTheCaller) {
    ASSERT_NE(start({"--polls-before-token", "0", "--script",
                     writeScript(R"({")" + creationPath + R"(": {"status": 403, "calls": 1}})")}),
              0);

    EXPECT_THROW((void)signIn(), BadFronteggPermissionsException);
    // Only the first call was scripted: the next sign-in gets its token.
    const FronteggTokenCredentials credentials = signIn();
    EXPECT_FALSE(credentials.clientId.empty());
    EXPECT_FALSE(credentials.secret.empty());
    EXPECT_EQ(browser.opened.size(), 2u);
    // The second sign-in polls ticket-2, as the service keeps numbering the tickets it opens.
    EXPECT_EQ(recordedPaths(),
              (std::vector<std::string>{"/auth/frontegg", "/token/ticket-1", creationPath,
                                        "/auth/frontegg", "/token/ticket-2", creationPath}));
}

// An empty --tenant-id gives a user without tenant; the client refuses before asking for a token.
TEST_F(IdentityServiceProcess, UserWithoutTenantGetsNoToken) {
    ASSERT_NE(start({"--tenant-id", "", "--polls-before-token", "0"}), 0);
    try {
        (void)signIn();
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "User doesn't have active tenant.");
    }
    // The poll was the last request: no creation was attempted.
    EXPECT_EQ(recordedPaths(), (std::vector<std::string>{"/auth/frontegg", "/token/ticket-1"}));
}

// A --sign-in-page on another host than the service makes the sign-in fail with ClientError.
TEST_F(IdentityServiceProcess, ForeignSignInPageIsNeitherPublishedNorOpened) {
    ASSERT_NE(start({"--sign-in-page", "http://evil.example/phish", "--polls-before-token", "0"}),
              0);
    EXPECT_THROW((void)signIn(), ClientError);
    EXPECT_TRUE(browser.opened.empty());
    // The address was refused before the poll, and no token was created.
    EXPECT_EQ(recordedPaths(), (std::vector<std::string>{"/auth/frontegg"}));
}

// A 500 on the creation reaches the caller as EHttp carrying the status and the scripted body.
TEST_F(IdentityServiceProcess, ServerFailureOnTokenCreationIsNotRetried) {
    ASSERT_NE(start({"--polls-before-token", "0", "--script",
                     writeScript(R"({")" + creationPath + R"(": {"status": 500, "calls": 1}})")}),
              0);
    try {
        (void)signIn();
        FAIL() << "no exception";
    } catch (const EHttp& e) {
        EXPECT_EQ(e.status(), 500);
        // The status and what the service said.
        EXPECT_NE(std::string(e.what()).find("500"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("scripted failure"), std::string::npos) << e.what();
    }
    // One POST: the lost reply may have created a token, and a second would be a duplicate.
    EXPECT_EQ(recordedPaths(),
              (std::vector<std::string>{"/auth/frontegg", "/token/ticket-1", creationPath}));
    // The script covered one call only, so the next sign-in is answered as usual.
    EXPECT_FALSE(signIn().secret.empty());
}

// A user token lacking exp, sub and name still signs in, and the missing claims are logged as
// such.
TEST_F(IdentityServiceProcess, UserTokenWithoutExpirySubjectOrNameSignsIn) {
    ASSERT_NE(start({"--polls-before-token", "0", "--omit-claims", "exp,sub,name"}), 0);
    const FronteggTokenCredentials credentials = signIn();
    EXPECT_FALSE(credentials.secret.empty());
    // The token of unknown expiry was used as it was, not refreshed first.
    EXPECT_EQ(recordedPaths(),
              (std::vector<std::string>{"/auth/frontegg", "/token/ticket-1", creationPath}));
    // The tenant id still comes from the token, while id and username are logged as missing.
    const std::vector<std::string> info = log.at(spdlog::level::info);
    EXPECT_NE(std::ranges::find(info, "info from user token: id=<missing>, username=<missing>, "
                                      "tenantId=tenant-1"),
              info.end());
}

TEST_F(IdentityServiceProcess, UnreadableExpiryOfTheUserTokenIsUnknownNotPast) {
    // The expiry is given as a JSON text instead of a number.
    ASSERT_NE(start({"--polls-before-token", "0", "--exp-claim", R"("soon")"}), 0);
    EXPECT_FALSE(signIn().secret.empty());
    // Read as 1970, the token would have been refreshed before the creation.
    EXPECT_EQ(recordedPaths(),
              (std::vector<std::string>{"/auth/frontegg", "/token/ticket-1", creationPath}));
}

// Each sign-in consumes the next one-call rule of each path it reaches, so seven sign-ins meet
// seven broken replies in turn, and each must end with the error below.
TEST_F(IdentityServiceProcess, HostileRepliesEndInErrorsThatNameTheCall) {
    const std::string login = "/identity/resources/auth/v1/api-token";
    // 400 KB of nesting: recursion over it runs out of stack.
    const std::string nested = std::string(200000, '[') + std::string(200000, ']');
    // Every rule covers one call, so the next request to the same path gets the next rule, and
    // after the list the usual answer.
    const auto reply = [](int status, const std::string& body) {
        return nlohmann::json{{"status", status}, {"body", body}, {"calls", 1}};
    };
    // /auth/frontegg fails the first two sign-ins; the third reaches ticket-1 and its nested
    // reply; the last four reach the creation with a cut-off text, wrong types, empty fields and
    // nesting.
    const nlohmann::json script = {
        {"/auth/frontegg", {reply(200, nested), reply(404, nested)}},
        {"/token/ticket-1", reply(200, nested)},
        {creationPath,
         {reply(201, R"({"clientId":"c-1","secret":"SECRET-1)"),
          reply(201, R"({"clientId":{"a":1},"secret":12345})"),
          reply(201, R"({"clientId":"","secret":""})"), reply(201, nested)}},
        {login, reply(401, nested)},
    };
    ASSERT_NE(start({"--polls-before-token", "0", "--script", writeScript(script.dump())}), 0);

    const std::string tooDeep = "at byte 256: Nesting deeper than 256 levels.";
    const std::string refusal = "The identity service answered tenants/api-tokens/v2 without a "
                                "usable \"clientId\": it must be a non-empty text.";
    // In the order of the sign-ins; an empty text marks the one that must end as EHttp with status
    // 404 instead of a ClientError.
    const std::string expected[] = {
        "The reply to /auth/frontegg cannot be read " + tooDeep,
        "", // the sign-in address's 404: its status, without the body
        "The reply to /token cannot be read " + tooDeep,
        "The reply to tenants/api-tokens/v2 cannot be read at byte 36: Missing a closing "
        "quotation mark in string.",
        refusal,
        refusal,
        "The reply to tenants/api-tokens/v2 cannot be read " + tooDeep,
    };
    // Each iteration is one sign-in, which must throw; EHttp is allowed only for the empty entry.
    for (const std::string& message : expected) {
        try {
            (void)signIn();
            ADD_FAILURE() << "signed in; expected " << message;
        } catch (const EHttp& e) {
            EXPECT_TRUE(message.empty()) << message;
            EXPECT_EQ(e.status(), 404);
        } catch (const ClientError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    // The login rule answers 401 with the nested body, which must come back described, not quoted.
    client().setCredentials({"client-1", "secret-1"});
    const auto rejected = client().authenticateUsingAPIToken();
    ASSERT_FALSE(rejected);
    EXPECT_EQ(rejected.error().httpCode, 401);
    // Qt's HTTP layer hands on only the first read buffer of a 401's body.
    const std::string notShown = "<body not shown: status 401, JSON that cannot be read, ";
    ASSERT_TRUE(rejected.error().body.starts_with(notShown)) << rejected.error().body;
    EXPECT_LE(std::stoul(rejected.error().body.substr(notShown.size())),
              std::size_t(net::LimitedReplyBody::readBufferBytes));

    // The secret of the cut-off creation reply must appear in no log line.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.text.find("SECRET-1"), std::string::npos) << line.text;
    }
    // No error log line may echo the nested body.
    for (const std::string& line : log.at(spdlog::level::err)) {
        EXPECT_EQ(line.find("[[[["), std::string::npos) << line.substr(0, 80);
    }
    const std::vector<std::string> paths = recordedPaths();
    // One creation for each of the four creation rules: none was retried.
    EXPECT_EQ(std::count(paths.begin(), paths.end(), creationPath), 4);
}

// A reply without end and one of 50 MB end the login with the error naming the call and the
// limit, each at once.
TEST_F(IdentityServiceProcess, RepliesBeyondTheSizeLimitEndTheCall) {
    // The first login is answered endlessly, the second with 50 MiB of repeated body; each call
    // must throw ReplyTooLarge.
    const std::string login = "/identity/resources/auth/v1/api-token";
    ASSERT_NE(start({"--script", writeScript(R"({")" + login + R"(": [
                         {"status": 200, "body": "x", "endless": true, "calls": 1},
                         {"status": 403, "body": "y", "repeatBytes": 52428800, "calls": 1}]})")}),
              0);
    client().setCredentials({"client-1", "secret-1"});
    for (int call = 0; call < 2; ++call) {
        try {
            (void)client().authenticateUsingAPIToken();
            ADD_FAILURE() << "no exception";
        } catch (const webNew::ReplyTooLarge& e) {
            EXPECT_EQ(std::string(e.what()), "The reply to " +
                                                 frontegg::resourceUrl("auth/v1/api-token") +
                                                 " is larger than the limit of 4 MiB; it was not "
                                                 "read.");
        }
    }
    const std::vector<std::string> paths = recordedPaths();
    // Each failed login reached the service once: neither was retried.
    EXPECT_EQ(std::count(paths.begin(), paths.end(), login), 2);
}

// Round one: the refresh gets 401 with HTML, the client logs in and refreshes again, this time
// delayed 1 ms and then answered. Round two: 410, login, refresh. That gives the seven paths
// below.
TEST_F(IdentityServiceProcess, HtmlRejectionOfATenantRefreshLogsInAgain) {
    const std::string refreshPath = "/identity/resources/auth/v1/api-token/token/refresh";
    ASSERT_NE(start({"--accept-client-id", "client-1", "--accept-secret", "secret-1", "--script",
                     writeScript(R"({")" + refreshPath +
                                 R"(": [{"status": 401, "body": "<html>gone</html>", "calls": 1},)"
                                 R"(    {"delayMs": 1, "calls": 1},)"
                                 R"(    {"status": 410, "body": "", "calls": 1}]})")}),
              0);
    client().setCredentials({"client-1", "secret-1"});
    ASSERT_TRUE(client().authenticateUsingAPIToken());
    for (int round = 0; round < 2; ++round) {
        const auto refreshed = client().refreshAccessToken();
        EXPECT_TRUE(refreshed) << refreshed.error().body;
    }
    const std::string login = "/identity/resources/auth/v1/api-token";
    EXPECT_EQ(recordedPaths(), (std::vector<std::string>{login, refreshPath, login, refreshPath,
                                                         refreshPath, login, refreshPath}));
}

// Metadata updates answered with 204 and then 200, both with empty bodies, count as success.
TEST_F(IdentityServiceProcess, MetadataUpdateAnsweredWithoutBodySucceeds) {
    const std::string metadataPath = "/identity/resources/users/v1";
    ASSERT_NE(start({"--accept-client-id", "client-1", "--accept-secret", "secret-1", "--script",
                     writeScript(R"({")" + metadataPath +
                                 R"(": [{"status": 204, "body": "", "calls": 1},)"
                                 R"(    {"status": 200, "body": ""}]})")}),
              0);
    client().setCredentials({"client-1", "secret-1"});
    ASSERT_TRUE(client().authenticateUsingAPIToken());
    for (int round = 0; round < 2; ++round) {
        const auto updated = client().updateUserMetadata(frontegg::TenantId("tenant-1"),
                                                         frontegg::UserId("user-1"), "{}");
        EXPECT_TRUE(updated) << updated.error().httpCode;
    }
}

// The client-id login can be told to hand out a user token, and the client reports that type.
TEST_F(IdentityServiceProcess, ClientIdLoginCanHandOutAnotherTokenType) {
    ASSERT_NE(start({"--accept-client-id", "client-1", "--accept-secret", "secret-1",
                     "--login-token-type", "userToken"}),
              0);
    client().setCredentials({"client-1", "secret-1"});
    const auto type = client().authenticateUsingAPIToken();
    ASSERT_TRUE(type) << type.error().body;
    EXPECT_EQ(*type, FronteggAccessTokenType::userToken);
}

// Each case must end the process with code 2 and an error prefixed with the program name: a port
// beyond 65535, a certificate without key, and files that do not exist.
TEST_F(IdentityServiceProcess, WrongCommandLineOrFilesExitWithTwo) {
    const std::vector<QStringList> cases = {
        {"--port", "99999"},
        {"--certificate", QString::fromStdString(files.server.certificate)},
        {"--certificate", dir.filePath("missing.pem"), "--key", dir.filePath("missing.pem")},
    };
    for (const QStringList& arguments : cases) {
        process.start(QStringLiteral(IDENTITY_SERVICE_EXECUTABLE), arguments);
        ASSERT_TRUE(process.waitForFinished(waitMs));
        EXPECT_EQ(process.exitCode(), 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(process.readAllStandardError().startsWith("identity-service: "));
    }
}

// With 250 users in the tenant both the count and the full fetch read every page.
TEST_F(IdentityServiceProcess, EveryPageOfALargeTenantIsRead) {
    ASSERT_NE(start({"--accept-client-id", "client-1", "--accept-secret", "secret-1",
                     "--tenant-users", "250"}),
              0);
    client().setCredentials({"client-1", "secret-1"});
    ASSERT_TRUE(client().authenticateUsingAPIToken());

    const auto amount = client().getUsersAmount();
    ASSERT_TRUE(amount) << amount.error().body;
    EXPECT_EQ(amount->users, 250u);
    const auto users = client().fetchCurrentTenantUsers();
    ASSERT_TRUE(users) << users.error().body;
    ASSERT_EQ(users->size(), 250u);
    // The last user read is the 250th, so no page was left out.
    EXPECT_EQ(users->back().id, "user-250");
    const std::vector<std::string> paths = recordedPaths();
    // Six page requests in all, across the count and the fetch.
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/identity/resources/users/v2"), 6);
}

// However the service stalls the login (late, trickling), the call that holds the GUI thread
// ends within the call time limit, with the time-out error.
TEST_F(IdentityServiceProcess, StalledLoginEndsWithinTheCallTimeLimit) {
    const std::string login = "/identity/resources/auth/v1/api-token";
    ASSERT_NE(start({"--accept-client-id", "client-1", "--accept-secret", "secret-1", "--script",
                     writeScript(R"({")" + login + R"(": [
                         {"delayMs": 5000, "calls": 1},
                         {"trickleMs": 100, "calls": 1}]})")}),
              0);
    const webtest::ScopedCallTimeLimit limit(std::chrono::milliseconds(1500));
    client().setCredentials({"client-1", "secret-1"});
    for (const char* stall : {"delayed past the limit", "trickling"}) {
        SCOPED_TRACE(stall);
        webtest::expectTimeOutWithin([&] { return client().authenticateUsingAPIToken(); },
                                     std::chrono::seconds(3));
    }
    const std::vector<std::string> paths = recordedPaths();
    // Each stalled login reached the service once.
    EXPECT_EQ(std::count(paths.begin(), paths.end(), login), 2);
    EXPECT_TRUE(client().authenticateUsingAPIToken()); // answered as usual again
}

// A directory that ignores the page offset but varies its pages: each user is counted once and
// the walk ends at the second page.
TEST_F(IdentityServiceProcess, DirectoryThatIgnoresTheOffsetIsReadOnce) {
    // Without --directory-ignores-offset the paging would differ; with it every page request gets
    // the same start of the list.
    ASSERT_NE(start({"--accept-client-id", "client-1", "--accept-secret", "secret-1",
                     "--tenant-users", "100", "--directory-ignores-offset"}),
              0);
    client().setCredentials({"client-1", "secret-1"});
    ASSERT_TRUE(client().authenticateUsingAPIToken());
    const auto amount = client().getUsersAmount();
    ASSERT_TRUE(amount) << amount.error().body;
    EXPECT_EQ(amount->users, 100u);
    const std::vector<std::string> paths = recordedPaths();
    // Two page requests: the walk stops once the second page adds nobody new.
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/identity/resources/users/v2"), 2);
}

// A 429 naming a reset far ahead and a 503 with Retry-After 1e300 both lead to a wait of 60 s, and
// the third request is answered as usual.
TEST_F(IdentityServiceProcess, ServerSetWaitsAreAtMostAMinute) {
    const std::string users = "/identity/resources/users/v2";
    ASSERT_NE(start({"--accept-client-id", "client-1", "--accept-secret", "secret-1",
                     "--tenant-users", "1", "--script", writeScript(R"({")" + users + R"(": [
                         {"status": 429, "calls": 1,
                          "headers": {"x-rate-limit-reset": "2100-01-01T00:00:00Z"}},
                         {"status": 503, "calls": 1, "headers": {"Retry-After": "1e300"}}]})")}),
              0);
    client().setCredentials({"client-1", "secret-1"});
    ASSERT_TRUE(client().authenticateUsingAPIToken());
    const auto token = client().lastObtainedAccessToken();
    ASSERT_TRUE(token);

    // An executor of its own, whose waits are recorded instead of slept.
    std::vector<std::chrono::milliseconds> waits;
    // The callback receives each wait the executor would make, so the two minutes are recorded,
    // not spent.
    webNew::RequestExecutor executor(
        [&](std::chrono::milliseconds wait) { waits.push_back(wait); });
    webNew::Request request = frontegg::prepareRequest(frontegg::resourceUrl("users/v2"), *token);
    // The two scripted failures are retried and the third request gets the usual 200.
    EXPECT_EQ(executor.performRequest(request, net::RequestMethod::Get, "").httpCode(), 200);
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{std::chrono::seconds(60),
                                                             std::chrono::seconds(60)}));
}

// A token poll the service never answers ends at the five-minute deadline with the OAuth time-out
// error.
TEST_F(IdentityServiceProcess, TokenPollThatIsNeverAnsweredEndsAtTheDeadline) {
    ASSERT_NE(start({"--script", writeScript(R"({"/token/ticket-1": {"hang": true}})")}), 0);
    // A bare OAuth client whose sign-in address request is recorded as /auth/frontegg and which
    // never refreshes.
    class SignInClient : public OAuthClient {
    public:
        using OAuthClient::OAuthClient;

    protected:
        std::string authorizeEndpoint() const override { return "/frontegg?demo=true"; }
        std::string refreshTokenEndpoint() const override { return {}; }
        bool isTokenRefreshable() const override { return false; }
    };
    // Uses the client on its own, with a fresh token store and a dummy background operation.
    SignInClient oauth(std::make_shared<PersistentToken>(), dummyBackgroundOperation());
    // Half a second of the five minutes is left when the poll starts.
    std::chrono::steady_clock::duration skipped{};
    // The first clock read is the real time; every later read is 299500 ms ahead, so 500 ms of the
    // 300000 ms remain when the poll starts.
    oauth.setLongPollClock({[&] {
                                const auto read = std::chrono::steady_clock::now() + skipped;
                                skipped = std::chrono::milliseconds(299500);
                                return read;
                            },
                            [](std::chrono::milliseconds) {}});
    try {
        oauth.fetchToken();
        FAIL() << "no exception";
    } catch (const ErrorWithCodeBase<api::ErrorCode>& e) {
        EXPECT_EQ(e.errorCode(), api::ErrorCode::oauth_timeout_error);
        EXPECT_STREQ(e.what(), "The request was not processed within 5min.");
    }
    // Only the sign-in address and the one hanging poll were recorded.
    EXPECT_EQ(recordedPaths(), (std::vector<std::string>{"/auth/frontegg", "/token/ticket-1"}));
}

} // namespace
} // namespace idsvc
