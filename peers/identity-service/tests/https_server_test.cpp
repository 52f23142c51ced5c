/*
 * Runs the identity service behind a real HTTPS server inside the test process and talks to it
 * through a Poco client that verifies the server's certificate. The suite builds one loopback
 * certificate chain, and each test writes it to files in its own temporary directory. Each test
 * then calls start() with a failure script, which builds the exchange over the shared service,
 * script and request record and starts the server on port 0; server->port() then gives the port
 * actually bound. Every request lands in a JSON-lines record file that recorded() reads back.
 */
#include "peers/identity-service/https_server.h"
#include "peers/identity-service/tests/tls_files.h"

#include <Poco/Exception.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/NetSSL.h>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

namespace idsvc {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Holds what get() read from one response, so a test can still compare it after the session is
// gone.
struct ClientReply {
    int status = 0;
    std::string body;
    std::string contentType;
};

class InProcessServer : public testing::Test {
protected:
    // SSL is initialized before the chain is made, and the chain is built once and shared by every
    // test in the suite.
    static void SetUpTestSuite() {
        Poco::Net::initializeSSL();
        chain = makeLoopbackChain();
    }
    static void TearDownTestSuite() {
        chain.reset();
        Poco::Net::uninitializeSSL();
    }

    // Builds script, then exchange, then server, each on the one before. A script that does not
    // parse makes value() throw out of the test. A test that calls this twice resets server first,
    // so no server runs while its exchange is replaced.
    void start(const std::string& scriptJson) {
        script.emplace(parseFailureScript(scriptJson).value());
        exchange.emplace(service, *script, &record);
        server.emplace(0, files.server, *exchange);
    }

    // A GET through a client that trusts only the test authority and checks the host name.
    ClientReply get(const std::string& target, std::chrono::milliseconds timeout = 5s) {
        // With VERIFY_STRICT and the test authority as the trusted issuer, the handshake fails
        // unless the server's certificate chains to that authority and fits 127.0.0.1.
        const Poco::Net::Context::Ptr context(
            new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, files.authority,
                                   Poco::Net::Context::VERIFY_STRICT));
        Poco::Net::HTTPSClientSession session("127.0.0.1", server->port(), context);
        // Timespan counts microseconds, so the 5 s default becomes 5,000,000. A reply slower than
        // this throws Poco::TimeoutException, which the hanging and trickling tests rely on.
        session.setTimeout(Poco::Timespan(std::chrono::microseconds(timeout).count()));
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, target,
                                       Poco::Net::HTTPMessage::HTTP_1_1);
        session.sendRequest(request);
        Poco::Net::HTTPResponse response;
        std::istream& in = session.receiveResponse(response);
        // The body is read to the end of the stream, so this returns only after the server has
        // sent every byte.
        return {static_cast<int>(response.getStatus()),
                std::string(std::istreambuf_iterator<char>(in), {}), response.getContentType()};
    }

    // Parses each line of the record file as one JSON object, in the order written. A missing file
    // gives an empty list, and a malformed line throws.
    std::vector<nlohmann::json> recorded() const {
        std::ifstream in(recordFile);
        std::vector<nlohmann::json> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(nlohmann::json::parse(line));
        }
        return lines;
    }

    // Static so the chain outlives each fixture. It must be set before any fixture is built,
    // because the files initializer below dereferences it.
    static inline std::optional<TestCertificateChain> chain;
    QTemporaryDir dir;
    test::TlsFolder files = test::writeTlsFiles(*chain, dir.path());
    std::string recordFile = dir.filePath("record.jsonl").toStdString();
    RequestRecord record{recordFile};
    IdentityService service{ServiceSettings{}};
    std::optional<FailureScript> script;
    std::optional<Exchange> exchange;
    std::optional<HttpsServer> server; // last: stops before what it serves goes
};

