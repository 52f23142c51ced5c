#include "controller/Handler.h"
#include "identity/frontegg_environment.h"
#include "identity/frontegg_environment_testing.h"
#include "system/startup_paths.h"
#include "system/u_Process.h"

#include <QApplication>
#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// The machine's processes as the handler sees them: at most one proxy.
struct ProxyWorld {
    bool running = false;
    bool failStart = false;
    int exitCode = Process::stillActive;
    int starts = 0;
    int stops = 0; // held proxies released while running
    std::wstring startedPath;
    std::wstring askedName;
};

class FakeProcess : public ProxyProcess {
public:
    explicit FakeProcess(std::shared_ptr<ProxyWorld> world) : world_(std::move(world)) {}
    ~FakeProcess() override {
        if (world_->running) {
            ++world_->stops;
            world_->running = false;
        }
    }
    int exitCode() const override {
        return world_->running ? Process::stillActive : world_->exitCode;
    }

private:
    std::shared_ptr<ProxyWorld> world_;
};

class FakeProcessControl : public ProcessControl {
public:
    explicit FakeProcessControl(std::shared_ptr<ProxyWorld> world) : world_(std::move(world)) {}
    bool isProcessRunning(std::wstring_view exeName) override {
        world_->askedName = exeName;
        return world_->running;
    }
    std::unique_ptr<ProxyProcess> findProcess(std::wstring_view exeName) override {
        world_->askedName = exeName;
        return world_->running ? std::make_unique<FakeProcess>(world_) : nullptr;
    }
    std::unique_ptr<ProxyProcess> findOrCreateProcess(std::wstring_view exeName,
                                                      std::wstring_view exePath) override {
        if (auto found = findProcess(exeName)) {
            return found;
        }
        if (world_->failStart) {
            throw std::runtime_error("");
        }
        ++world_->starts;
        world_->startedPath = exePath;
        world_->running = true;
        world_->exitCode = Process::stillActive;
        return std::make_unique<FakeProcess>(world_);
    }

private:
    std::shared_ptr<ProxyWorld> world_;
};

struct Shown {
    std::vector<std::pair<QString, QString>> boxes; // text, title
    std::vector<QString> balloons;
};

class RecordingPresenter : public HandlerPresenter {
public:
    explicit RecordingPresenter(std::shared_ptr<Shown> shown) : shown_(std::move(shown)) {}
    void showMessageBox(const QString& text, const QString& title) override {
        shown_->boxes.emplace_back(text, title);
    }
    void showBalloon(const QString& text) override { shown_->balloons.push_back(text); }

private:
    std::shared_ptr<Shown> shown_;
};

struct Scheduled {
    std::chrono::milliseconds delay;
    std::function<void()> call;
};

class HandlerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        frontegg::resetCurrentEnvironmentForTesting();
        qbdRemoteProxyLogsPath = "/var/shared/!VIR Urezuv Izori.log";
    }
    void TearDown() override {
        handler.reset();
        frontegg::resetCurrentEnvironmentForTesting();
    }

    void build() {
        HandlerServices services;
        services.processes = std::make_unique<FakeProcessControl>(world);
        services.presenter = std::make_unique<RecordingPresenter>(shown);
        services.clock = [this] { return now; };
        services.scheduleOnce = [this](std::chrono::milliseconds delay,
                                       std::function<void()> call) {
            scheduled.push_back({delay, std::move(call)});
        };
        services.quit = [this] { ++quits; };
        services.configPath = configPath;
        services.programFolder = "/opt/plandeck";
        handler.emplace(trayIcon, std::move(services));
    }

    QAction* action(const QString& text) {
        for (QAction* a : handler->menu().actions()) {
            if (a->text() == text) {
                return a;
            }
        }
        return nullptr;
    }
    QAction* statusAction() { return handler->menu().actions().at(0); }
    void showMenu() { emit handler->menu().aboutToShow(); }

    // Fires the one pending delayed restart.
    void fireScheduled() {
        ASSERT_EQ(scheduled.size(), 1u);
        auto call = std::move(scheduled.front().call);
        scheduled.clear();
        call();
    }

    QTemporaryDir dir;
    QString configPath = dir.filePath("settings.ini");
    std::shared_ptr<QSystemTrayIcon> trayIcon = std::make_shared<QSystemTrayIcon>();
    std::shared_ptr<ProxyWorld> world = std::make_shared<ProxyWorld>();
    std::shared_ptr<Shown> shown = std::make_shared<Shown>();
    std::chrono::system_clock::time_point now = std::chrono::system_clock::time_point{} + 1000h;
    std::vector<Scheduled> scheduled;
    int quits = 0;
    std::optional<Handler> handler;
};

