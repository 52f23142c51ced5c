#include "system/startup_paths.h"
#include "webclient/error_policies.h"
#include "webclient/network_access_manager.h"
#include "webclient/request.h"
#include "webclient/signal_awaiter.h"
#include "webclient/tests/log_capture.h"
#include "webclient/tests/loopback_http_server.h"
#include "webclient/tests/manager_on_thread.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// The request's authorities decide the handshake: peer verification is on and nothing but
// the configured certificates is trusted.
class TlsRequestTest : public testing::Test {
protected:
    TlsRequestTest() : savedProgramPath(path::programPath), server(identity) {
        path::programPath = programFolder.path().toStdWString() + L"/";
        server.setReply("/secure", CannedReply::ok("secret"));
    }
    ~TlsRequestTest() override { path::programPath = savedProgramPath; }

    net::NetworkReplyPtr fetch(const webNew::Request& request) {
        const net::RequestData data{
            request.request(), net::RequestMethod::Get, std::string_view(), {}};
        EnhancedSignalAwaiter awaiter;
        net::NetworkReplyPtr reply = network.manager().makeRequest(data, awaiter);
        awaiter.await();
        return reply;
    }
    webNew::Request request() {
        return webNew::Request(server.url("/secure"), webNew::ReqFormat::Json,
                               webNew::ErrorHandler::INST);
    }

    QTemporaryDir programFolder;
    std::wstring savedProgramPath;
    TestTlsIdentity identity = makeLoopbackIdentity();
    LoopbackHttpServer server;
    ManagerOnThread network;
    LogCapture quiet;
};

TEST_F(TlsRequestTest, WithoutCertificateFilesTheServerIsNotTrusted) {
    const net::NetworkReplyPtr reply = fetch(request());
    EXPECT_EQ(reply->error(), QNetworkReply::SslHandshakeFailedError);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(TlsRequestTest, ServerIsTrustedThroughAProgramFolderFile) {
    std::ofstream(programFolder.filePath("custom-cacert.pem").toStdString())
        << identity.certificatePem.toStdString();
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
