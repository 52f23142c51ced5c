#pragma once
// What the sign-in tests share: one TLS server on loopback that stands in for both the OAuth
// service and the identity service (trusted through a "cacert.pem" in a program folder made
// for the test, so peer verification stays on), the process's network thread, the service
// addresses pointed at the server, the default logger collected, and the browser intercepted.

#include "identity/tests/scoped_env.h"
#include "webclient/network_thread.h"
#include "webclient/request_executor.h"
#include "webclient/tests/collecting_log.h"
#include "webclient/tests/fake_reply.h"
#include "webclient/tests/program_folder.h"
#include "webclient/tests/scripted_http_server.h"

#include <QDesktopServices>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslSocket>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <optional>
#include <string>
#include <vector>

namespace signintest {

using idtest::ScopedEnv;

// Takes the https addresses that would open the browser.
class BrowserCatcher : public QObject {
    Q_OBJECT

public:
    BrowserCatcher() { QDesktopServices::setUrlHandler("https", this, "open"); }
    ~BrowserCatcher() override { QDesktopServices::unsetUrlHandler("https"); }

    // No browser at all: the tests run no GUI application, so the desktop services have
    // nothing to open an address with and report failure.
    void unplug() { QDesktopServices::unsetUrlHandler("https"); }

    std::vector<std::string> opened;
    // Runs as the browser would open, to look at the sign-in state at that moment.
    std::function<void()> onOpen;

public slots:
    void open(const QUrl& url) {
        opened.push_back(url.toString().toStdString());
        if (onOpen) {
            onOpen();
        }
    }
};

class SignInServerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // OpenSSL's clean-up at exit must come after the network thread has stopped (exit
        // handlers run last first), or that thread's OpenSSL state is never freed.
        OPENSSL_init_ssl(0, nullptr);
        identity_ = makeLoopbackIdentity();
        utils::NetworkAccessManagerThread::init();
    }
    static void TearDownTestSuite() { identity_.reset(); }

    SignInServerTest() {
        programFolder_.write("cacert.pem", identity_->certificatePem.toStdString());
    }
    ~SignInServerTest() override {
        webtest::deletePendingReplies();
        // Cached connections to this test's server would otherwise live until the process
        // ends, past the point where their thread can still delete them.
        QNetworkAccessManager& manager =
            webNew::RequestExecutor::getInstance().networkAccessManager().manager();
        QMetaObject::invokeMethod(
            &manager, [&manager] { manager.clearConnectionCache(); }, Qt::BlockingQueuedConnection);
    }

    void SetUp() override {
        if (!QSslSocket::supportsSsl()) {
            GTEST_SKIP() << "no TLS support";
        }
    }

    // "127.0.0.1:<port>" of the server.
    std::string serverHost() const {
        const std::string url = server.url("");
        return url.substr(url.find("://") + 3);
    }

    // The targets (path and query) of the requests received so far, in order.
    std::vector<std::string> targets() const {
        std::vector<std::string> result;
        for (const auto& request : server.requests()) {
            result.push_back(request.target);
        }
        return result;
    }

    bool logged(spdlog::level::level_enum level, const std::string& text) {
        for (const std::string& line : log.at(level)) {
            if (line == text) {
                return true;
            }
        }
        return false;
    }

    bool loggedAnywhere(const std::string& fragment) {
        return loggedAtOrAbove(spdlog::level::trace, fragment);
    }

    bool loggedAtOrAbove(spdlog::level::level_enum level, const std::string& fragment) {
        for (const auto& line : log.lines()) {
            if (line.level >= level && line.text.find(fragment) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

private:
    static inline std::optional<TestTlsIdentity> identity_;
    webtest::ProgramFolder programFolder_;

protected:
    webtest::ScriptedHttpServer server{identity_};
    webtest::CollectingLog log{true};
    BrowserCatcher browser;
};

} // namespace signintest