const QString logHint = "\nSee logs (files with .log extension) for more details: \n"
                        "/var/shared/!VIR Urezuv Izori.log";

TEST_F(HandlerTest, MenuItemsInOrder) {
    build();
    const QList<QAction*> actions = handler->menu().actions();
    ASSERT_EQ(actions.size(), 8);
    EXPECT_TRUE(actions[0]->text().isEmpty());
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "Sign in");
    EXPECT_EQ(actions[3]->text(), "Edit configuration");
    EXPECT_EQ(actions[4]->text(), "Start remote proxy");
    EXPECT_EQ(actions[5]->text(), "Stop remote proxy");
    EXPECT_TRUE(actions[6]->isSeparator());
    EXPECT_EQ(actions[7]->text(), "Exit");
    EXPECT_EQ(trayIcon->contextMenu(), &handler->menu());
    EXPECT_EQ(handler->status(), ProxyStatus::down);
}

TEST_F(HandlerTest, StatusLineShowsNameAndColouredDot) {
    build();
    showMenu();
    EXPECT_EQ(statusAction()->text(), "Proxy down");
    EXPECT_FALSE(statusAction()->isEnabled());
    const int side = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize) / 2;
    const QImage dot =
        statusAction()->icon().pixmap(side, side, QIcon::Disabled, QIcon::Off).toImage();
    ASSERT_FALSE(dot.isNull());
    EXPECT_EQ(dot.pixelColor(side / 2, side / 2), QColor(Qt::red));
    EXPECT_EQ(dot.pixelColor(0, 0).alpha(), 0);
    EXPECT_TRUE(action("Start remote proxy")->isEnabled());
    EXPECT_FALSE(action("Stop remote proxy")->isEnabled());

    handler->restartProcess();
    showMenu();
    EXPECT_EQ(statusAction()->text(), "Running");
    EXPECT_FALSE(action("Start remote proxy")->isEnabled());
    EXPECT_TRUE(action("Stop remote proxy")->isEnabled());
}

TEST_F(HandlerTest, RestartStartsTheProxyFromTheProgramFolder) {
    build();
    handler->restartProcess();
    EXPECT_EQ(world->starts, 1);
    EXPECT_EQ(world->startedPath, L"/opt/plandeck/qbd-remote-proxy");
    EXPECT_EQ(world->askedName, L"qbd-remote-proxy");
    EXPECT_EQ(handler->status(), ProxyStatus::running);
    EXPECT_EQ(shown->balloons, std::vector<QString>{"Process started successfully"});

    // Running: a restart stops it first.
    handler->restartProcess();
    EXPECT_EQ(world->stops, 1);
    EXPECT_EQ(world->starts, 2);
}

TEST_F(HandlerTest, ProxyGoneAfterALongRunIsRestartedAtOnce) {
    build();
    handler->restartProcess();
    world->running = false;
    now += 6001ms;
    handler->checkProcess();
    EXPECT_EQ(world->starts, 2);
    EXPECT_TRUE(scheduled.empty());
    EXPECT_EQ(handler->tryCount(), 0u);
    EXPECT_EQ(handler->status(), ProxyStatus::running);
}

