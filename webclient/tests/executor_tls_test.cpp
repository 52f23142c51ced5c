/*
 * Tests whether the request executor accepts a self-signed loopback certificate, and under which
 * request settings. Each test starts a ScriptedHttpServer with the suite's shared identity and
 * sends several Requests to it. outcome() reduces each request to one number: 200 on success, or
 * the EHttp status. A refused handshake therefore shows up as
 * QNetworkReply::SslHandshakeFailedError. The first test also counts the policy lines the executor
 * writes to the default logger.
 */
#include "collecting_log.h"
#include "common/wexception.h"
#include "fake_reply.h"
#include "scripted_http_server.h"
#include "webclient/error_policies.h"
#include "webclient/request_executor.h"

#include <QSslError>
#include <QSslSocket>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

using net::RequestMethod;
using webNew::ReqFormat;
using webNew::Request;
using webtest::ScriptedHttpServer;
using webtest::Step;

// A TLS server with a self-signed certificate for 127.0.0.1 and localhost.
class ExecutorTls : public webtest::ReplyTest {
protected:
    // One identity serves every test of the suite, so each server presents the same certificate,
    // whose PEM the trusted requests hand over with setCert.
    static void SetUpTestSuite() { identity = makeLoopbackIdentity(); }
    static void TearDownTestSuite() { identity.reset(); }

    void SetUp() override {
        if (!QSslSocket::supportsSsl()) {
            GTEST_SKIP() << "no TLS support";
        }
    }
    // The status of the EHttp raised, or 200 when the request succeeds.
    int outcome(Request& request) {
        // A cached connection would keep the TLS configuration of an earlier request.
        executor.networkAccessManager().manager().clearConnectionCache();
        try {
            // The body is empty, and a refused handshake is raised as an EHttp whose status is the
            // network error code rather than an HTTP status.
            return executor.performRequest(request, RequestMethod::Get, "").httpCode();
        } catch (const EHttp& e) {
            return e.status();
        }
    }

    static inline std::optional<TestTlsIdentity> identity;
    webNew::RequestExecutor executor{[](std::chrono::milliseconds) {}};
};

// This is compared with outcome(), which returns the EHttp status unchanged, so a failed handshake
// appears as this Qt network error code.
constexpr int handshakeFailed = QNetworkReply::SslHandshakeFailedError;

TEST_F(ExecutorTls, SelfSignedCertificateNeedsItsSwitch) {
    ScriptedHttpServer server(identity);
    server.script("/", {Step::answer(200, "secure")});

    Request strict(server.url("/"), ReqFormat::Json, webNew::ErrorHandler::INST);
    EXPECT_EQ(outcome(strict), handshakeFailed);

    Request localIssuerOnly(server.url("/"), ReqFormat::Json, webNew::ErrorHandler::INST);
    // Ignoring only the missing-local-issuer error is not enough, because the certificate raises
    // QSslError::SelfSignedCertificate instead.
    localIssuerOnly.setIgnoreUnableToGetLocalIssuerCertificate(true);
    EXPECT_EQ(outcome(localIssuerOnly), handshakeFailed);

    Request selfSigned(server.url("/"), ReqFormat::Json, webNew::ErrorHandler::INST);
    selfSigned.setIgnoreSelfSignedSslErrors(true);
    EXPECT_EQ(outcome(selfSigned), 200);

    // strict and localIssuerOnly each log one rejected SelfSignedCertificate line, and selfSigned
    // logs the all-ignored line, which gives the counts 2 and 1 below.
    const auto info = defaultLog.at(spdlog::level::info);
    const std::string rejected =
        "SSL error occurred. Code: " + std::to_string(int(QSslError::SelfSignedCertificate)) +
        ". Message: ";
    int rejections = 0;
    int acceptances = 0;
    for (const std::string& line : info) {
        if (line.starts_with(rejected) && line.ends_with("Error ignored: false")) {
            ++rejections;
        }
        if (line == "All SSL errors were ignored.") {
            ++acceptances;
        }
    }
    EXPECT_EQ(rejections, 2);
    EXPECT_EQ(acceptances, 1);
    // Each rejection is decided at once: no retry.
    EXPECT_EQ(server.requestCount("/"), 1u);
}

TEST_F(ExecutorTls, TrustedCertificateNeedsNoSwitch) {
    ScriptedHttpServer server(identity);
    server.script("/", {Step::answer(200, "secure")});
    Request trusted(server.url("/"), ReqFormat::Json, webNew::ErrorHandler::INST);
    // Supplying the server's own certificate makes it trusted, so no ignore setting is needed.
    trusted.setCert(identity->certificatePem.toStdString());
    EXPECT_EQ(outcome(trusted), 200);
}

TEST_F(ExecutorTls, HostNameMismatchAloneOrWithOtherErrors) {
    // The certificate names 127.0.0.1 and localhost, not 127.0.0.2.
    ScriptedHttpServer server(identity, "127.0.0.2");
    server.script("/", {Step::answer(200, "secure")});

    Request trustedStrict(server.url("/"), ReqFormat::Json, webNew::ErrorHandler::INST);
    trustedStrict.setCert(identity->certificatePem.toStdString());
    // The certificate is trusted here, so only the host-name mismatch remains, and that error
    // alone still fails the handshake.
    EXPECT_EQ(outcome(trustedStrict), handshakeFailed);

    Request trustedMismatch(server.url("/"), ReqFormat::Json, webNew::ErrorHandler::INST);
    trustedMismatch.setCert(identity->certificatePem.toStdString());
    trustedMismatch.setIgnoreHostnameMismatchSslError(true);
    EXPECT_EQ(outcome(trustedMismatch), 200);

    // Untrusted and mismatched: one error may pass, the other may not.
    Request untrustedMismatch(server.url("/"), ReqFormat::Json, webNew::ErrorHandler::INST);
    untrustedMismatch.setIgnoreHostnameMismatchSslError(true);
    EXPECT_EQ(outcome(untrustedMismatch), handshakeFailed);

    // The self-signed switch covers both.
    Request untrustedSelfSigned(server.url("/"), ReqFormat::Json, webNew::ErrorHandler::INST);
    untrustedSelfSigned.setIgnoreSelfSignedSslErrors(true);
    EXPECT_EQ(outcome(untrustedSelfSigned), 200);
}

} // namespace
