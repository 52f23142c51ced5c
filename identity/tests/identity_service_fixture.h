#pragma once
// A stand-in identity service for the client tests: a TLS server on loopback whose certificate
// the program folder trusts, reached through the host override, with the network thread
// running and the client signed out.

#include "identity/frontegg_client.h"
#include "identity/frontegg_environment.h"
#include "identity/frontegg_environment_testing.h"
#include "identity/frontegg_service_address.h"
#include "identity/tests/identity_test_support.h"
#include "webclient/network_thread.h"
#include "webclient/request_executor.h"
#include "webclient/tests/collecting_log.h"
#include "webclient/tests/program_folder.h"
#include "webclient/tests/scripted_http_server.h"
#include "webclient/tests/test_certificates.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QSslSocket>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace idtest {

inline constexpr const char* RESOURCES = "/identity/resources/";

inline std::string resource(const std::string& path) {
    return RESOURCES + path;
}

class IdentityService : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // OpenSSL's exit-time clean-up must come after the threads that used it have ended,
        // or their OpenSSL state is reported as leaked (or freed twice): initialise OpenSSL
        // before the network thread starts, and let the threads stopped at exit run their
        // thread-local destructors, which QThread::wait() does not wait for.
        [[maybe_unused]] static const bool ordered = [] {
            QSslSocket::supportsSsl();
            std::atexit([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
            return true;
        }();
        utils::NetworkAccessManagerThread::init();
        identity = makeLoopbackIdentity();
    }
    static void TearDownTestSuite() { identity.reset(); }

    void SetUp() override {
        if (!QSslSocket::supportsSsl()) {
            GTEST_SKIP() << "no TLS support";
        }
        programFolder.write("cacert.pem", identity->certificatePem.toStdString());
        server = std::make_unique<webtest::ScriptedHttpServer>(identity);
        const std::string origin = server->url("");
        host.emplace(frontegg::SERVICE_HOST_VARIABLE, origin.substr(origin.find("//") + 2));
        useEnvironment(frontegg::developmentEnvironment());
        client().clearTokens();
        client().setCredentials({});
    }
    void TearDown() override {
        if (server) {
            client().clearTokens();
            client().setCredentials({});
            // Cached TLS connections would outlive the test (and the process's leak check).
            QNetworkAccessManager& qnam =
                webNew::RequestExecutor::getInstance().networkAccessManager().manager();
            QMetaObject::invokeMethod(
                &qnam, [&qnam] { qnam.clearConnectionCache(); }, Qt::BlockingQueuedConnection);
            server.reset();
            host.reset();
        }
    }

    static frontegg::FronteggClient& client() { return frontegg::FronteggClient::getInstance(); }

    static void useEnvironment(const frontegg::EnvironmentPtr& environment) {
        frontegg::resetCurrentEnvironmentForTesting();
        frontegg::setCurrentEnvironment(environment);
    }

    void script(const std::string& path, std::vector<webtest::Step> steps) {
        server->script(resource(path), std::move(steps));
    }
    std::vector<webtest::ReceivedRequest> requests() const { return server->requests(); }
    std::size_t count(const std::string& path) const {
        return server->requestCount(resource(path));
    }
    std::vector<webtest::ReceivedRequest> requestsTo(const std::string& path) const {
        std::vector<webtest::ReceivedRequest> found;
        for (webtest::ReceivedRequest& request : server->requests()) {
            if (request.target.substr(0, request.target.find('?')) == resource(path)) {
                found.push_back(std::move(request));
            }
        }
        return found;
    }

    // Signs in with a tenant API token through the client-id login.
    void signInAsTenant(const std::string& tenantId = "tenant-1") {
        script("auth/v1/api-token",
               {webtest::Step::answer(200, tokenReply(tenantToken(tenantId)))});
        client().setCredentials({"client-id", "client-secret"});
        const auto type = client().authenticateUsingAPIToken();
        if (!type || *type != FronteggAccessTokenType::tenantApiToken) {
            throw std::runtime_error("tenant sign-in failed");
        }
    }

    static inline std::optional<TestTlsIdentity> identity;
    webtest::ProgramFolder programFolder;
    std::unique_ptr<webtest::ScriptedHttpServer> server;
    std::optional<ScopedEnv> host;
    webtest::CollectingLog log{true};
};

} // namespace idtest
