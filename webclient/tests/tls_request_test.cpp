/*
 * Fetches /secure over HTTPS from a scripted loopback server with a self-signed identity, to show
 * where trust comes from. Without certificates the handshake fails; a custom-cacert.pem in the
 * program folder, or certificate text set on the request, makes the fetch succeed.
 */
#include "webclient/error_policies.h"
#include "webclient/network_access_manager.h"
#include "webclient/request.h"
#include "webclient/tests/collecting_log.h"
#include "webclient/tests/manager_on_thread.h"
#include "webclient/tests/program_folder.h"
#include "webclient/tests/scripted_http_server.h"

#include <gtest/gtest.h>

namespace {

// The request's authorities decide the handshake: peer verification is on and nothing but
// the configured certificates is trusted.
class TlsRequestTest : public testing::Test {
protected:
    // Each test gets its own server, scripted to answer /secure with 200 and "secret".
    TlsRequestTest() { server.script("/secure", {webtest::Step::answer(200, "secret")}); }

    // Sends the request's QNetworkRequest as a GET with an empty body.
    net::NetworkReplyPtr fetch(const webNew::Request& request) {
        return network.fetch({request.request(), net::RequestMethod::Get, std::string_view(), {}});
    }
    webNew::Request request() {
        return webNew::Request(server.url("/secure"), webNew::ReqFormat::Json,
                               webNew::ErrorHandler::INST);
    }

    webtest::ProgramFolder programFolder;
    // Declared before server, which is built from it; members start in declaration order.
    TestTlsIdentity identity = makeLoopbackIdentity();
    webtest::ScriptedHttpServer server{identity};
    ManagerOnThread network;
    webtest::CollectingLog quiet{true};
};

TEST_F(TlsRequestTest, WithoutCertificateFilesTheServerIsNotTrusted) {
    const net::NetworkReplyPtr reply = fetch(request());
    EXPECT_EQ(reply->error(), QNetworkReply::SslHandshakeFailedError);
    // No request reached the server, so the failed handshake stopped the call before any HTTP was
    // sent.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(TlsRequestTest, ServerIsTrustedThroughAProgramFolderFile) {
    // The file is written before the fetch, where the request's trusted certificates are read
    // from.
    programFolder.write("custom-cacert.pem", identity.certificatePem.toStdString());
    const net::NetworkReplyPtr reply = fetch(request());
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(net::extractText(*reply), "secret");
}

TEST_F(TlsRequestTest, CertificateFromTextIsTrusted) {
    webNew::Request withCert = request();
    withCert.setCert(identity.certificatePem.toStdString());
    const net::NetworkReplyPtr reply = fetch(withCert);
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(net::getCode(*reply), 200);
}

} // namespace