TEST_F(HandlerTest, QuickDeathsBackOffThenSupervisionStops) {
    build();
    handler->restartProcess();
    const std::chrono::milliseconds delays[] = {10000ms, 20000ms, 40000ms};
    for (std::uint64_t i = 0; i < 3; ++i) {
        world->running = false;
        now += 6000ms; // not longer than 6 s
        handler->checkProcess();
        ASSERT_EQ(scheduled.size(), 1u);
        EXPECT_EQ(scheduled[0].delay, delays[i]);
        EXPECT_EQ(handler->tryCount(), i + 1);
        EXPECT_EQ(handler->status(), ProxyStatus::restarting);
        EXPECT_TRUE(handler->isRestartPending());

        showMenu();
        EXPECT_EQ(statusAction()->text(), "Restarting");
        EXPECT_FALSE(action("Start remote proxy")->isEnabled());
        EXPECT_FALSE(action("Stop remote proxy")->isEnabled());

        // Ticks while the restart is pending change nothing.
        handler->checkProcess();
        EXPECT_EQ(scheduled.size(), 1u);

        fireScheduled();
        EXPECT_FALSE(handler->isRestartPending());
        EXPECT_EQ(world->starts, static_cast<int>(i) + 2);
        EXPECT_EQ(handler->status(), ProxyStatus::running);
    }
    world->running = false;
    now += 1000ms;
    handler->checkProcess();
    EXPECT_TRUE(scheduled.empty());
    EXPECT_EQ(handler->status(), ProxyStatus::stopped);
    ASSERT_EQ(shown->boxes.size(), 1u);
    EXPECT_EQ(shown->boxes[0].first, "Process failed to start after maximum retries");
    EXPECT_EQ(shown->boxes[0].second, "Norvik Plandeck QuickBooks Remote Proxy");

    handler->checkProcess();
    EXPECT_EQ(shown->boxes.size(), 1u);
    EXPECT_EQ(world->starts, 4);
}

TEST_F(HandlerTest, NeverStartedProxyTakesTheDelayedPath) {
    build();
    handler->checkProcess();
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].delay, 10000ms);
    EXPECT_EQ(world->starts, 0);
}

TEST_F(HandlerTest, ExitCode69StopsRestarting) {
    build();
    handler->restartProcess();
    world->running = false;
    world->exitCode = 69;
    now += 60s;
    handler->checkProcess();
    EXPECT_EQ(handler->status(), ProxyStatus::stopped);
    EXPECT_TRUE(scheduled.empty());
    EXPECT_EQ(world->starts, 1);
    ASSERT_EQ(shown->boxes.size(), 1u);
    EXPECT_EQ(shown->boxes[0].first, "QBFC16 COM API error occurred. Please ensure that QBSDK16 "
                                     "is installed and try again.");
    handler->checkProcess();
    EXPECT_EQ(shown->boxes.size(), 1u);
}

TEST_F(HandlerTest, RunningCopyIsAdoptedNotStartedTwice) {
    world->running = true; // started by hand
    build();
    action("Start remote proxy")->trigger();
    EXPECT_EQ(world->starts, 0);
    EXPECT_EQ(handler->status(), ProxyStatus::running);
    EXPECT_EQ(shown->balloons, std::vector<QString>{"Process already running"});
}

TEST_F(HandlerTest, FailedStartShowsTheErrorAndSupervisionRetries) {
    world->failStart = true;
    build();
    handler->restartProcess();
    EXPECT_EQ(handler->status(), ProxyStatus::down);
    ASSERT_EQ(shown->boxes.size(), 1u);
    EXPECT_EQ(shown->boxes[0].first, "Unable to run QuickBooks Remote Proxy." + logHint);
    handler->checkProcess();
    EXPECT_EQ(scheduled.size(), 1u);
}

TEST_F(HandlerTest, StopActionStopsAndSupervisionLeavesItStopped) {
    build();
    handler->restartProcess();
    action("Stop remote proxy")->trigger();
    EXPECT_EQ(world->stops, 1);
    EXPECT_EQ(handler->status(), ProxyStatus::stopped);
    handler->checkProcess();
    EXPECT_TRUE(scheduled.empty());
    EXPECT_EQ(world->starts, 1);
    action("Start remote proxy")->trigger();
    EXPECT_EQ(world->starts, 2);
}

TEST_F(HandlerTest, ExitStopsTheProxyAndQuits) {
    build();
    handler->restartProcess();
    action("Exit")->trigger();
    EXPECT_EQ(world->stops, 1);
    EXPECT_EQ(quits, 1);
}

TEST_F(HandlerTest, DestructionStopsTheProxy) {
    build();
    handler->restartProcess();
    handler.reset();
    EXPECT_EQ(world->stops, 1);
    EXPECT_FALSE(world->running);
}