// A fresh service hands out ticket-1 first. Both the answered path and the unknown path are
// recorded, with the query kept apart from the path.
TEST_F(InProcessServer, AnswersOverVerifiedTlsAndRecordsTheRequest) {
    start("{}");
    ASSERT_NE(server->port(), 0);
    const ClientReply reply = get("/auth/frontegg?demo=true");
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(nlohmann::json::parse(reply.body).at("guid"), "ticket-1");
    EXPECT_EQ(get("/nowhere").status, 404);
    const auto lines = recorded();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].at("method"), "GET");
    EXPECT_EQ(lines[0].at("path"), "/auth/frontegg");
    EXPECT_EQ(lines[0].at("query"), "demo=true");
    EXPECT_EQ(lines[1].at("path"), "/nowhere");
}

// The sign-in address handed out, opened as a browser would, shows a page that says what happens.
TEST_F(InProcessServer, SignInAddressOpensAPage) {
    start("{}");
    const ClientReply opened = get("/auth/frontegg?demo=false");
    const std::string url = nlohmann::json::parse(opened.body).at("url");
    const std::string origin = "https://127.0.0.1:" + std::to_string(server->port());
    ASSERT_TRUE(url.starts_with(origin + "/")) << url;
    // Only the path and query of the handed-out address are sent, through the same verifying
    // client.
    const ClientReply page = get(url.substr(origin.size()));
    EXPECT_EQ(page.status, 200) << page.body;
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    EXPECT_NE(page.body.find("signs in by itself"), std::string::npos) << page.body;
    EXPECT_EQ(opened.contentType, "application/json");
}

TEST_F(InProcessServer, ScriptedStatusAndDelayComeFirst) {
    // Each entry serves its number of calls, in order: the first call gets 503 with busy, and the
    // second gets the normal answer after 300 ms.
    start(R"({"/auth/frontegg": [{"status": 503, "body": "busy", "calls": 1},
                                 {"delayMs": 300, "calls": 1}]})");
    const ClientReply failed = get("/auth/frontegg?demo=true");
    EXPECT_EQ(failed.status, 503);
    EXPECT_EQ(failed.body, "busy");

    const auto before = Clock::now();
    EXPECT_EQ(get("/auth/frontegg?demo=true").status, 200); // the usual answer, late
    EXPECT_GE(Clock::now() - before, 300ms);
    EXPECT_EQ(recorded().size(), 2u);
}

TEST_F(InProcessServer, TrickledAnswerComesAByteAtATime) {
    // With trickleMs each byte waits that long after the one before, so an n-byte body takes at
    // least (n - 1) gaps. For example, the 4-byte gone at 100 ms needs 300 ms.
    start(R"({"/auth/frontegg": {"trickleMs": 10}, "/nowhere": {"status": 410, "body": "gone",
                                                                "trickleMs": 100}})");
    const auto before = Clock::now();
    const ClientReply reply = get("/auth/frontegg?demo=true");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(nlohmann::json::parse(reply.body).at("guid"), "ticket-1");
    EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(10 * (reply.body.size() - 1)));

    const auto scripted = Clock::now();
    EXPECT_EQ(get("/nowhere").body, "gone");
    EXPECT_GE(Clock::now() - scripted, 300ms);

    // Stopping ends a trickle too: before its next byte was due.
    server.reset();
    // With a 120 s gap per byte, the client gives up after 300 ms, and the reset below has to
    // return long before the next byte would be due.
    start(R"({"/auth/frontegg": {"trickleMs": 120000}})");
    EXPECT_THROW(get("/auth/frontegg?demo=true", 300ms), Poco::TimeoutException);
    const auto stopping = Clock::now();
    server.reset();
    EXPECT_LT(Clock::now() - stopping, 120s);
}

TEST_F(InProcessServer, HangingRequestGetsNoAnswerAndStoppingReleasesIt) {
    // A hanging request blocks only itself. Another request still gets an answer, a 404 here
    // because ticket-2 was never handed out.
    start(R"({"/token/ticket-1": {"hang": true}})");
    EXPECT_THROW(get("/token/ticket-1", 300ms), Poco::TimeoutException);
    EXPECT_EQ(get("/token/ticket-2").status, 404); // others are still served

    const auto before = Clock::now();
    server.reset();
    EXPECT_LT(Clock::now() - before, 3s);
}

} // namespace
} // namespace idsvc
