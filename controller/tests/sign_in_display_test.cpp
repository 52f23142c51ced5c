// The sign-in address box on a real display, closed by input that goes through the X server
// and the window manager as a person's does, while the sign-in polls the stand-in OAuth service
// or waits for the stand-in identity service to make the API token.

#include "controller/Handler.h"
#include "identity/oauth_service_address.h"
#include "identity/tests/identity_service_fixture.h"
#include "webclient/call_deadline.h"
#include "webclient/tests/scoped_call_time_limit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QMetaObject>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using webtest::Step;

const std::string creation = "/identity/resources/tenants/api-tokens/v2";

// A proxy that always runs: supervision leaves the boxes alone.
class RunningProxy : public ProxyProcess {
public:
    bool isRunning() const override { return true; }
    int exitCode() const override { return 0; }
    std::optional<ProcessEnd> end() const override { return std::nullopt; }
    pid_t pid() const override { return 0; }
};

class RunningProxies : public ProcessControl {
public:
    std::unique_ptr<ProxyProcess> findProcess(std::wstring_view) override {
        return std::make_unique<RunningProxy>();
    }
    std::unique_ptr<ProxyProcess> findOrCreateProcess(std::wstring_view) override {
        return std::make_unique<RunningProxy>();
    }
    ProgramFileState programFile(std::wstring_view) override { return {}; }
    void forgetLooks() override {}
};

// The program's boxes and balloons, shown as it shows them; what they said is kept.
class RecordingPresenter : public HandlerPresenter {
public:
    RecordingPresenter(std::shared_ptr<QSystemTrayIcon> trayIcon, QStringList& said)
        : shown_(qtPresenter(std::move(trayIcon))), said_(said) {}
    std::function<void()> showMessageBox(const QString& text, const QString& title,
                                         std::function<void()> closed) override {
        said_.push_back(text);
        return shown_->showMessageBox(text, title, std::move(closed));
    }
    std::function<void()> showSignInAddress(const QString& text, const QString& title,
                                            const QString& address,
                                            std::function<void()> closed) override {
        return shown_->showSignInAddress(text, title, address, std::move(closed));
    }
    void showBalloon(const QString& text) override {
        said_.push_back(text);
        shown_->showBalloon(text);
    }

private:
    std::unique_ptr<HandlerPresenter> shown_;
    QStringList& said_;
};

// Runs on the GUI thread, which serves events while the sign-in waits.
template <typename Call>
auto onGuiThread(Call call) {
    decltype(call()) result{};
    QMetaObject::invokeMethod(
        qApp, [&] { result = call(); }, Qt::BlockingQueuedConnection);
    return result;
}

QMessageBox* addressBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible() && box->text().contains("ticket=t-1")) {
            return box;
        }
    }
    return nullptr;
}

QAbstractButton* button(QMessageBox& box, const QString& text) {
    for (QAbstractButton* b : box.buttons()) {
        if (b->text() == text) {
            return b;
        }
    }
    return nullptr;
}

// Bounded: a window that never shows fails the test instead of holding it.
bool xdotool(const std::string& arguments, int seconds = 60) {
    return std::system(
               ("timeout " + std::to_string(seconds) + " xdotool " + arguments + " >/dev/null 2>&1")
                   .c_str()) == 0;
}

class SignInOnADisplay : public idtest::IdentityService {
protected:
    void SetUp() override {
        IdentityService::SetUp();
        if (IsSkipped()) {
            return;
        }
        ASSERT_TRUE(dir.isValid());
        const std::string origin = server->url("");
        const std::string host = origin.substr(origin.find("//") + 2);
        oauthHost.emplace(oauth::SERVICE_HOST_VARIABLE, host);
        server->script(
            "/auth/frontegg",
            {Step::answer(200, nlohmann::json{{"url", "https://" + host + "/sign-in?ticket=t-1"},
                                              {"guid", "t-1"}}
                                   .dump())});
    }
    void TearDown() override {
        handler.reset();
        IdentityService::TearDown();
    }

    void build() {
        // The handler chooses the environment itself, development without a configured one.
        frontegg::resetCurrentEnvironmentForTesting();
        HandlerServices services;
        services.processes = std::make_unique<RunningProxies>();
        auto trayIcon = std::make_shared<QSystemTrayIcon>();
        trayWords.clear();
        services.presenter = std::make_unique<RecordingPresenter>(trayIcon, trayWords);
        services.configPath = dir.filePath("settings.ini");
        services.programFolder = dir.path();
        handler.emplace(std::move(trayIcon), std::move(services));
    }
    QString storedClientId() const {
        return QSettings(dir.filePath("settings.ini"), QSettings::IniFormat)
            .value("Credentials/clientId")
            .toString();
    }

    QTemporaryDir dir;
    // The balloons and the boxes other than the address box, in order.
    QStringList trayWords;
    std::optional<idtest::ScopedEnv> oauthHost;
    std::optional<Handler> handler;
};