TEST_F(HandlerTest, SettingsChangeAndSignInRestartTheProxy) {
    build();
    handler->restartProcess();
    emit handler->configEditor().proxySetsChanged();
    EXPECT_EQ(world->stops, 1);
    EXPECT_EQ(world->starts, 2);
    emit handler->retriever().newTenantTokenObtained();
    EXPECT_EQ(world->stops, 2);
    EXPECT_EQ(world->starts, 3);
}

TEST_F(HandlerTest, SignInFailuresShowTheirBoxes) {
    build();
    auto& retriever = handler->retriever();
    emit retriever.requestErrorOccured(504, "ignored");
    emit retriever.requestErrorOccured(0, "ignored");
    emit retriever.requestErrorOccured(401, "ignored");
    emit retriever.requestErrorOccured(QString("bad ticket"));
    emit retriever.badUserPermission();
    emit retriever.unknownErrorOccured();
    const std::vector<QString> expected = {
        "Sign in timeout. Please try again.",
        "Sign in failed. Network error." + logHint,
        "Sign in failed. Error code: 401" + logHint,
        "Sign in failed. Error details: bad ticket" + logHint,
        "User does not have enough permissions to start proxy. Please sign in using Admin "
        "account.",
        "Sign in error." + logHint,
    };
    ASSERT_EQ(shown->boxes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(shown->boxes[i].first, expected[i]) << i;
        EXPECT_EQ(shown->boxes[i].second, Handler::applicationTitle);
    }
}

TEST_F(HandlerTest, ErrorWindowTexts) {
    build();
    const std::pair<int, QString> cases[] = {
        {0, "Unable to run QuickBooks Remote Proxy." + logHint},
        {1, "Unable to stop QuickBooks Remote Proxy." + logHint},
        {2, "QuickBooks Remote Proxy is not stopped." + logHint},
        {3, "QuickBooks Remote Proxy stop timed out." + logHint},
        {4, "QuickBooks Remote Proxy is not started." + logHint},
        {5, "Unable to get QuickBooks Remote Proxy info." + logHint},
        {6, "Unknown error." + logHint},
        {7, "Unable to get QuickBooks Remote Proxy configuration." + logHint},
        {8, "Unknown error."},
        {11, "Unknown error."},
        {12, "Unknown error." + logHint},
        {13, "Unknown error."},
        {255, "Unknown error."},
    };
    for (const auto& [value, text] : cases) {
        shown->boxes.clear();
        handler->showErrorWindow(static_cast<Error>(value));
        ASSERT_EQ(shown->boxes.size(), 1u);
        EXPECT_EQ(shown->boxes[0].first, text) << value;
    }
}

TEST_F(HandlerTest, ConfiguredEnvironmentIsDetected) {
    {
        QSettings settings(configPath, QSettings::IniFormat);
        settings.setValue("Frontegg/env", "production");
    }
    build();
    EXPECT_EQ(frontegg::currentEnvironment(), frontegg::productionEnvironment());
}

TEST_F(HandlerTest, MissingEnvironmentMeansDevelopment) {
    build();
    EXPECT_EQ(frontegg::currentEnvironment(), frontegg::developmentEnvironment());
}

TEST_F(HandlerTest, UnknownEnvironmentFailsTheConstruction) {
    {
        QSettings settings(configPath, QSettings::IniFormat);
        settings.setValue("Frontegg/env", "staging");
    }
    EXPECT_ANY_THROW(build());
    EXPECT_FALSE(handler.has_value());
}

TEST(ProxyStatusTest, NamesAndColours) {
    EXPECT_EQ(enumName(ProxyStatus::down), "Proxy down");
    EXPECT_EQ(parseEnum<ProxyStatus>("Restarting"), ProxyStatus::restarting);
    EXPECT_EQ(parseEnum<ProxyStatus>("restarting"), std::nullopt);
    EXPECT_EQ(statusColors[ProxyStatus::running], QColor(Qt::green));
    EXPECT_EQ(statusColors[ProxyStatus::stopped], QColor(Qt::gray));
    EXPECT_EQ(statusColors[ProxyStatus::starting], QColor(255, 165, 0));
}

} // namespace