// Escape, the window manager's close and a click on "Cancel sign-in" each end the sign-in at
// once, with a word of it and nothing stored, while it polls and while the token is being made;
// Enter, the default button, only copies the address.
TEST_F(SignInOnADisplay, AddressBoxClosedByRealInputEndsTheSignInAtOnce) {
    // The time-outs that alone end a sign-in that input cannot reach: the calls' own bound, which
    // ends a token's creation, and the attempt's deadline, which ends the poll. The input ended it
    // when it ended before either could; they are far longer than a loaded machine takes to show
    // the box and send the input.
    constexpr auto timeOut = 90s;
    const webtest::ScopedCallTimeLimit limit(timeOut);
    const auto escape = [] { return xdotool("key Escape"); };
    const auto windowClose = [] { return xdotool("key alt+F4"); };
    struct Case {
        const char* name;
        // Sends the input once the box is visible and active; false when it could not.
        std::function<bool()> close;
        // The user has signed in: the input comes once the service has the request to make the
        // token, which it would answer only long after the test.
        bool duringCreation = false;
    };
    const Case cases[] = {
        {"Escape", escape},
        {"window closed through the window manager", windowClose},
        {"click on Cancel sign-in",
         [] {
             const QPoint centre = onGuiThread([] {
                 QMessageBox* box = addressBox();
                 QAbstractButton* cancel = box ? button(*box, "Cancel sign-in") : nullptr;
                 return cancel ? cancel->mapToGlobal(cancel->rect().center()) : QPoint(-1, -1);
             });
             // The pointer comes from the screen's corner, as a person's comes to the button.
             // One left resting there by a repetition before, the box then shown under it, had
             // its click reach the box only some 15 s later (Xvfb with openbox).
             return centre.x() >= 0 && xdotool("mousemove --sync 0 0") &&
                    xdotool("mousemove --sync " + std::to_string(centre.x()) + " " +
                            std::to_string(centre.y()) + " click 1");
         }},
        {"Escape during the token's creation", escape, true},
        {"window closed during the token's creation", windowClose, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.duringCreation) {
            server->script(
                "/token/t-1",
                {Step::answer(200,
                              nlohmann::json{{"accessToken",
                                              idtest::makeToken({"userToken", "tenant-1", 3600})}}
                                  .dump())});
            server->script(
                creation,
                {Step::answer(201, R"({"clientId":"c-1","secret":"s-1"})").after(2 * timeOut)});
        } else {
            // The user never signs in: the poll goes on until the box ends it.
            server->script("/token/t-1", {Step::answer(504)});
        }
        const std::size_t creationsBefore = server->requestCount(creation);
        build();
        QSignalSpy cancelled(&handler->retriever(),
                             &FronteggTokenCredentialsRetriever::signInCancelled);
        QSignalSpy codeErrors(
            &handler->retriever(),
            qOverload<int, QString>(&FronteggTokenCredentialsRetriever::requestErrorOccured));
        std::atomic<bool> sent = false;
        std::atomic<bool> copiedAndOpen = false;
        std::atomic<Clock::time_point> sentAt{};
        std::atomic<bool> done = false;
        std::string failedStep; // read once the person is done
        const Clock::time_point begin = Clock::now();
        const Clock::time_point timedOut = begin + timeOut;
        std::thread person([&] {
            const auto finished = qScopeGuard([&] { done = true; });
            const std::string title = Handler::applicationTitle.toStdString();
            // The window manager may let a request to activate the box pass unanswered: it is
            // asked again until the box is active.
            bool active = false;
            while (!active && Clock::now() < timedOut) {
                active = xdotool(
                    "search --sync --onlyvisible --name '" + title + "' windowactivate --sync", 10);
            }
            if (!active) {
                failedStep = "the box never became the active window";
                return;
            }
            // Enter by reflex: the default button copies and the box stays open.
            if (!xdotool("key Return")) {
                failedStep = "Enter could not be sent";
                return;
            }
            while (!copiedAndOpen && Clock::now() < timedOut) {
                copiedAndOpen = onGuiThread([] {
                    return addressBox() != nullptr &&
                           QGuiApplication::clipboard()->text().endsWith("ticket=t-1");
                });
                std::this_thread::sleep_for(10ms);
            }
            while (c.duringCreation && server->requestCount(creation) == creationsBefore &&
                   Clock::now() < timedOut) {
                std::this_thread::sleep_for(10ms);
            }
            sentAt = Clock::now();
            sent = c.close();
            if (!sent) {
                failedStep = "the closing input could not be sent";
            }
        });
        const webNew::DeadlineScope bounded({timedOut, &Clock::now});
        handler->retriever().retrieveViaAuthentication();
        const Clock::time_point ended = Clock::now();
        // The person's thread may still ask the GUI thread something.
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        person.join();
        ASSERT_TRUE(sent) << failedStep;
        EXPECT_TRUE(copiedAndOpen);
        EXPECT_EQ(cancelled.count(), 1);
        EXPECT_EQ(codeErrors.count(), 0);
        EXPECT_LT(ended, timedOut);
        EXPECT_GE(server->requestCount("/token/t-1"), 1u);
        EXPECT_EQ(server->requestCount(creation), creationsBefore + (c.duringCreation ? 1 : 0));
        EXPECT_TRUE(storedClientId().isEmpty());
        EXPECT_EQ(trayWords.join('\n').toStdString(), "Sign in cancelled. Nothing was stored.");
        EXPECT_EQ(addressBox(), nullptr);
        std::printf("[ %s: the sign-in ended %lld ms after the input ]\n", c.name,
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(ended - sentAt.load())
                            .count()));
        handler.reset();
    }
}

} // namespace
