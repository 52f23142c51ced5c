#include "controller/Handler.h"
#include "identity/frontegg_environment.h"
#include "identity/frontegg_environment_testing.h"
#include "system/ini_text.h"
#include "system/server_host.h"
#include "system/startup_paths.h"
#include "system/tests/file_permissions.h"
#include "system/u_CreateLogger.h"
#include "system/u_Process.h"
#include "testing/test_files.h"
#include "webclient/error_with_code.h"
#include "webclient/request_executor.h"
#include "webclient/service_unreachable.h"
#include "webclient/stop_request.h"
#include "webclient/tests/collecting_log.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

// Failures show texts and settings in words.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

void PrintTo(const ProxySettings& settings, std::ostream* out) {
    *out << "{host \"" << settings.server.host.toStdString() << "\", port " << settings.server.port
         << ", secured " << settings.server.secured << ", client id \""
         << settings.credentials.clientId << "\", secret \"" << settings.credentials.secret
         << "\"}";
}

namespace {

using namespace std::chrono_literals;

const std::wstring ownProxy = L"/opt/plandeck/qbd-remote-proxy";

// One process with the proxy's file name, as the handler can see it.
struct FakeProxy {
    std::wstring exePath = ownProxy;
    bool sameUser = true;
    bool running = true;
    // An ending process drops out of the process list before its end can be read.
    bool listed = true;
    int exitCode = Process::stillActive;
    // How it ended, as its holder can tell: nothing for one adopted, not started.
    std::optional<ProcessEnd> end = std::nullopt;
    pid_t pid = 0;
    int stops = 0;            // released by a holder while running
    ProxySettings settings{}; // what it read of the settings file at its start
};

// The machine's processes with the proxy's file name: the held one and any copies.
struct ProxyWorld {
    std::vector<std::shared_ptr<FakeProxy>> processes;
    bool failStart = false;
    // The program folder's proxy file; an update may remove it for a while, or put in its place
    // one that cannot be started.
    ProgramFileState programFile;
    // What a failed start finds of the program file, when it is not what a look finds: a file
    // that a look made a moment later finds whole, say.
    std::optional<ProgramFileState> startCause;
    // Tells one version of the program file from another, as a look does: a copy writes new ones.
    int fileVersion = 0;
    // The version that the last look found; none before the first look, and after a start, an
    // adoption or a forget.
    std::optional<int> lastLook;
    // How often the handler forgot the looks: a Stop and a Cancel do, nothing else.
    int forgets = 0;
    int starts = 0;
    // Runs as a held proxy is stopped: an update that writes the program file meanwhile.
    std::function<void()> onStop;
    std::wstring startedPath;
    std::wstring askedPath;
    // How a proxy started now reads the settings file.
    std::function<ProxySettings()> readAtStart;

    FakeProxy& add(FakeProxy process = {}) {
        processes.push_back(std::make_shared<FakeProxy>(std::move(process)));
        return *processes.back();
    }
    // The process started or added last.
    FakeProxy& last() { return *processes.back(); }
    void endLast(int exitCode = 0) {
        last().running = false;
        last().exitCode = exitCode;
        last().end = ProcessEnd{ProcessEnd::Way::exited, exitCode};
    }
    void killLast(ProcessEnd end) {
        last().running = false;
        last().exitCode = 128 + end.code;
        last().end = end;
    }
    int stops() const {
        int total = 0;
        for (const auto& process : processes) {
            total += process->stops;
        }
        return total;
    }
    bool anyRunning() const {
        return std::ranges::any_of(processes, [](const auto& p) { return p->running; });
    }
};

class FakeProcess : public ProxyProcess {
public:
    // `world` is told of the stop.
    FakeProcess(std::shared_ptr<FakeProxy> process, std::shared_ptr<ProxyWorld> world)
        : process_(std::move(process)), world_(std::move(world)) {}
    ~FakeProcess() override {
        if (process_->running) {
            ++process_->stops;
            process_->running = false;
            process_->exitCode = 128 + SIGTERM;
            process_->end = ProcessEnd{ProcessEnd::Way::killed, SIGTERM};
            if (world_->onStop) {
                world_->onStop();
            }
        }
    }
    bool isRunning() const override { return process_->running; }
    int exitCode() const override {
        return process_->running ? Process::stillActive : process_->exitCode;
    }
    std::optional<ProcessEnd> end() const override {
        return process_->running ? std::nullopt : process_->end;
    }
    pid_t pid() const override { return process_->pid; }

private:
    std::shared_ptr<FakeProxy> process_;
    std::shared_ptr<ProxyWorld> world_;
};

// What a start that fails says; the program's says why (proxy_process_control_test.cpp).
const std::string startFailure =
    "Cannot start \"/opt/plandeck/qbd-remote-proxy\": the program file is missing";

const ProgramFileState changedProgramFile{
    ProgramFault::beingCopied, FaultyFile::program,
    "the program file is still being copied in (it has changed since the last look)"};

class FakeProcessControl : public ProcessControl {
public:
    explicit FakeProcessControl(std::shared_ptr<ProxyWorld> world) : world_(std::move(world)) {}
    std::unique_ptr<ProxyProcess> findProcess(std::wstring_view exePath) override {
        world_->askedPath = exePath;
        for (const auto& process : world_->processes) {
            if (process->running && process->listed && process->exePath == exePath &&
                process->sameUser) {
                return std::make_unique<FakeProcess>(process, world_);
            }
        }
        return nullptr;
    }
    std::unique_ptr<ProxyProcess> findOrCreateProcess(std::wstring_view exePath) override {
        if (auto found = findProcess(exePath)) {
            world_->lastLook.reset();
            return found;
        }
        if (changedSinceTheLastLook() && world_->programFile.startable()) {
            throw ProxyStartError("Cannot start \"/opt/plandeck/qbd-remote-proxy\": " +
                                      changedProgramFile.why,
                                  changedProgramFile);
        }
        if (world_->failStart) {
            throw ProxyStartError(startFailure, world_->startCause.value_or(world_->programFile));
        }
        world_->lastLook.reset();
        ++world_->starts;
        world_->startedPath = exePath;
        world_->add({.exePath = std::wstring(exePath), .pid = 1000 + world_->starts});
        if (world_->readAtStart) {
            world_->last().settings = world_->readAtStart();
        }
        return std::make_unique<FakeProcess>(world_->processes.back(), world_);
    }
    ProgramFileState programFile(std::wstring_view exePath) override {
        if (exePath != ownProxy) {
            return {ProgramFault::missing, FaultyFile::program, "the program file is missing"};
        }
        if (changedSinceTheLastLook() && world_->programFile.startable()) {
            return changedProgramFile;
        }
        return world_->programFile;
    }
    void forgetLooks() override {
        world_->lastLook.reset();
        ++world_->forgets;
    }

private:
    // As the system's looks compare: a file otherwise whole that has changed since the last look
    // is still being copied in.
    bool changedSinceTheLastLook() {
        const bool changed = world_->lastLook && *world_->lastLook != world_->fileVersion;
        world_->lastLook = world_->fileVersion;
        return changed;
    }

    std::shared_ptr<ProxyWorld> world_;
};

struct Shown {
    std::vector<std::pair<QString, QString>> boxes; // every box shown: text, title
    std::vector<QString> balloons;
    std::vector<QString> addresses; // of every sign-in address box shown
    // The user closes each box as soon as it opens; otherwise it stays open until closeFirst.
    bool closeAtOnce = true;
    // How to close each box open now.
    std::deque<std::shared_ptr<std::function<void()>>> open;
    std::size_t mostOpen = 0; // boxes ever open at once
    std::vector<QString> closedByProgram;

    // The user closes the box that opened first.
    void closeFirst() {
        ASSERT_FALSE(open.empty());
        auto close = std::move(open.front());
        open.pop_front();
        (*close)();
    }
};

class RecordingPresenter : public HandlerPresenter {
public:
    explicit RecordingPresenter(std::shared_ptr<Shown> shown) : shown_(std::move(shown)) {}
    std::function<void()> showMessageBox(const QString& text, const QString& title,
                                         std::function<void()> closed) override {
        shown_->boxes.emplace_back(text, title);
        auto close = std::make_shared<std::function<void()>>(std::move(closed));
        shown_->open.push_back(close);
        shown_->mostOpen = std::max(shown_->mostOpen, shown_->open.size());
        if (shown_->closeAtOnce) {
            shown_->closeFirst();
        }
        return [shown = shown_, close, text] {
            const auto found = std::ranges::find(shown->open, close);
            if (found != shown->open.end()) {
                shown->open.erase(found);
                shown->closedByProgram.push_back(text);
                (*close)();
            }
        };
    }
    std::function<void()> showSignInAddress(const QString& text, const QString& title,
                                            const QString& address,
                                            std::function<void()> closed) override {
        shown_->addresses.push_back(address);
        return showMessageBox(text, title, std::move(closed));
    }
    void showBalloon(const QString& text) override { shown_->balloons.push_back(text); }

private:
    std::shared_ptr<Shown> shown_;
};

struct Scheduled {
    std::chrono::milliseconds delay;
    std::chrono::system_clock::time_point due;
    std::function<void()> call;
};

// The controller's log, there to be read: the boxes name it.
const std::string& controllerLog() {
    static const QTemporaryDir folder;
    static const std::string path =
        folder.filePath("!VIR Urezuv Izori Controller.log").toStdString();
    return path;
}

std::shared_ptr<spdlog::logger> fileLogger(const std::string& name, const std::string& path) {
    return utils::createFileLogger(name, QString::fromStdString(path).toStdWString(), 4194304, 3,
                                   false);
}

// The logger that writes it.
const std::shared_ptr<spdlog::logger>& controllerLogger() {
    static const std::shared_ptr<spdlog::logger> logger =
        fileLogger("handlerTestController", controllerLog());
    return logger;
}

class HandlerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        frontegg::resetCurrentEnvironmentForTesting();
        // A log file named where the proxy starts; written by nothing here.
        qbdRemoteProxyLogsPath = "/var/shared/!VIR Urezuv Izori.log";
        QSettings(configPath, QSettings::IniFormat).setValue("Server/host", "127.0.0.1");
    }
    void TearDown() override {
        handler.reset();
        frontegg::resetCurrentEnvironmentForTesting();
    }

    void build() {
        HandlerServices services;
        services.processes = std::make_unique<FakeProcessControl>(world);
        services.clock = [this] { return now; };
        if (realBoxes) {
            // The program's boxes, and real timers a thousand times faster than the program's.
            services.supervisionPeriod = Handler::supervisionPeriod / 1000;
            services.scheduleOnce = [this](std::chrono::milliseconds delay,
                                           std::function<void()> call) {
                QTimer::singleShot(delay / 1000, &timers, std::move(call));
            };
        } else {
            services.presenter = std::make_unique<RecordingPresenter>(shown);
            services.scheduleOnce = [this](std::chrono::milliseconds delay,
                                           std::function<void()> call) {
                scheduled.push_back({delay, now + delay, std::move(call)});
            };
        }
        services.quit = [this] { ++quits; };
        services.menuRoom = menuRoom;
        services.interfaces = interfaces;
        services.configPath = configPath;
        services.programFolder = "/opt/plandeck";
        services.signIn.checkCredentials = checkCredentials;
        services.signIn.browserSignIn = browserSignIn;
        services.log = boxLog;
        handler.emplace(trayIcon, std::move(services));
    }

    // For the next case of a table: no handler, a new world, nothing shown or scheduled.
    void startAfresh() {
        handler.reset();
        frontegg::resetCurrentEnvironmentForTesting();
        world = std::make_shared<ProxyWorld>();
        shown = std::make_shared<Shown>();
        scheduled.clear();
    }

    // The menu's item, or null where there is none.
    QAction* findAction(const QString& text) {
        for (QAction* a : handler->menu().actions()) {
            if (a->text() == text) {
                return a;
            }
        }
        return nullptr;
    }
    // The menu's item. Where there is none, the test fails and gets an item of no menu, which does
    // nothing, so that the other tests go on.
    QAction* action(const QString& text) {
        if (QAction* found = findAction(text)) {
            return found;
        }
        ADD_FAILURE() << "no menu item \"" << text.toStdString() << "\"";
        return &missingItem;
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

    // The event loop for that many supervision periods: the clock moves on, due restarts fire,
    // then supervision ticks.
    void runTicks(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            now += Handler::supervisionPeriod;
            for (auto due = firstDue(); due != scheduled.end(); due = firstDue()) {
                auto call = std::move(due->call);
                scheduled.erase(due);
                call();
            }
            handler->checkProcess();
        }
    }
    // The event loop without a supervision tick: the delayed calls due by now.
    void fireDue() {
        for (auto due = firstDue(); due != scheduled.end(); due = firstDue()) {
            auto call = std::move(due->call);
            scheduled.erase(due);
            call();
        }
    }
    std::vector<Scheduled>::iterator firstDue() {
        return std::ranges::find_if(scheduled, [this](const auto& s) { return s.due <= now; });
    }
    std::size_t boxCount(const QString& text) const {
        return static_cast<std::size_t>(std::ranges::count_if(
            shown->boxes, [&](const auto& box) { return box.first == text; }));
    }

    QTemporaryDir dir;
    QString configPath = dir.filePath("settings.ini");
    std::shared_ptr<QSystemTrayIcon> trayIcon = std::make_shared<QSystemTrayIcon>();
    std::shared_ptr<ProxyWorld> world = std::make_shared<ProxyWorld>();
    std::shared_ptr<Shown> shown = std::make_shared<Shown>();
    std::chrono::system_clock::time_point now = std::chrono::system_clock::time_point{} + 1000h;
    std::vector<Scheduled> scheduled;
    CredentialsCheck checkCredentials; // empty: the identity API's
    BrowserSignIn browserSignIn;       // empty: the OAuth service's
    int quits = 0;
    bool realBoxes = false;
    // Room for the whole status line, whatever the font; empty: the screen's width.
    std::function<int()> menuRoom = [] { return 1 << 20; };
    // This machine's network interfaces as the handler sees them; empty: the machine's.
    std::function<NetworkInterfaces()> interfaces;
    // The controller's logger, whose file the boxes name.
    std::shared_ptr<spdlog::logger> boxLog = controllerLogger();
    std::optional<Handler> handler;
    // Goes before the handler, and the delayed calls still due go with it.
    QObject timers;
    // What action() gives for an item that the menu does not have.
    QAction missingItem;
};

const QString logHint = "\nSee logs (files with .log extension) for more details: \n" +
                        QString::fromStdString(controllerLog());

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

// A proxy started with no server in the settings has nowhere to connect: the log, the status
// line and the tooltip say so until "Edit configuration" sets one.
TEST_F(HandlerTest, ProxyStartedWithoutAServerIsToldUntilOneIsSet) {
    QSettings(configPath, QSettings::IniFormat).remove("Server");
    webtest::CollectingLog log(true);
    const auto noServerWarnings = [&] {
        return std::ranges::count_if(log.at(spdlog::level::warn), [](const std::string& text) {
            return text.starts_with("No server is set");
        });
    };
    build();
    handler->restartProcess();
    EXPECT_EQ(world->starts, 1);
    showMenu();
    EXPECT_EQ(statusAction()->text(), "Running (no server is set: use \"Edit configuration\")");
    EXPECT_EQ(trayIcon->toolTip(),
              Handler::applicationTitle + "\nNo server is set: use \"Edit configuration\"");
    EXPECT_EQ(noServerWarnings(), 1);

    ConfigEditor& editor = handler->configEditor();
    editor.copyFromConfig();
    editor.findChild<QLineEdit*>("leHost")->setText("127.0.0.1");
    editor.accept();
    EXPECT_EQ(world->starts, 2);
    showMenu();
    EXPECT_EQ(statusAction()->text(), "Running");
    EXPECT_EQ(trayIcon->toolTip(), Handler::applicationTitle);
    EXPECT_EQ(noServerWarnings(), 1);
}

// The settings file as a person writes it: in place, or replaced as editors and saves do.
void writeInPlace(const QString& path, std::string_view bytes) {
    testing_support::writeFile(path.toStdString(), bytes);
}
void writeByRename(const QString& path, std::string_view bytes) {
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    ASSERT_TRUE(file.commit());
}

std::string utf16Bytes(std::string_view ascii, bool withMark) {
    std::string bytes = withMark ? "\xFF\xFE" : "";
    for (const char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

const QString noServerLine = "Running (no server is set: use \"Edit configuration\")";
const QString utf16Line =
    "Running (the settings file is saved as UTF-16 and cannot be read: save it as UTF-8)";
const ProgramFileState missingProgramFile{ProgramFault::missing, FaultyFile::program,
                                          "the program file is missing"};
const QString missingProgramLine = "Running (the running proxy is kept while the program file is "
                                   "missing: copy the new build in)";

// A server written into the file while the controller runs reaches the proxy, however the file
// was written; changes that leave the proxy's settings as they are restart nothing, and a
// stopped proxy stays stopped.
TEST_F(HandlerTest, SettingsWrittenIntoTheFileReachTheRunningProxy) {
    const std::pair<const char*, void (*)(const QString&, std::string_view)> ways[] = {
        {"in place", &writeInPlace}, {"by rename", &writeByRename}};
    for (const auto& [way, write] : ways) {
        SCOPED_TRACE(way);
        startAfresh();
        write(configPath, "[Frontegg]\nenv=development\n");
        webtest::CollectingLog log(true);
        build();
        handler->restartProcess();
        showMenu();
        EXPECT_EQ(statusAction()->text(), noServerLine);

        write(configPath, "[Frontegg]\nenv=development\n[Server]\nhost=plandeck.example\n"
                          "port=4443\nsecured=true\n");
        runTicks(2); // seen at a tick, followed once it has stayed so
        EXPECT_EQ(world->stops(), 1);
        EXPECT_EQ(world->starts, 2);
        showMenu();
        EXPECT_EQ(statusAction()->text(), "Running");
        EXPECT_EQ(trayIcon->toolTip(), Handler::applicationTitle);
        EXPECT_TRUE(std::ranges::any_of(log.at(spdlog::level::info), [](const std::string& t) {
            return t.starts_with("The settings file differs from the settings the proxy");
        }));

        // The same settings written otherwise, and keys the proxy does not read.
        write(configPath, "[Server]\nsecured = true\nport = 4443\nhost = plandeck.example\n"
                          "[Frontegg]\nenv=development\n[Extra]\nnote=1\n");
        runTicks(3);
        EXPECT_EQ(world->starts, 2);

        write(configPath, "[Server]\nhost=plandeck.example\nport=4444\nsecured=true\n");
        runTicks(2);
        EXPECT_EQ(world->starts, 3);
        write(configPath, "[Server]\nhost=plandeck.example\nport=4444\nsecured=true\n"
                          "[Credentials]\nclientId=aWQ=\nsecret=c2VjcmV0\n");
        runTicks(2);
        EXPECT_EQ(world->starts, 4);

        action("Stop remote proxy")->trigger();
        write(configPath, "[Server]\nhost=other.example\n");
        runTicks(3);
        EXPECT_EQ(world->starts, 4);
        EXPECT_EQ(handler->status(), ProxyStatus::stopped);
    }
}

// A person's edit of the settings file, given a time of its own: the settings library takes a
// file whose size and time look unchanged for the one it read, and a person's edit comes later
// than the edit or save before it.
void editByHand(const QString& path, const std::optional<std::string>& bytes) {
    static auto editTime = std::filesystem::file_time_type::clock::now();
    if (!bytes) {
        ASSERT_TRUE(QFile::remove(path));
        return;
    }
    writeInPlace(path, *bytes);
    editTime += 2s;
    std::filesystem::last_write_time(path.toStdString(), editTime);
}

// The notes of a server value as the tray tells them, each given as
// "<key>|<value>|<what it must be>", with "|<how it reads>" for a value that the proxy uses all
// the same: the status line (notes that share the way out name it once), the tooltip and the log.
struct ToldValues {
    QString line;
    QString tip;
    std::vector<std::string> logged;
};

ToldValues toldValues(const std::vector<std::string>& told) {
    const auto split = [](const std::string& text) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (std::size_t bar = text.find('|'); bar != std::string::npos;
             bar = text.find('|', start)) {
            parts.push_back(text.substr(start, bar - start));
            start = bar + 1;
        }
        parts.push_back(text.substr(start));
        return parts;
    };
    QStringList notes;
    ToldValues values{"Running", Handler::applicationTitle, {}};
    for (const std::string& note : told) {
        const std::vector<std::string> parts = split(note);
        const std::string& key = parts.at(0);
        const std::string& value = parts.at(1);
        const std::string& wanted = parts.at(2);
        const std::string readsAs = parts.size() > 3 ? parts[3] : "";
        const std::string said = "the settings file's " + key + " is \"" + value + "\", not " +
                                 wanted + (readsAs.empty() ? "" : ", and reads as " + readsAs);
        notes.append(QString::fromStdString(said));
        values.tip +=
            QString::fromStdString("\nT" + said.substr(1) + ": use \"Edit configuration\"");
        values.logged.push_back(
            "The settings file's " + key + " is \"" + value + "\", not " + wanted +
            (readsAs.empty() ? ": the proxy starts but cannot connect with it; set a usable one "
                               "with \"Edit configuration\""
                             : ": the proxy starts with it read as " + readsAs +
                                   "; set it with \"Edit configuration\""));
    }
    if (!notes.isEmpty()) {
        values.line += " (" + notes.join("; ") + ": use \"Edit configuration\")";
    }
    return values;
}

// A server value typed by hand is told as a missing host is when the proxy cannot connect with it
// (a port or a host), or when it reads otherwise than it may seem (a flag): in the status line,
// the tooltip and the log, by its key and its value as typed, and, for a flag, how it reads. The
// proxy is restarted with the file all the same, and a value written as the programs write it
// clears the note. A usable value written otherwise than the programs write it is not told.
TEST_F(HandlerTest, AServerValueTypedByHandIsToldWhenTheProxyCannotUseItOrReadsItOtherwise) {
    struct Case {
        const char* name;
        std::string server; // the [Server] keys typed by hand
        // The notes, in order, each as toldValues takes them; none: nothing is told.
        std::vector<std::string> told;
    };
    const std::string port = "a port from 1 to 65535";
    const std::string host = "a host name or IP address";
    const std::string ipv4 = "an IPv4 address of four numbers from 0 to 255 without leading zeros";
    const std::string flag = "true or false";
    // The zone's texts name this machine's interfaces.
    const NetworkInterfaces interfaces = machineInterfaces();
    const std::string zoneExampleText = zoneExample(interfaces).toStdString();
    const std::string noInterface =
        "an IPv6 address whose zone names an interface of this machine (" +
        interfaceNames(interfaces).toStdString() + ")";
    const Case cases[] = {
        {"letters in the port", "host=127.0.0.1\nport=4443x\n", {"Server/port|4443x|" + port}},
        {"port 0", "host=127.0.0.1\nport=0\n", {"Server/port|0|" + port}},
        {"port above 65535", "host=127.0.0.1\nport=99999\n", {"Server/port|99999|" + port}},
        {"port 65536", "host=127.0.0.1\nport=65536\n", {"Server/port|65536|" + port}},
        {"negative port", "host=127.0.0.1\nport=-1\n", {"Server/port|-1|" + port}},
        {"empty port", "host=127.0.0.1\nport=\n", {"Server/port||" + port}},
        {"a scheme in the host",
         "host=ws://127.0.0.1\nport=4443\n",
         {"Server/host|ws://127.0.0.1|" + host}},
        {"a port in the host", "host=127.0.0.1:4443\n", {"Server/host|127.0.0.1:4443|" + host}},
        {"two hosts", "host=a.example,b.example\n", {"Server/host|a.example, b.example|" + host}},
        // The URL parser reads them as 127.0.0.1 and 192.168.1.8.
        {"an IPv4 address cut short", "host=127.1\nport=4443\n", {"Server/host|127.1|" + ipv4}},
        {"an IPv4 address with leading zeros",
         "host=192.168.001.010\nport=4443\n",
         {"Server/host|192.168.001.010|" + ipv4}},
        // Read as 127.0.0.1, 127.0.0.1 and 192.168.1.8, by the URL parser and the resolver.
        {"a hexadecimal IPv4 address",
         "host=0x7f000001\nport=4443\n",
         {"Server/host|0x7f000001|" + ipv4}},
        {"an octal label", "host=0177.0.0.1\nport=4443\n", {"Server/host|0177.0.0.1|" + ipv4}},
        {"a hexadecimal last label",
         "host=192.168.1.0x8\nport=4443\n",
         {"Server/host|192.168.1.0x8|" + ipv4}},
        {"mixed labels", "host=0177.0.0x0.1\nport=4443\n", {"Server/host|0177.0.0x0.1|" + ipv4}},
        {"a link-local address without its zone",
         "host=fe80::1\nport=4443\n",
         {"Server/host|fe80::1|a link-local IPv6 address with its zone, as " + zoneExampleText}},
        {"a zone as a URL writes it",
         "host=fe80::1%25lo\nport=4443\n",
         {"Server/host|fe80::1%25lo|an IPv6 address with its zone after a single %, as " +
          zoneExampleText}},
        // No machine has an interface of a name longer than a name may be.
        {"a zone that names no interface",
         "host=fe80::1%no-such-interface0\nport=4443\n",
         {"Server/host|fe80::1%no-such-interface0|" + noInterface}},
        {"both",
         "host=http://plandeck.example/\nport=44 43\n",
         {"Server/host|http://plandeck.example/|" + host, "Server/port|44 43|" + port}},
        // The settings library reads any text but these as true, and an empty one as false.
        {"secured no",
         "host=127.0.0.1\nport=4443\nsecured=no\n",
         {"Server/secured|no|" + flag + "|secured (TLS)"}},
        {"secured off",
         "host=127.0.0.1\nport=4443\nsecured=off\n",
         {"Server/secured|off|" + flag + "|secured (TLS)"}},
        {"secured mistyped",
         "host=127.0.0.1\nport=4443\nsecured=fasle\n",
         {"Server/secured|fasle|" + flag + "|secured (TLS)"}},
        {"secured empty",
         "host=127.0.0.1\nport=4444\nsecured=\n",
         {"Server/secured||" + flag + "|not secured (no TLS)"}},
        // A list, which the proxy reads as false: the note follows the proxy.
        {"secured as a list",
         "host=127.0.0.1\nport=4444\nsecured=yes, please\n",
         {"Server/secured|yes, please|" + flag + "|not secured (no TLS)"}},
        {"all three",
         "host=127.1\nport=0\nsecured=No\n",
         {"Server/host|127.1|" + ipv4, "Server/port|0|" + port,
          "Server/secured|No|" + flag + "|secured (TLS)"}},
        // Usable, though not as the programs write them.
        {"port 1", "host=127.0.0.1\nport=1\n", {}},
        {"port 65535", "host=127.0.0.1\nport=65535\n", {}},
        {"blanks about the port", "host=127.0.0.1\nport= 4444 \n", {}},
        {"IPv6 in brackets", "host=[::1]\nport=4443\n", {}},
        {"a final dot", "host=localhost.\nport=4443\n", {}},
        {"capitals", "host=LocalHost\nport=4443\n", {}},
        {"an underscore", "host=build_box.corp\nport=4443\n", {}},
        // The loopback, which every machine has, of index 1.
        {"an IPv6 zone", "host=fe80::1%lo\nport=4443\n", {}},
        {"an IPv6 zone by its index", "host=fe80::1%1\nport=4443\n", {}},
        {"secured in capitals", "host=127.0.0.1\nport=4443\nsecured=TRUE\n", {}},
        {"secured as 1", "host=127.0.0.1\nport=4443\nsecured=1\n", {}},
        {"not secured as 0", "host=127.0.0.1\nport=4444\nsecured=0\n", {}},
        {"not secured in capitals", "host=127.0.0.1\nport=4444\nsecured=False\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        editByHand(configPath, "[Server]\nhost=127.0.0.1\nport=4443\n");
        webtest::CollectingLog log(true);
        build();
        handler->restartProcess();
        showMenu();
        ASSERT_EQ(statusAction()->text(), "Running");
        const std::size_t warnedBefore = log.at(spdlog::level::warn).size();

        editByHand(configPath, "[Server]\n" + c.server);
        runTicks(2);
        EXPECT_EQ(world->starts, 2);

        const ToldValues told = toldValues(c.told);
        showMenu();
        EXPECT_EQ(statusAction()->text(), told.line);
        EXPECT_EQ(trayIcon->toolTip(), told.tip);
        const auto warnings = log.at(spdlog::level::warn);
        EXPECT_EQ(std::vector<std::string>(warnings.begin() + static_cast<long>(warnedBefore),
                                           warnings.end()),
                  told.logged);

        editByHand(configPath, "[Server]\nhost=127.0.0.1\nport=4445\nsecured=false\n");
        runTicks(2);
        EXPECT_EQ(world->starts, 3);
        showMenu();
        EXPECT_EQ(statusAction()->text(), "Running");
        EXPECT_EQ(trayIcon->toolTip(), Handler::applicationTitle);
        EXPECT_EQ(log.at(spdlog::level::warn).size(), warnedBefore + told.logged.size());
    }
}

// What cannot be used is logged at every start, not only when the file changed: the proxy started
// again after a stop cannot use it either.
TEST_F(HandlerTest, AServerValueThatIsToldIsLoggedAgainAtEveryStart) {
    editByHand(configPath, "[Server]\nhost=127.1\nport=0\nsecured=no\n");
    webtest::CollectingLog log(true);
    build();
    const ToldValues told = toldValues(
        {"Server/host|127.1|an IPv4 address of four numbers from 0 to 255 without leading zeros",
         "Server/port|0|a port from 1 to 65535", "Server/secured|no|true or false|secured (TLS)"});
    const auto warned = [&] {
        const auto warnings = log.at(spdlog::level::warn);
        return std::ranges::count_if(warnings, [&](const std::string& text) {
            return std::ranges::find(told.logged, text) != told.logged.end();
        });
    };
    handler->restartProcess();
    EXPECT_EQ(warned(), 3);
    action("Stop remote proxy")->trigger();
    EXPECT_EQ(warned(), 3);
    action("Start remote proxy")->trigger();
    EXPECT_EQ(world->starts, 2);
    EXPECT_EQ(warned(), 6);
    // A proxy that ended is started again by supervision, with the same warnings.
    world->endLast();
    now += 1min;
    handler->checkProcess();
    EXPECT_EQ(world->starts, 3);
    EXPECT_EQ(warned(), 9);
}

// The status line shows a value as written, an '&' as an '&' and not the mark of a shortcut; the
// tooltip as it always did.
TEST_F(HandlerTest, TheStatusLineShowsAnAmpersandAsItself) {
    editByHand(configPath, "[Server]\nhost=plandeck.example/?tenant=7&region=eu\nport=4443\n");
    build();
    handler->restartProcess();
    showMenu();
    const QString note = "the settings file's Server/host is \"plandeck.example/?tenant=7&region=eu"
                         "\", not a host name or IP address: use \"Edit configuration\"";
    EXPECT_EQ(statusAction()->text(), "Running (" + QString(note).replace("&", "&&") + ")");
    EXPECT_TRUE(QKeySequence::mnemonic(statusAction()->text()).isEmpty());
    EXPECT_EQ(trayIcon->toolTip(), Handler::applicationTitle + "\nT" + note.mid(1));
}

// A long value, or the notes themselves, are shortened in the status line so that it fits on the
// screen with the way out at its end (how, the status line's own tests show); the tooltip shows
// everything whole.
TEST_F(HandlerTest, TheStatusLineFitsOnTheScreenWithTheWayOutAtItsEnd) {
    const std::string longHost = "plandeck-" + std::string(80, 'x') + ".example.com/w&s";
    struct Case {
        const char* name;
        std::string server;
        std::vector<std::string> values; // as the tooltip shows them
    };
    const Case cases[] = {
        {"a host of 100 characters", "host=" + longHost + "\n", {longHost}},
        {"three values",
         "host=" + longHost + "\nport=" + std::string(40, '9') +
             "\nsecured=" + std::string(40, 'n') + "\n",
         {longHost, std::string(40, '9'), std::string(40, 'n')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        menuRoom = nullptr; // the screen's
        editByHand(configPath, "[Server]\n" + c.server);
        build();
        handler->restartProcess();
        showMenu();
        const QString line = statusAction()->text();
        const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
        EXPECT_LE(handler->menu().sizeHint().width(), screen) << line.toStdString();
        EXPECT_TRUE(line.startsWith("Running (the settings file's Server/host is \"pla"))
            << line.toStdString();
        EXPECT_TRUE(line.endsWith(": use \"Edit configuration\")")) << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("\u2026"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QString::fromStdString(longHost))) << line.toStdString();
        EXPECT_TRUE(QKeySequence::mnemonic(line).isEmpty()) << line.toStdString();
        for (const std::string& value : c.values) {
            EXPECT_TRUE(
                trayIcon->toolTip().contains("is \"" + QString::fromStdString(value) + "\", not "))
                << value;
        }
    }
}

// During an update, with a host that the proxy cannot use: on a narrow screen and a wide one the
// status line fits, keeps the start of each note and what to do about each, and ends with what to
// do about the program file; the tooltip keeps both notes whole.
TEST_F(HandlerTest, TheStatusLineDuringAnUpdateEndsWithWhatToDoOnANarrowAndAWideScreen) {
    const QString hostNote = "the settings file's Server/host is \"127.1\", not an IPv4 address of "
                             "four numbers from 0 to 255 without leading zeros: use \"Edit "
                             "configuration\"";
    const QString keptNote =
        "the running proxy is kept while the program file is missing: copy the new build in";
    for (const int width : {800, 1280}) {
        SCOPED_TRACE(width);
        startAfresh();
        menuRoom = [width] { return width; };
        editByHand(configPath, "[Server]\nhost=127.1\nport=4443\n");
        world->add(); // runs from before the update
        world->programFile = missingProgramFile;
        build();
        handler->restartProcess();
        ASSERT_TRUE(handler->isWaitingForTheProgramFile());
        showMenu();
        const QString line = statusAction()->text();
        EXPECT_LE(handler->menu().sizeHint().width(), width) << line.toStdString();
        EXPECT_TRUE(line.startsWith("Running (the s")) << line.toStdString();
        EXPECT_TRUE(line.contains(": use \"Edit configuration\"; the r")) << line.toStdString();
        EXPECT_TRUE(line.endsWith(": copy the new build in)")) << line.toStdString();
        EXPECT_EQ(trayIcon->toolTip(),
                  Handler::applicationTitle + "\nT" + hostNote.mid(1) + "\nT" + keptNote.mid(1));
    }
}

// An edit written in steps restarts the proxy once, with the whole edit.
TEST_F(HandlerTest, AnEditWrittenInStepsIsFollowedOnceItHasSettled) {
    build();
    handler->restartProcess();
    writeInPlace(configPath, "[Server]\nhost=new.exa");
    handler->checkProcess();
    now += SettingsFileWatch::quietPeriod / 2;
    writeInPlace(configPath, "[Server]\nhost=new.example\nport=4443\n");
    handler->checkProcess();
    now += SettingsFileWatch::quietPeriod * 3 / 4;
    fireDue();
    EXPECT_EQ(world->starts, 1);
    now += SettingsFileWatch::quietPeriod;
    fireDue();
    EXPECT_EQ(world->starts, 2);
    runTicks(3);
    EXPECT_EQ(world->starts, 2);
}

// A file saved as UTF-16, with or without its mark, is told as such, not as naming no server;
// saved again as UTF-8, its server reaches the proxy.
TEST_F(HandlerTest, ASettingsFileSavedAsUtf16IsToldUntilItIsSavedAsUtf8) {
    const std::string text = "[Server]\r\nhost=plandeck.example\r\nport=4443\r\n";
    for (const bool withMark : {true, false}) {
        SCOPED_TRACE(withMark ? "with its mark" : "without its mark");
        startAfresh();
        writeInPlace(configPath, utf16Bytes(text, withMark));
        build();
        handler->restartProcess();
        showMenu();
        EXPECT_EQ(statusAction()->text(), utf16Line);
        EXPECT_EQ(trayIcon->toolTip(), Handler::applicationTitle +
                                           "\nThe settings file is saved as UTF-16 and cannot be "
                                           "read: save it as UTF-8");
        // Changed and still UTF-16: the proxy keeps what it has.
        writeInPlace(configPath, utf16Bytes(text + "secured=true\r\n", withMark));
        runTicks(3);
        EXPECT_EQ(world->starts, 1);

        writeInPlace(configPath, text);
        runTicks(2);
        EXPECT_EQ(world->starts, 2);
        showMenu();
        EXPECT_EQ(statusAction()->text(), "Running");
        EXPECT_EQ(trayIcon->toolTip(), Handler::applicationTitle);
    }
}

// The editor shows the file as it is; its OK restarts a proxy that runs with other settings,
// though nothing is saved, before supervision has seen the change.
TEST_F(HandlerTest, EditorOkRestartsAProxyWhoseSettingsDifferFromTheFile) {
    build();
    handler->restartProcess();
    writeInPlace(configPath, "[Server]\nhost=by-hand.example\nport=4443\n");
    ConfigEditor& editor = handler->configEditor();
    editor.copyFromConfig();
    EXPECT_EQ(editor.findChild<QLineEdit*>("leHost")->text(), "by-hand.example");
    editor.accept();
    EXPECT_EQ(world->starts, 2);
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    editor.copyFromConfig();
    editor.accept();
    EXPECT_EQ(world->starts, 2);
}

std::optional<std::string> bytesOf(const QString& path) {
    if (!QFile::exists(path)) {
        return std::nullopt;
    }
    return testing_support::readFile(path.toStdString());
}

// The file's keys, as the settings library reads them; none for a missing file.
IniKeys keysOf(const std::optional<std::string>& bytes) {
    return bytes ? readIniText(*bytes) : IniKeys{};
}

const std::string serverLines = "[Server]\nhost=plandeck.example\nport=4443\nsecured=false\n";
const std::string credentialLines = "[Credentials]\nclientId=aWQ=\nsecret=c2VjcmV0\n";

// Hand edits of the settings file, each followed by what a person may do next. The proxy
// follows an edit of its settings once, whatever its length, and nothing else; the editor shows
// the file and writes only what was changed in its form, on top of the file as it is at OK; a
// sign-in writes only credentials that it obtained. The file's bytes and the running proxy's
// settings are checked after each step.
TEST_F(HandlerTest, HandEditsAndWhatFollowsThem) {
    struct Edit {
        const char* name;
        std::optional<std::string> bytes; // nothing: the file is deleted
        int restarts = 1;
        // An edit before it, which restarts nothing.
        std::optional<std::string> first{};
        // The proxy was started by hand after an edit not yet followed, and is adopted.
        std::optional<std::string> adoptedAfter{};
    };
    const Edit edits[] = {
        {"credentials removed", serverLines},
        {"host removed", "[Server]\nport=4443\nsecured=false\n" + credentialLines},
        {"file deleted", std::nullopt},
        {"port changed",
         "[Server]\nhost=plandeck.example\nport=80\nsecured=false\n" + credentialLines},
        {"secured alone",
         "[Server]\nhost=plandeck.example\nport=4443\nsecured=true\n" + credentialLines},
        {"same length",
         "[Server]\nhost=plandeck.example\nport=4444\nsecured=false\n" + credentialLines},
        {"second UTF-16 save",
         utf16Bytes(serverLines + "[Extra]\nnote=1\n" + credentialLines, true), 0,
         utf16Bytes(serverLines + credentialLines, true)},
        {"unrelated after an adoption",
         "[Server]\nhost=adopted.example\nport=4443\n[Extra]\nnote=1\n" + credentialLines, 0,
         std::nullopt, "[Server]\nhost=adopted.example\nport=4443\n" + credentialLines},
    };
    enum class Next { editorOpenBefore, editorOpenAfter, signInCancelled, signInSucceeds };
    const std::pair<Next, const char*> nexts[] = {
        {Next::editorOpenBefore, "editor open during the edit, host typed, OK"},
        {Next::editorOpenAfter, "editor opened after the edit, host typed, OK"},
        {Next::signInCancelled, "sign-in started and cancelled"},
        {Next::signInSucceeds, "sign-in that succeeds"},
    };
    const auto running = [this]() -> const FakeProxy& {
        const auto found =
            std::ranges::find_if(world->processes, [](const auto& p) { return p->running; });
        EXPECT_NE(found, world->processes.end());
        return found == world->processes.end() ? world->last() : **found;
    };
    for (const Edit& edit : edits) {
        for (const auto& [next, nextName] : nexts) {
            SCOPED_TRACE(std::string(edit.name) + ", then " + nextName);
            startAfresh();
            world->readAtStart = [this] { return readSettingsFile(configPath).settings; };
            editByHand(configPath, serverLines + credentialLines);
            const ProxySettings started = readSettingsFile(configPath).settings;
            browserSignIn = [&, next](const std::vector<std::string>&, std::string,
                                      const BrowserNotStartedNotice&) -> FronteggTokenCredentials {
                if (next == Next::signInCancelled) {
                    QTimer::singleShot(0, [&] { handler->retriever().cancelSignIn(); });
                    webNew::waitOnTimer(30s);
                    ADD_FAILURE() << "the sign-in went on";
                }
                return {"new-client", "new-secret"};
            };
            build();
            if (edit.adoptedAfter) {
                editByHand(configPath, *edit.adoptedAfter);
                world->add().settings = readSettingsFile(configPath).settings;
                handler->checkProcess();
                ASSERT_EQ(handler->status(), ProxyStatus::running);
            } else {
                handler->restartProcess();
            }
            const int startsBefore = world->starts;
            const ProxySettings before = running().settings;
            ConfigEditor& editor = handler->configEditor();
            if (next == Next::editorOpenBefore) {
                editor.copyFromConfig();
            }
            if (edit.first) {
                editByHand(configPath, *edit.first);
                runTicks(2);
            }
            editByHand(configPath, edit.bytes);
            const std::optional<std::string> edited = bytesOf(configPath);
            const SettingsFileState read = readSettingsFile(configPath);
            // Told at once, before the change has settled.
            showMenu();
            EXPECT_EQ(statusAction()->text().contains("no server is set"),
                      !read.savedAsUtf16 && read.settings.server.host.isEmpty());
            runTicks(2);
            EXPECT_EQ(world->starts, startsBefore + edit.restarts);
            const ProxySettings followed = read.savedAsUtf16 ? before : read.settings;
            EXPECT_EQ(running().settings, followed);
            EXPECT_EQ(bytesOf(configPath), edited);

            const int startsAfterEdit = world->starts;
            ProxySettings expected = followed;
            IniKeys expectedKeys = keysOf(edited);
            bool restarts = false;
            switch (next) {
            case Next::editorOpenAfter:
                editor.copyFromConfig();
                EXPECT_EQ(editor.findChild<QLineEdit*>("leHost")->text(),
                          read.settings.server.host);
                EXPECT_EQ(editor.findChild<QLineEdit*>("lePort")->text(),
                          QString::number(read.settings.server.port));
                [[fallthrough]];
            case Next::editorOpenBefore:
                editor.findChild<QLineEdit*>("leHost")->setText("typed.example");
                editor.accept();
                if (!read.savedAsUtf16) {
                    expected.server.host = "typed.example";
                    expectedKeys.insert("Server/host", {"typed.example"});
                    restarts = true;
                }
                break;
            case Next::signInCancelled:
            case Next::signInSucceeds:
                handler->retriever().retrieveViaAuthentication();
                if (next == Next::signInSucceeds && !read.savedAsUtf16) {
                    const FronteggTokenCredentials stored =
                        readSettingsFile(configPath).settings.credentials;
                    EXPECT_FALSE(stored.clientId.empty());
                    EXPECT_NE(stored.clientId, started.credentials.clientId);
                    expected.credentials = stored;
                    expectedKeys.insert("Credentials/clientId",
                                        {QString::fromStdString(stored.clientId)});
                    expectedKeys.insert("Credentials/secret",
                                        {QString::fromStdString(stored.secret)});
                    restarts = true;
                }
                break;
            }
            if (restarts) {
                EXPECT_EQ(keysOf(bytesOf(configPath)), expectedKeys);
            } else {
                EXPECT_EQ(bytesOf(configPath), edited);
            }
            EXPECT_EQ(world->starts, startsAfterEdit + (restarts ? 1 : 0));
            runTicks(3);
            EXPECT_EQ(world->starts, startsAfterEdit + (restarts ? 1 : 0));
            EXPECT_EQ(running().settings, expected);
        }
    }
}

// An update has removed the proxy's file and not yet put the new one in place, left it without
// its execute permission, or put a script in its place whose interpreter is missing: the proxy
// found running goes on, and is replaced once the file can be started again. Each is told as what
// it is, with what to do.
TEST_F(HandlerTest, ARunningProxyWhoseProgramFileCannotBeStartedIsKeptUntilItCan) {
    const QString interpreter =
        "the #! interpreter \"/opt/py/bin/python3\" of the program file is missing";
    const struct {
        const char* name;
        ProgramFileState file;
        QString balloon;
        QString note; // as the status line shows it, and the tooltip with a capital
    } cases[] = {
        {"missing", missingProgramFile,
         "The proxy's program file /opt/plandeck/qbd-remote-proxy cannot be started: the program "
         "file is missing. The running proxy is kept until it can, then it is replaced.",
         "the running proxy is kept while the program file is missing: copy the new build in"},
        {"not executable",
         {ProgramFault::notExecutable, FaultyFile::program,
          "the program file is not executable for this user"},
         "The proxy's program file /opt/plandeck/qbd-remote-proxy cannot be started: the program "
         "file is not executable for this user. The running proxy is kept until it can, then it "
         "is replaced.",
         "the running proxy is kept while the program file is not executable for this user: make "
         "it executable (chmod +x)"},
        {"interpreter missing",
         {ProgramFault::missing, FaultyFile::interpreter, interpreter.toStdString()},
         "The proxy's program file /opt/plandeck/qbd-remote-proxy cannot be started: " +
             interpreter + ". The running proxy is kept until it can, then it is replaced.",
         "the running proxy is kept while " + interpreter + ": install the interpreter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        world->add(); // runs from before the update
        world->programFile = c.file;
        webtest::CollectingLog log(true);
        build();
        handler->restartProcess();
        EXPECT_EQ(world->stops(), 0);
        EXPECT_EQ(world->starts, 0);
        EXPECT_EQ(handler->status(), ProxyStatus::running);
        EXPECT_TRUE(handler->isWaitingForTheProgramFile());
        EXPECT_EQ(shown->balloons, std::vector<QString>{c.balloon});
        EXPECT_TRUE(std::ranges::count(log.at(spdlog::level::warn), c.balloon.toStdString()) == 1);
        EXPECT_TRUE(shown->boxes.empty());
        showMenu();
        EXPECT_EQ(statusAction()->text(), "Running (" + c.note + ")");
        EXPECT_EQ(trayIcon->toolTip(), Handler::applicationTitle + "\nT" + c.note.mid(1));

        // A settings change waits for the file too.
        writeInPlace(configPath, "[Server]\nhost=new.example\n");
        runTicks(4);
        EXPECT_EQ(world->stops(), 0);
        EXPECT_EQ(shown->balloons.size(), 1u);

        world->programFile = {};
        runTicks(1);
        EXPECT_EQ(world->stops(), 1);
        EXPECT_EQ(world->starts, 1);
        EXPECT_FALSE(handler->isWaitingForTheProgramFile());
        showMenu();
        EXPECT_EQ(statusAction()->text(), "Running");
        EXPECT_EQ(trayIcon->toolTip(), Handler::applicationTitle);
        runTicks(2);
        EXPECT_EQ(world->starts, 1);
    }
}

// The file goes from missing to there but not executable while the proxy is kept: the new
// reason is told once.
TEST_F(HandlerTest, AProgramFileThatIsBackButNotExecutableIsToldAsSuch) {
    world->add();
    world->programFile = missingProgramFile;
    build();
    handler->restartProcess();
    ASSERT_EQ(shown->balloons.size(), 1u);
    world->programFile = {ProgramFault::notExecutable, FaultyFile::program,
                          "the program file is not executable for this user"};
    runTicks(3);
    ASSERT_EQ(shown->balloons.size(), 2u);
    EXPECT_TRUE(shown->balloons.back().contains("is not executable"));
    EXPECT_EQ(world->stops(), 0);
    EXPECT_TRUE(handler->isWaitingForTheProgramFile());
}

// No proxy runs and its start fails for a reason that its program file tells: the status line and
// the tooltip say why, with what to do about it as for a kept proxy, through the quick tries and
// the slow pace; a cause that changes between the tries is told as it is now, and one that goes
// leaves "Proxy down" alone.
TEST_F(HandlerTest, NoProxyForAKnownCauseIsToldWithWhatToDoWhileTheCauseLasts) {
    const ProgramFileState notExecutable{ProgramFault::notExecutable, FaultyFile::program,
                                         "the program file is not executable for this user"};
    const QString notExecutableNote = "the proxy cannot be started while the program file is not "
                                      "executable for this user: make it executable (chmod +x)";
    const QString interpreter =
        "the #! interpreter \"/opt/py/bin/python3\" of the program file is missing";
    const struct {
        const char* name;
        ProgramFileState file;
        QString note; // as the status line shows it, and the tooltip with a capital
    } cases[] = {
        {"missing", missingProgramFile,
         "the proxy cannot be started while the program file is missing: copy the new build in"},
        {"not executable", notExecutable, notExecutableNote},
        {"interpreter missing",
         {ProgramFault::missing, FaultyFile::interpreter, interpreter.toStdString()},
         "the proxy cannot be started while " + interpreter + ": install the interpreter"},
    };
    const auto told = [&](const QString& name, const QString& note) {
        showMenu();
        EXPECT_EQ(statusAction()->text(), name + " (" + note + ")");
        EXPECT_EQ(trayIcon->toolTip(), Handler::applicationTitle + "\nT" + note.mid(1));
    };
    // A slow try is due within this many ticks.
    const int slowTicks =
        static_cast<int>(Handler::slowRetryPeriod / Handler::supervisionPeriod) + 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        world->failStart = true;
        world->programFile = c.file;
        build();
        action("Start remote proxy")->trigger();
        ASSERT_EQ(handler->status(), ProxyStatus::down);
        told("Proxy down", c.note);
        handler->checkProcess();
        ASSERT_EQ(handler->status(), ProxyStatus::restarting);
        told("Restarting", c.note);
        runTicks(20);
        ASSERT_TRUE(handler->isSlowPace());
        told("Proxy down", c.note);

        // Between the slow tries, the cause changes, then goes: the next tick tells it.
        world->programFile = c.file == notExecutable ? missingProgramFile : notExecutable;
        runTicks(1);
        told("Proxy down", c.file == notExecutable
                               ? "the proxy cannot be started while the program file is missing: "
                                 "copy the new build in"
                               : notExecutableNote);
        world->programFile = {};
        runTicks(1);
        ASSERT_EQ(handler->status(), ProxyStatus::down);
        showMenu();
        EXPECT_EQ(statusAction()->text(), "Proxy down");
        EXPECT_EQ(trayIcon->toolTip(), Handler::applicationTitle);

        world->failStart = false;
        runTicks(slowTicks);
        ASSERT_EQ(handler->status(), ProxyStatus::running);
        showMenu();
        EXPECT_EQ(statusAction()->text(), "Running");
    }
}

// What a failed start told goes once a proxy runs, though no tick has looked at the program file
// since, and once "Stop remote proxy" ends the tries.
TEST_F(HandlerTest, TheCauseOfAFailedStartGoesOnceAProxyRunsOrTheProxyIsStopped) {
    enum class Way { delayedStart, adoption, stop };
    const struct {
        const char* name;
        Way way;
        QString line;
    } cases[] = {{"the delayed start succeeds", Way::delayedStart, "Running"},
                 {"a proxy started otherwise is adopted", Way::adoption, "Running"},
                 {"stopped", Way::stop, "Stopped"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        world->failStart = true;
        world->programFile = missingProgramFile;
        build();
        action("Start remote proxy")->trigger();
        showMenu();
        ASSERT_EQ(statusAction()->text(), "Proxy down (the proxy cannot be started while the "
                                          "program file is missing: copy the new build in)");
        switch (c.way) {
        case Way::delayedStart:
            handler->checkProcess(); // schedules it; ticks look at nothing until it has run
            world->failStart = false;
            world->programFile = {};
            fireScheduled();
            break;
        case Way::adoption:
            world->add(); // the file still missing
            runTicks(1);
            break;
        case Way::stop:
            action("Stop remote proxy")->trigger();
            runTicks(1);
            break;
        }
        showMenu();
        EXPECT_EQ(statusAction()->text(), c.line);
        EXPECT_EQ(trayIcon->toolTip(), Handler::applicationTitle);
    }
}

// A narrow screen, a host that the proxy cannot use and a program file without its execute
// permission, with the running proxy kept and with none: the status line keeps each way out after
// its own note, and fits wherever the ways out do, their notes cut down to an ellipsis alone if
// need be; the tooltip keeps both notes whole.
TEST_F(HandlerTest, OnANarrowScreenEachWayOutFollowsItsOwnNote) {
    const QString editWayOut = "use \"Edit configuration\"";
    const QString fileWayOut = "make it executable (chmod +x)";
    const QString why = "the program file is not executable for this user";
    const QString ellipsis = QStringLiteral("\u2026");
    const struct {
        const char* name;
        bool kept;
        QString status;
        QString fileNote;
    } cases[] = {{"kept", true, "Running", "the running proxy is kept while " + why},
                 {"none", false, "Proxy down", "the proxy cannot be started while " + why}};
    const QRegularExpression shape("^(.+) \\((.+): " + QRegularExpression::escape(editWayOut) +
                                   "; (.+): " + QRegularExpression::escape(fileWayOut) + "\\)$");
    // Up to its first ellipsis, the start of the note; whole without one.
    const auto startOf = [&](const QString& note, const QString& told) {
        const int cut = told.indexOf(ellipsis);
        return cut < 0 ? told == note : note.startsWith(told.left(cut));
    };
    for (const auto& c : cases) {
        const QString shortest = c.status + " (" + ellipsis + ": " + editWayOut + "; " + ellipsis +
                                 ": " + fileWayOut + ")";
        const auto show = [&](int width) {
            startAfresh();
            menuRoom = [width] { return width; };
            editByHand(configPath, "[Server]\nhost=fe80::1\nport=4443\n");
            world->programFile = {ProgramFault::notExecutable, FaultyFile::program,
                                  why.toStdString()};
            if (c.kept) {
                world->add(); // runs from before the update
            } else {
                world->failStart = true;
            }
            build();
            handler->restartProcess();
            showMenu();
        };
        // The menu's width with the ways out alone, in this platform's font.
        show(1 << 20);
        // The host's note, whose words name this machine's interfaces.
        const std::vector<TrayNote> settingsNotes = settingsFileNotes(readSettingsFile(configPath));
        ASSERT_EQ(settingsNotes.size(), 1u);
        ASSERT_EQ(settingsNotes[0].wayOut, editWayOut);
        const QString hostNote =
            settingsNotes[0].before + settingsNotes[0].value.value_or("") + settingsNotes[0].after;
        ASSERT_TRUE(hostNote.startsWith("the settings file's Server/host is \"fe80::1\", not "))
            << hostNote.toStdString();
        statusAction()->setText(shortest);
        const int waysOut = handler->menu().sizeHint().width();
        // The reported screen's 640 px among them.
        for (const int width : {waysOut - 1, waysOut, waysOut + 40, 640, 800, 1280}) {
            SCOPED_TRACE(c.name + std::string(" at ") + std::to_string(width));
            show(width);
            const QString line = statusAction()->text();
            const QRegularExpressionMatch match = shape.match(line);
            ASSERT_TRUE(match.hasMatch()) << line.toStdString();
            EXPECT_EQ(match.captured(1), c.status);
            EXPECT_TRUE(startOf(hostNote, match.captured(2))) << line.toStdString();
            EXPECT_TRUE(startOf(c.fileNote, match.captured(3))) << line.toStdString();
            if (width >= waysOut) {
                EXPECT_LE(handler->menu().sizeHint().width(), width) << line.toStdString();
            } else {
                EXPECT_EQ(line, shortest);
            }
            EXPECT_EQ(trayIcon->toolTip().toStdString(),
                      (Handler::applicationTitle + "\nT" + hostNote.mid(1) + ": " + editWayOut +
                       "\nT" + c.fileNote.mid(1) + ": " + fileWayOut)
                          .toStdString());
        }
    }
}

// Two proxies of the program folder run: one that a controller before this one could not
// recognise is among them. A restart, "Stop remote proxy" and "Exit" end both; after a restart
// one runs.
TEST_F(HandlerTest, EndsEveryProxyOfTheProgramFolder) {
    enum class Way { restart, stop, exit };
    for (const Way way : {Way::restart, Way::stop, Way::exit}) {
        SCOPED_TRACE(static_cast<int>(way));
        startAfresh();
        world->add({.pid = 71});
        world->add({.pid = 72});
        FakeProxy& elsewhere = world->add({.exePath = L"/home/ann/qbd-remote-proxy"});
        build();
        switch (way) {
        case Way::restart:
            handler->restartProcess();
            EXPECT_EQ(world->starts, 1);
            EXPECT_TRUE(world->last().running);
            EXPECT_EQ(handler->status(), ProxyStatus::running);
            break;
        case Way::stop:
            handler->checkProcess(); // adopts the first
            action("Stop remote proxy")->trigger();
            EXPECT_EQ(handler->status(), ProxyStatus::stopped);
            break;
        case Way::exit:
            handler->exitProgram("Exit");
            EXPECT_EQ(quits, 1);
            break;
        }
        EXPECT_EQ(world->processes[0]->stops, 1);
        EXPECT_EQ(world->processes[1]->stops, 1);
        EXPECT_TRUE(elsewhere.running);
        EXPECT_EQ(elsewhere.stops, 0);
    }
}

// Whenever a proxy ends that the controller did not stop, the log says how; one adopted, not
// started, cannot tell, and the log says that instead. A proxy the controller stops is not
// reported so.
TEST_F(HandlerTest, LogsHowEachProxyThatItDidNotStopEnded) {
    const struct {
        const char* name;
        std::optional<ProcessEnd> end; // nothing: adopted, it ends unread
        std::string logged;
    } cases[] = {
        {"exit code", ProcessEnd{ProcessEnd::Way::exited, 3},
         "The proxy (pid 1001) ended with exit code 3"},
        {"signal", ProcessEnd{ProcessEnd::Way::killed, SIGTERM},
         "The proxy (pid 1001) was ended by signal 15 (SIGTERM: Terminated); it did not crash"},
        {"crash", ProcessEnd{ProcessEnd::Way::dumpedCore, SIGSEGV},
         "The proxy (pid 1001) crashed: signal 11 (SIGSEGV: Segmentation fault), core dumped"},
        {"adopted", std::nullopt,
         "The proxy (pid 77) has ended; how cannot be read: this controller adopted it, it did "
         "not start it"},
    };
    const auto endsLogged = [](webtest::CollectingLog& log) {
        std::vector<std::string> found;
        for (const std::string& text : log.at(spdlog::level::warn)) {
            if (text.starts_with("The proxy (pid ")) {
                found.push_back(text);
            }
        }
        return found;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        if (!c.end) {
            world->add({.pid = 77});
        }
        webtest::CollectingLog log(true);
        build();
        if (c.end) {
            handler->restartProcess();
            ASSERT_EQ(world->starts, 1);
            world->killLast(*c.end);
        } else {
            handler->checkProcess(); // adopts it
            ASSERT_EQ(world->starts, 0);
            world->last().running = false;
            world->last().exitCode = -1;
        }
        now += 6001ms;
        handler->checkProcess();
        EXPECT_EQ(endsLogged(log), std::vector<std::string>{c.logged});

        // Stopped by the controller: nothing more.
        ASSERT_EQ(handler->status(), ProxyStatus::running);
        handler->stopProxy();
        EXPECT_EQ(endsLogged(log).size(), 1u);
    }
}

TEST_F(HandlerTest, RestartStartsTheProxyFromTheProgramFolder) {
    build();
    handler->restartProcess();
    EXPECT_EQ(world->starts, 1);
    EXPECT_EQ(world->startedPath, L"/opt/plandeck/qbd-remote-proxy");
    EXPECT_EQ(world->askedPath, ownProxy);
    EXPECT_EQ(handler->status(), ProxyStatus::running);
    EXPECT_EQ(shown->balloons, std::vector<QString>{"Process started successfully"});

    // Running: a restart stops it first.
    handler->restartProcess();
    EXPECT_EQ(world->stops(), 1);
    EXPECT_EQ(world->starts, 2);
}

TEST_F(HandlerTest, ProxyGoneAfterALongRunIsRestartedAtOnce) {
    build();
    handler->restartProcess();
    world->endLast();
    now += 6001ms;
    handler->checkProcess();
    EXPECT_EQ(world->starts, 2);
    EXPECT_TRUE(scheduled.empty());
    EXPECT_EQ(handler->tryCount(), 0u);
    EXPECT_EQ(handler->status(), ProxyStatus::running);
}

TEST_F(HandlerTest, QuickDeathsBackOffThenSupervisionSlowsDown) {
    build();
    handler->restartProcess();
    const std::chrono::milliseconds delays[] = {10000ms, 20000ms, 40000ms};
    for (std::uint64_t i = 0; i < 3; ++i) {
        world->endLast();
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
    world->endLast();
    now += 1000ms;
    handler->checkProcess();
    EXPECT_EQ(handler->status(), ProxyStatus::down);
    EXPECT_TRUE(handler->isSlowPace());
    ASSERT_EQ(shown->boxes.size(), 1u);
    EXPECT_EQ(shown->boxes[0].first, "Process failed to start after maximum retries");
    EXPECT_EQ(shown->boxes[0].second, "Norvik Plandeck QuickBooks Remote Proxy");

    handler->checkProcess();
    handler->checkProcess();
    EXPECT_EQ(shown->boxes.size(), 1u);
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].delay, 300000ms);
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
    world->endLast(69);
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
    world->add(); // started by hand
    build();
    action("Start remote proxy")->trigger();
    EXPECT_EQ(world->starts, 0);
    EXPECT_EQ(handler->status(), ProxyStatus::running);
    EXPECT_EQ(shown->balloons, std::vector<QString>{"Process already running"});
}

TEST_F(HandlerTest, FailedStartShowsTheErrorAndSupervisionRetries) {
    webtest::CollectingLog log(true);
    world->failStart = true;
    build();
    handler->restartProcess();
    EXPECT_EQ(handler->status(), ProxyStatus::down);
    ASSERT_EQ(shown->boxes.size(), 1u);
    EXPECT_EQ(shown->boxes[0].first, "Unable to run QuickBooks Remote Proxy." + logHint);
    // The box sends the person to the log, which says why.
    EXPECT_EQ(
        log.at(spdlog::level::err),
        std::vector<std::string>{"Exception occurred while starting process: " + startFailure});
    handler->checkProcess();
    EXPECT_EQ(scheduled.size(), 1u);
}

const QString runFailedText = "Unable to run QuickBooks Remote Proxy." + logHint;
const QString maximumRetriesText = "Process failed to start after maximum retries";

// The proxy ran a while, then its program could no longer be started.
TEST_F(HandlerTest, FailedStartsAfterALongRunCountTowardTheMaximum) {
    build();
    handler->restartProcess();
    now += 12s;
    world->endLast();
    world->failStart = true;
    runTicks(60);
    EXPECT_EQ(handler->status(), ProxyStatus::down);
    EXPECT_EQ(handler->tryCount(), Handler::MAX_TRIES);
    EXPECT_EQ(world->starts, 1);
    // The immediate start and the two delayed ones failed; then supervision slowed down.
    EXPECT_EQ(boxCount(runFailedText), 3u);
    EXPECT_EQ(boxCount(maximumRetriesText), 1u);
    ASSERT_FALSE(shown->boxes.empty());
    EXPECT_EQ(shown->boxes.back().first, maximumRetriesText);
    EXPECT_TRUE(handler->isSlowPace());
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].delay, Handler::slowRetryPeriod);
}

TEST_F(HandlerTest, FailedStartFromTheMenuCountsAsATry) {
    world->failStart = true;
    build();
    action("Start remote proxy")->trigger();
    EXPECT_EQ(handler->tryCount(), 1u);
    handler->checkProcess();
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].delay, 20000ms);
    // The delayed restart's own failure was counted when it was scheduled.
    fireScheduled();
    EXPECT_EQ(handler->tryCount(), 2u);
    EXPECT_EQ(boxCount(runFailedText), 2u);
}

// Supervision keeps ticking while a box is open; it must find the state the box reports.
TEST_F(HandlerTest, StateIsSetBeforeTheBoxesThatSlowOrEndSupervision) {
    shown->closeAtOnce = false;
    std::vector<ProxyStatus> statusInBox;
    build();
    handler->restartProcess();
    for (int i = 0; i < 3; ++i) {
        world->endLast();
        now += 1s;
        handler->checkProcess();
        fireScheduled();
    }
    world->endLast();
    now += 1s;
    handler->checkProcess();
    ASSERT_EQ(shown->open.size(), 1u);
    statusInBox.push_back(handler->status());
    EXPECT_TRUE(handler->isSlowPace());
    handler->checkProcess();
    shown->closeFirst();
    EXPECT_EQ(boxCount(maximumRetriesText), 1u);

    action("Start remote proxy")->trigger();
    EXPECT_FALSE(handler->isSlowPace());
    world->endLast(69);
    handler->checkProcess();
    ASSERT_EQ(shown->open.size(), 1u);
    statusInBox.push_back(handler->status());
    handler->checkProcess();
    shown->closeFirst();

    EXPECT_EQ(shown->boxes.size(), 2u);
    EXPECT_EQ(statusInBox, (std::vector{ProxyStatus::down, ProxyStatus::stopped}));
    EXPECT_EQ(shown->mostOpen, 1u);
    // The slow try of the slow pace that "Start" ended starts nothing.
    fireScheduled();
    EXPECT_EQ(world->starts, 5);
    EXPECT_EQ(handler->status(), ProxyStatus::stopped);
}

TEST_F(HandlerTest, NoBoxOpensWhileAnotherIsOpenAndSupervisionGoesOn) {
    shown->closeAtOnce = false;
    build();
    handler->restartProcess();
    now += 12s;
    world->endLast();
    world->failStart = true;
    runTicks(1);
    ASSERT_EQ(shown->open.size(), 1u);
    // Five minutes with the first box open: the delayed restarts fail too, and supervision
    // slows down.
    runTicks(60);
    EXPECT_EQ(handler->status(), ProxyStatus::down);
    EXPECT_TRUE(handler->isSlowPace());
    EXPECT_EQ(handler->tryCount(), Handler::MAX_TRIES);
    EXPECT_EQ(shown->boxes.size(), 1u);
    // The failures behind the open box are not shown again; the end of supervision follows it.
    shown->closeFirst();
    shown->closeFirst();
    EXPECT_TRUE(shown->open.empty());
    EXPECT_EQ(shown->mostOpen, 1u);
    EXPECT_EQ(shown->boxes, (std::vector<std::pair<QString, QString>>{
                                {runFailedText, Handler::applicationTitle},
                                {maximumRetriesText, Handler::applicationTitle}}));
}

// The proxy's file cannot be run for longer than the quick tries last (an update, a virus scan),
// then it can again; the box stays open, or has been closed.
TEST_F(HandlerTest, ProxyRunsAgainOnceItsFileIsUsableAfterTheLastTry) {
    // A slow try is due within this many ticks.
    const int slowTicks =
        static_cast<int>(Handler::slowRetryPeriod / Handler::supervisionPeriod) + 1;
    for (const bool closeAtOnce : {true, false}) {
        SCOPED_TRACE(closeAtOnce ? "box closed" : "box open");
        startAfresh();
        shown->closeAtOnce = closeAtOnce;
        build();
        handler->restartProcess();
        now += 12s;
        world->endLast();
        world->failStart = true;
        runTicks(20); // the three quick tries last about 65 s
        ASSERT_TRUE(handler->isSlowPace());
        EXPECT_EQ(boxCount(maximumRetriesText), closeAtOnce ? 1u : 0u);
        // An hour of slow tries: none starts it, none shows a box.
        runTicks(720);
        EXPECT_EQ(world->starts, 1);
        EXPECT_EQ(handler->status(), ProxyStatus::down);
        EXPECT_EQ(boxCount(maximumRetriesText), closeAtOnce ? 1u : 0u);
        EXPECT_EQ(boxCount(runFailedText), closeAtOnce ? 3u : 1u);
        showMenu();
        EXPECT_EQ(statusAction()->text(), "Proxy down");
        EXPECT_TRUE(action("Start remote proxy")->isEnabled());
        EXPECT_TRUE(action("Stop remote proxy")->isEnabled());

        // Usable again: the next slow try, at most five minutes later, starts it.
        world->failStart = false;
        shown->balloons.clear();
        runTicks(slowTicks);
        EXPECT_EQ(world->starts, 2);
        EXPECT_EQ(handler->status(), ProxyStatus::running);
        EXPECT_EQ(shown->balloons, std::vector<QString>{"Process started successfully"});
        showMenu();
        EXPECT_EQ(statusAction()->text(), "Running");

        // It ends again within a minute: the next slow try starts it again.
        world->endLast();
        runTicks(1);
        EXPECT_EQ(world->starts, 2);
        EXPECT_EQ(handler->status(), ProxyStatus::down);
        runTicks(slowTicks);
        EXPECT_EQ(world->starts, 3);
        runTicks(720);
        EXPECT_EQ(world->starts, 3);
        EXPECT_EQ(handler->status(), ProxyStatus::running);
        EXPECT_FALSE(handler->isSlowPace());

        // The boxes already asked for, and no other.
        while (!shown->open.empty()) {
            shown->closeFirst();
        }
        EXPECT_EQ(boxCount(maximumRetriesText), 1u);
        EXPECT_EQ(boxCount(runFailedText), closeAtOnce ? 3u : 1u);
        EXPECT_EQ(shown->mostOpen, 1u);
    }
}

const ProgramFileState busyProgramFile{
    ProgramFault::beingCopied, FaultyFile::program,
    "the program file is still being copied in (a process holds it open for writing: Text file "
    "busy)"};
const QString changedNote = "the proxy cannot be started while the program file is still being "
                            "copied in (it has changed since the last look): wait until the copy "
                            "ends";

// A start that finds the program file still being copied in is told so and acted on as such,
// though a look made a moment later finds the copy ended: no box, no try, and the proxy starts at
// the next check, whatever made the start.
TEST_F(HandlerTest, AStartThatFindsTheFileBeingCopiedInWaitsForTheNextCheckWithoutABoxOrATry) {
    enum class Start { person, scheduledTry, keptProxyReplaced };
    const struct {
        const char* name;
        Start start;
        ProgramFileState found; // by the start, not by the look after it
    } cases[] = {
        {"the person's Start, changed since the last look", Start::person, changedProgramFile},
        {"the person's Start, text file busy", Start::person, busyProgramFile},
        {"a scheduled try", Start::scheduledTry, changedProgramFile},
        {"a kept proxy replaced, text file busy", Start::keptProxyReplaced, busyProgramFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        build();
        std::uint64_t triesBefore = 0;
        switch (c.start) {
        case Start::person:
            world->failStart = true;
            world->startCause = c.found;
            action("Start remote proxy")->trigger();
            break;
        case Start::scheduledTry:
            handler->restartProcess();
            world->endLast();
            handler->checkProcess();
            ASSERT_TRUE(handler->isRestartPending());
            triesBefore = handler->tryCount();
            world->failStart = true;
            world->startCause = c.found;
            fireScheduled();
            break;
        case Start::keptProxyReplaced:
            handler->restartProcess();
            world->programFile = missingProgramFile;
            handler->restartProcess(); // kept while the file is missing
            ASSERT_TRUE(handler->isWaitingForTheProgramFile());
            world->programFile = {};
            world->failStart = true;
            world->startCause = c.found;
            handler->checkProcess(); // can be started again: stopped, then refused
            EXPECT_EQ(world->stops(), 1);
            break;
        }
        EXPECT_EQ(handler->status(), ProxyStatus::down);
        EXPECT_TRUE(shown->boxes.empty());
        EXPECT_EQ(handler->tryCount(), triesBefore);
        EXPECT_TRUE(scheduled.empty());
        showMenu();
        EXPECT_EQ(statusAction()->text(), "Proxy down (the proxy cannot be started while " +
                                              QString::fromStdString(c.found.why) +
                                              ": wait until the copy ends)");

        // The copy has ended: the next check starts the new build.
        const int startsBefore = world->starts;
        world->failStart = false;
        world->startCause.reset();
        runTicks(1);
        EXPECT_EQ(handler->status(), ProxyStatus::running);
        EXPECT_EQ(world->starts, startsBefore + 1);
        EXPECT_TRUE(shown->boxes.empty());
        runTicks(30);
        EXPECT_EQ(world->starts, startsBefore + 1);
        showMenu();
        EXPECT_EQ(statusAction()->text(), "Running");
    }
}

// Start while the new build is not there yet, then the copy during the wait for the next try: the
// status line follows the file at every check, and the new build starts at the first check that
// finds it whole, not at the pending try, which then starts nothing and shows nothing.
TEST_F(HandlerTest, ACopyMadeWhileATryIsPendingIsFollowedAndStartsTheNewBuildAtOnce) {
    world->failStart = true;
    world->programFile = missingProgramFile;
    build();
    action("Start remote proxy")->trigger();
    ASSERT_EQ(boxCount(runFailedText), 1u); // before the copy
    handler->checkProcess();
    ASSERT_TRUE(handler->isRestartPending());
    ASSERT_EQ(scheduled.size(), 1u);
    ASSERT_EQ(scheduled[0].delay, 20000ms);
    const std::uint64_t tries = handler->tryCount();

    world->programFile = changedProgramFile;
    world->startCause.reset();
    now += 5s;
    handler->checkProcess();
    showMenu();
    EXPECT_EQ(statusAction()->text(), "Restarting (" + changedNote + ")");
    EXPECT_EQ(trayIcon->toolTip(), Handler::applicationTitle + "\nT" + changedNote.mid(1));
    EXPECT_FALSE(action("Start remote proxy")->isEnabled());

    world->programFile = {};
    world->failStart = false;
    now += 5s;
    handler->checkProcess();
    EXPECT_EQ(handler->status(), ProxyStatus::running);
    EXPECT_EQ(world->starts, 1);
    EXPECT_FALSE(handler->isRestartPending());
    EXPECT_EQ(handler->tryCount(), tries);
    showMenu();
    EXPECT_EQ(statusAction()->text(), "Running");
    EXPECT_TRUE(action("Stop remote proxy")->isEnabled());

    // The try that was pending comes due: it neither starts another nor says anything.
    shown->balloons.clear();
    runTicks(10);
    EXPECT_EQ(world->starts, 1);
    EXPECT_EQ(world->stops(), 0);
    EXPECT_TRUE(shown->balloons.empty());
    EXPECT_EQ(shown->boxes.size(), 1u);
}

// The start after a copy takes the pending try's place: that try, when it comes due, starts
// nothing, though a later try is pending by then for a new build that ended at once; that one
// starts it at its own time. A new build that fails to start is the pending try's failure,
// counted once.
TEST_F(HandlerTest, AStartAfterACopyIsThePendingTryWhichThenStartsNothing) {
    for (const bool newBuildStarts : {true, false}) {
        SCOPED_TRACE(newBuildStarts ? "a build that starts, then ends at once"
                                    : "a build that fails to start");
        startAfresh();
        world->failStart = true;
        world->programFile = missingProgramFile;
        build();
        action("Start remote proxy")->trigger();
        handler->checkProcess();
        ASSERT_TRUE(handler->isRestartPending());
        ASSERT_EQ(scheduled.size(), 1u);
        const auto staleDue = scheduled.front().due;
        const std::uint64_t tries = handler->tryCount();
        const std::size_t boxes = shown->boxes.size();
        world->programFile = changedProgramFile;
        now += 5s;
        handler->checkProcess();

        world->programFile = {};
        if (newBuildStarts) {
            world->failStart = false;
        } else {
            world->startCause =
                ProgramFileState{ProgramFault::none, FaultyFile::program, "Exec format error"};
        }
        now += 5s;
        handler->checkProcess();
        EXPECT_FALSE(handler->isRestartPending());
        EXPECT_EQ(handler->tryCount(), tries);
        if (!newBuildStarts) {
            EXPECT_EQ(world->starts, 0);
            EXPECT_EQ(handler->status(), ProxyStatus::down);
            EXPECT_EQ(shown->boxes.size(), boxes + 1);
            EXPECT_EQ(shown->boxes.back().first, runFailedText);
            continue;
        }
        ASSERT_EQ(world->starts, 1);
        ASSERT_EQ(handler->status(), ProxyStatus::running);

        // It ends at once: the next try is pending when the one it replaced comes due.
        world->endLast();
        now += 1s;
        handler->checkProcess();
        ASSERT_TRUE(handler->isRestartPending());
        EXPECT_EQ(handler->tryCount(), tries + 1);
        const auto nextDue = std::ranges::max_element(scheduled, {}, &Scheduled::due)->due;
        ASSERT_LT(staleDue, nextDue);
        while (now < nextDue - Handler::supervisionPeriod) {
            runTicks(1);
        }
        ASSERT_GT(now, staleDue);
        EXPECT_EQ(world->starts, 1);
        EXPECT_TRUE(handler->isRestartPending());
        runTicks(1);
        EXPECT_EQ(world->starts, 2);
        EXPECT_EQ(handler->status(), ProxyStatus::running);
    }
}

// During the slow pace, a copy that ends is followed at that check, not at the next slow try: a
// build that starts runs from then on; one that cannot be started either is a slow try's failure,
// with no box and no try counted.
TEST_F(HandlerTest, AStartAfterACopyDuringTheSlowPaceKeepsTheSlowPace) {
    for (const bool starts : {true, false}) {
        SCOPED_TRACE(starts ? "a build that starts" : "a build that fails to start");
        startAfresh();
        world->failStart = true;
        world->programFile = missingProgramFile;
        build();
        runTicks(20);
        ASSERT_TRUE(handler->isSlowPace());
        const std::size_t boxes = shown->boxes.size();
        const std::uint64_t tries = handler->tryCount();

        world->programFile = changedProgramFile;
        runTicks(1);
        ASSERT_EQ(scheduled.size(), 1u); // the next slow try
        const auto slowTryDue = scheduled.front().due;
        world->programFile = {};
        if (starts) {
            world->failStart = false;
        } else {
            // It fails for a cause that the file does not show.
            world->startCause =
                ProgramFileState{ProgramFault::none, FaultyFile::program, "Exec format error"};
        }
        runTicks(1);
        ASSERT_LT(now, slowTryDue);
        EXPECT_EQ(world->starts, starts ? 1 : 0);
        EXPECT_EQ(handler->status(), starts ? ProxyStatus::running : ProxyStatus::down);
        EXPECT_TRUE(handler->isSlowPace()); // until it has run a minute
        EXPECT_EQ(shown->boxes.size(), boxes);
        EXPECT_EQ(handler->tryCount(), tries);
        if (starts) {
            continue;
        }

        // Put right: the next slow try starts it.
        world->failStart = false;
        runTicks(static_cast<int>(Handler::slowRetryPeriod / Handler::supervisionPeriod) + 1);
        EXPECT_EQ(handler->status(), ProxyStatus::running);
        EXPECT_EQ(shown->boxes.size(), boxes);
    }
}

// A copy that stopped half-way keeps the running proxy, with a way out that helps.
TEST_F(HandlerTest, ACopyLeftIncompleteKeepsTheRunningProxyAndSaysToCopyAgain) {
    build();
    handler->restartProcess();
    world->programFile = {ProgramFault::beingCopied, FaultyFile::program,
                          "the program file is still being copied in (it is empty)"};
    handler->restartProcess();
    ASSERT_TRUE(handler->isWaitingForTheProgramFile());
    world->programFile = {ProgramFault::leftIncomplete, FaultyFile::program,
                          "the program file is incomplete and no copy goes on (it is empty; it "
                          "has not changed for a minute)"};
    runTicks(1);
    EXPECT_EQ(handler->status(), ProxyStatus::running);
    EXPECT_EQ(world->stops(), 0);
    showMenu();
    EXPECT_EQ(statusAction()->text(),
              "Running (the running proxy is kept while the program file is incomplete and no "
              "copy goes on (it is empty; it has not changed for a minute): remove it and copy "
              "the new build in again)");
    world->programFile = {};
    runTicks(1);
    EXPECT_EQ(world->stops(), 1);
    EXPECT_EQ(world->starts, 2);
}

// A proxy builds its server's address once, at its start: one started while the host's zone named
// no interface connects nowhere, so once the interface appears it is restarted to connect to it.
// An adopted one is judged by the zone at its adoption. The restart is one of the controller's
// own: while the program file cannot be started, the running proxy is kept until it can.
TEST_F(HandlerTest, AProxyStartedWhileTheHostsZoneNamedNoInterfaceIsRestartedOnceItDoes) {
    const struct {
        const char* name;
        bool adopted;
        bool fileMissingWhenItAppears;
    } cases[] = {
        {"started here", false, false},
        {"adopted", true, false},
        {"started here, its program file missing when the interface appears", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        NetworkInterfaces machine = {{.name = "lo", .index = 1, .loopback = true, .up = true}};
        interfaces = [&] { return machine; };
        QSettings(configPath, QSettings::IniFormat).setValue("Server/host", "fe80::9%vx");
        if (c.adopted) {
            world->add(); // left running by the controller before this one
        }
        build();
        if (!c.adopted) {
            handler->restartProcess();
        }
        runTicks(3);
        ASSERT_EQ(handler->status(), ProxyStatus::running);
        const int starts = world->starts;
        EXPECT_EQ(world->stops(), 0); // nothing has changed

        machine.push_back({.name = "vx", .index = 7, .up = true});
        if (c.fileMissingWhenItAppears) {
            world->programFile = missingProgramFile;
            runTicks(3);
            EXPECT_EQ(world->stops(), 0);
            EXPECT_EQ(world->starts, starts);
            EXPECT_TRUE(handler->isWaitingForTheProgramFile());
            world->programFile = {};
        }
        runTicks(1);
        EXPECT_EQ(world->stops(), 1);
        EXPECT_EQ(world->starts, starts + 1);
        EXPECT_EQ(handler->status(), ProxyStatus::running);
        runTicks(3);
        EXPECT_EQ(world->stops(), 1); // once
        EXPECT_EQ(world->starts, starts + 1);
    }
}

// "Stop" and "Exit" during the slow pace end supervision for good.
TEST_F(HandlerTest, StopOrExitDuringTheSlowPaceEndsIt) {
    for (const char* item : {"Stop remote proxy", "Exit"}) {
        SCOPED_TRACE(item);
        startAfresh();
        world->failStart = true;
        build();
        runTicks(20);
        ASSERT_TRUE(handler->isSlowPace());
        ASSERT_EQ(scheduled.size(), 1u);
        showMenu();
        action(item)->trigger();
        EXPECT_FALSE(handler->isSlowPace());

        world->failStart = false;
        runTicks(720);
        EXPECT_EQ(world->starts, 0);
        EXPECT_NE(handler->status(), ProxyStatus::running);
        EXPECT_TRUE(shown->boxes.empty() || shown->boxes.back().first == maximumRetriesText);
    }
}

const QString cancelStartItem = "Cancel the start after the copy";

// While no proxy runs and one is to start once the copy of its program file ends, the person can
// call that start off: the item that stops the proxy is there under a name that says so, and
// nothing starts the proxy afterwards, not the copy's end, a pending try nor a slow one.
TEST_F(HandlerTest, StopWhileAStartWaitsForTheCopysEndCallsItOff) {
    enum class Waiting { afterAStart, withATryPending, duringTheSlowPace };
    const struct {
        const char* name;
        Waiting waiting;
        const char* statusLine;
    } cases[] = {
        {"after a Start", Waiting::afterAStart, "Proxy down"},
        {"with a try pending", Waiting::withATryPending, "Restarting"},
        {"during the slow pace", Waiting::duringTheSlowPace, "Proxy down"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        world->failStart = true;
        build();
        switch (c.waiting) {
        case Waiting::afterAStart:
            world->startCause = changedProgramFile;
            action("Start remote proxy")->trigger();
            break;
        case Waiting::withATryPending:
            world->programFile = missingProgramFile;
            action("Start remote proxy")->trigger();
            handler->checkProcess();
            ASSERT_TRUE(handler->isRestartPending());
            world->programFile = changedProgramFile;
            handler->checkProcess();
            break;
        case Waiting::duringTheSlowPace:
            world->programFile = missingProgramFile;
            runTicks(20);
            ASSERT_TRUE(handler->isSlowPace());
            world->programFile = changedProgramFile;
            runTicks(1);
            break;
        }
        const std::size_t boxes = shown->boxes.size();
        ASSERT_TRUE(handler->isStartAfterACopyWaiting());
        showMenu();
        ASSERT_EQ(statusAction()->text(), QString(c.statusLine) + " (" + changedNote + ")");
        EXPECT_EQ(findAction("Stop remote proxy"), nullptr);
        QAction* cancel = findAction(cancelStartItem);
        ASSERT_NE(cancel, nullptr);
        EXPECT_TRUE(cancel->isEnabled());
        {
            webtest::CollectingLog log(true);
            cancel->trigger();
            EXPECT_EQ(log.at(spdlog::level::info),
                      (std::vector<std::string>{
                          "User clicked on cancel the start after the copy: the proxy is not "
                          "started when the copy ends",
                          "Process is not running",
                          "No proxy was running: none is started until \"Start remote proxy\""}));
        }
        EXPECT_EQ(handler->status(), ProxyStatus::stopped);
        EXPECT_FALSE(handler->isStartAfterACopyWaiting());
        EXPECT_FALSE(handler->isRestartPending());
        EXPECT_FALSE(handler->isSlowPace());

        // The copy ends; an hour goes by.
        world->programFile = {};
        world->startCause.reset();
        world->failStart = false;
        runTicks(720);
        EXPECT_EQ(world->starts, 0);
        EXPECT_EQ(handler->status(), ProxyStatus::stopped);
        EXPECT_EQ(shown->boxes.size(), boxes);
        showMenu();
        EXPECT_EQ(statusAction()->text(), "Stopped");
        EXPECT_EQ(findAction(cancelStartItem), nullptr);
        ASSERT_NE(findAction("Stop remote proxy"), nullptr);
        EXPECT_FALSE(action("Stop remote proxy")->isEnabled());
        action("Start remote proxy")->trigger();
        EXPECT_EQ(world->starts, 1);
        EXPECT_EQ(handler->status(), ProxyStatus::running);
    }
}

// A Stop, or a Cancel of the start after the copy, ends the wait for the copy: a Start after it
// judges the program file as it is then. Checks looked at the file while it was being copied; the
// copy has ended since, and a Start 15 s later starts the new build at once, not as a file
// "changed since the last look".
TEST_F(HandlerTest, AStartAfterStopOrCancelStartsAFileWhoseCopyHasEndedAtOnce) {
    const ProgramFileState written{
        ProgramFault::beingCopied, FaultyFile::program,
        "the program file is still being copied in (process 4711 holds it open for writing)"};
    const struct {
        const char* name;
        bool proxyKept; // a proxy runs, kept while the copy goes on; else a Start waits for it
        QString item;
        std::string stopped; // what the log says of the stop
    } cases[] = {
        {"Cancel of a Start made during the copy", false, cancelStartItem,
         "No proxy was running: none is started until \"Start remote proxy\""},
        {"Stop of a proxy kept during the copy", true, "Stop remote proxy", "Process stopped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startAfresh();
        build();
        if (c.proxyKept) {
            handler->restartProcess();
            world->programFile = written;
            handler->restartProcess();
            ASSERT_TRUE(handler->isWaitingForTheProgramFile());
        } else {
            world->programFile = written;
            world->failStart = true;
            action("Start remote proxy")->trigger();
            ASSERT_TRUE(handler->isStartAfterACopyWaiting());
        }
        // The checks look at the file while the copy writes it.
        for (int tick = 0; tick < 3; ++tick) {
            ++world->fileVersion;
            runTicks(1);
        }
        ASSERT_TRUE(world->lastLook.has_value());
        const int starts = world->starts;
        EXPECT_EQ(world->forgets, 0);

        // The copy ends; before the next check, the person stops.
        ++world->fileVersion;
        world->programFile = {};
        world->failStart = false;
        showMenu();
        {
            webtest::CollectingLog log(true);
            action(c.item)->trigger();
            const auto info = log.at(spdlog::level::info);
            EXPECT_NE(std::ranges::find(info, c.stopped), info.end());
        }
        ASSERT_EQ(handler->status(), ProxyStatus::stopped);
        EXPECT_EQ(world->forgets, 1);
        runTicks(3);
        ASSERT_EQ(world->starts, starts);

        action("Start remote proxy")->trigger();
        EXPECT_EQ(world->forgets, 1);
        EXPECT_EQ(world->starts, starts + 1);
        EXPECT_EQ(handler->status(), ProxyStatus::running);
        EXPECT_EQ(trayIcon->toolTip(), Handler::applicationTitle);
        showMenu();
        EXPECT_EQ(statusAction()->text(), "Running");
        EXPECT_EQ(findAction(cancelStartItem), nullptr);
        EXPECT_TRUE(action("Stop remote proxy")->isEnabled());
        EXPECT_TRUE(shown->boxes.empty());
    }
}

// Only a Stop or a Cancel ends the wait for a copy: a person's Start while a start waits for the
// copy's end is judged against the last check's look, so a file that looks whole while its copy
// still goes on is not started, and the first check that finds it as that Start did starts it.
TEST_F(HandlerTest, APersonsStartWhileAStartWaitsForTheCopyIsJudgedAgainstTheLastCheck) {
    world->programFile = {
        ProgramFault::beingCopied, FaultyFile::program,
        "the program file is still being copied in (process 4711 holds it open for writing)"};
    world->failStart = true;
    build();
    action("Start remote proxy")->trigger();
    ASSERT_TRUE(handler->isStartAfterACopyWaiting());
    ++world->fileVersion;
    runTicks(1);
    ASSERT_TRUE(world->lastLook.has_value());

    // The copy writes on, into a file that looks whole now.
    ++world->fileVersion;
    world->programFile = {};
    world->failStart = false;
    action("Start remote proxy")->trigger();
    EXPECT_EQ(world->starts, 0);
    EXPECT_EQ(world->forgets, 0);
    EXPECT_TRUE(handler->isStartAfterACopyWaiting());
    EXPECT_EQ(handler->status(), ProxyStatus::down);
    EXPECT_TRUE(shown->boxes.empty());
    EXPECT_EQ(handler->tryCount(), 0u);
    showMenu();
    EXPECT_EQ(statusAction()->text(), "Proxy down (" + changedNote + ")");

    runTicks(1);
    EXPECT_EQ(world->starts, 1);
    EXPECT_EQ(handler->status(), ProxyStatus::running);
    EXPECT_TRUE(shown->boxes.empty());
}

// A restart looks at the program file, stops the proxy, then starts the new one: the start is
// compared with the restart's look, so a file that a copy changes while the proxy stops is a copy
// going on, started at the first check that finds it as the start did, with no box and no try.
TEST_F(HandlerTest, ARestartsStartIsComparedWithTheLookTheRestartTook) {
    build();
    handler->restartProcess();
    ASSERT_EQ(world->starts, 1);
    ProxyWorld* const seen = world.get();
    world->onStop = [seen] { ++seen->fileVersion; };

    handler->restartProcess();
    EXPECT_EQ(world->stops(), 1);
    EXPECT_EQ(world->starts, 1);
    EXPECT_EQ(world->forgets, 0);
    EXPECT_EQ(handler->status(), ProxyStatus::down);
    EXPECT_TRUE(handler->isStartAfterACopyWaiting());
    EXPECT_TRUE(shown->boxes.empty());
    EXPECT_EQ(handler->tryCount(), 0u);

    world->onStop = nullptr;
    runTicks(1);
    EXPECT_EQ(world->starts, 2);
    EXPECT_EQ(handler->status(), ProxyStatus::running);
    EXPECT_TRUE(shown->boxes.empty());
    EXPECT_EQ(handler->tryCount(), 0u);
}

// A menu left open while a pending try or a slow try starts the proxy shows what its items now do:
// "Running", stopped by "Stop remote proxy", not "Restarting" or "Proxy down" with Start to click.
TEST_F(HandlerTest, AMenuOpenWhileATryStartsTheProxyShowsItsItemsForTheStartedProxy) {
    for (const bool slowTry : {false, true}) {
        SCOPED_TRACE(slowTry ? "a slow try" : "a pending try");
        startAfresh();
        world->failStart = true;
        build();
        if (slowTry) {
            runTicks(20);
            ASSERT_TRUE(handler->isSlowPace());
        } else {
            handler->restartProcess();
            handler->checkProcess();
            ASSERT_TRUE(handler->isRestartPending());
        }
        ASSERT_EQ(scheduled.size(), 1u);
        handler->menu().popup(QPoint(0, 0));
        ASSERT_TRUE(handler->menu().isVisible());
        EXPECT_EQ(statusAction()->text(), slowTry ? "Proxy down" : "Restarting");

        // The try comes due, with no check after it.
        world->failStart = false;
        now = scheduled.front().due;
        fireDue();
        ASSERT_EQ(handler->status(), ProxyStatus::running);
        EXPECT_EQ(statusAction()->text(), "Running");
        EXPECT_FALSE(action("Start remote proxy")->isEnabled());
        EXPECT_TRUE(action("Stop remote proxy")->isEnabled());
        handler->menu().hide();
    }
}

// A menu left open while the copy ends shows what its items do now: the proxy started at the check
// is stopped by "Stop remote proxy", not by an item that says it calls a start off.
TEST_F(HandlerTest, AMenuOpenWhileTheCopyEndsShowsItsItemsForTheStartedProxy) {
    world->failStart = true;
    build();
    world->startCause = changedProgramFile;
    action("Start remote proxy")->trigger();
    ASSERT_TRUE(handler->isStartAfterACopyWaiting());
    handler->menu().popup(QPoint(0, 0));
    ASSERT_TRUE(handler->menu().isVisible());
    ASSERT_NE(findAction(cancelStartItem), nullptr);

    world->programFile = {};
    world->startCause.reset();
    world->failStart = false;
    runTicks(1);
    ASSERT_EQ(handler->status(), ProxyStatus::running);
    EXPECT_EQ(findAction(cancelStartItem), nullptr);
    ASSERT_NE(findAction("Stop remote proxy"), nullptr);
    EXPECT_TRUE(action("Stop remote proxy")->isEnabled());
    EXPECT_FALSE(action("Start remote proxy")->isEnabled());
    EXPECT_EQ(statusAction()->text(), "Running");
    handler->menu().hide();
}

// A delayed restart that succeeds leaves the count of its tries; a minute's run clears it, so a
// later failure gets all of its quick tries. A minute's run also ends the slow pace.
TEST_F(HandlerTest, TryCounterStartsAgainOnceTheProxyHasRunAMinute) {
    const int minuteTicks = static_cast<int>(Handler::triesResetRun / Handler::supervisionPeriod);
    build();
    handler->restartProcess();
    world->endLast();
    now += 1s;
    handler->checkProcess();
    fireScheduled();
    ASSERT_EQ(world->starts, 2);
    EXPECT_EQ(handler->tryCount(), 1u);
    runTicks(minuteTicks - 1);
    EXPECT_EQ(handler->tryCount(), 1u);
    runTicks(1);
    EXPECT_EQ(handler->tryCount(), 0u);

    // A sign-in restarts it, and the new proxy keeps dying at once: three quick tries again.
    emit handler->retriever().newTenantTokenObtained();
    ASSERT_EQ(world->starts, 3);
    for (int i = 0; i < 3; ++i) {
        world->endLast();
        handler->checkProcess();
        ASSERT_EQ(scheduled.size(), 1u) << i;
        fireScheduled();
    }
    EXPECT_EQ(world->starts, 6);
    EXPECT_TRUE(shown->boxes.empty());
    world->endLast();
    handler->checkProcess();
    EXPECT_EQ(boxCount(maximumRetriesText), 1u);
    ASSERT_TRUE(handler->isSlowPace());

    // The slow try starts it; it runs a minute.
    for (int tick = 0; tick <= 61 && world->starts == 6; ++tick) {
        runTicks(1);
    }
    ASSERT_EQ(world->starts, 7);
    runTicks(minuteTicks - 1);
    EXPECT_TRUE(handler->isSlowPace());
    EXPECT_EQ(handler->tryCount(), Handler::MAX_TRIES);
    runTicks(1);
    EXPECT_FALSE(handler->isSlowPace());
    EXPECT_EQ(handler->tryCount(), 0u);
    EXPECT_EQ(world->starts, 7);
}

// A proxy started by other means (a person, an updater) and adopted is judged as one started
// here from its adoption on: an end after more than 6 s restarts it at once.
TEST_F(HandlerTest, ProxyAdoptedAtTheFirstCheckIsRestartedAtOnceAfterALongRun) {
    world->add(); // left running by the controller before this one
    build();
    runTicks(1);
    ASSERT_EQ(handler->status(), ProxyStatus::running);
    runTicks(24); // two minutes
    world->endLast();
    handler->checkProcess();
    EXPECT_EQ(world->starts, 1);
    EXPECT_TRUE(scheduled.empty());
    EXPECT_EQ(handler->tryCount(), 0u);
    EXPECT_EQ(handler->status(), ProxyStatus::running);
}

// The quick tries are spent and the program file still cannot be started; a person starts the
// proxy by other means. Once it has run a minute since its adoption, the slow pace is over:
// its later end restarts it at once. One that ends within its minute leaves the slow pace be.
TEST_F(HandlerTest, ProxyAdoptedDuringTheSlowPaceEndsItOnceItHasRunAMinute) {
    const int minuteTicks = static_cast<int>(Handler::triesResetRun / Handler::supervisionPeriod);
    world->failStart = true;
    build();
    handler->restartProcess();
    runTicks(20);
    ASSERT_TRUE(handler->isSlowPace());

    world->add();
    runTicks(1);
    ASSERT_EQ(handler->status(), ProxyStatus::running);
    runTicks(minuteTicks - 2);
    world->endLast();
    runTicks(1);
    EXPECT_EQ(handler->status(), ProxyStatus::down);
    EXPECT_TRUE(handler->isSlowPace());
    EXPECT_EQ(handler->tryCount(), Handler::MAX_TRIES);
    EXPECT_FALSE(handler->isRestartPending());

    world->add();
    runTicks(1);
    ASSERT_EQ(handler->status(), ProxyStatus::running);
    runTicks(minuteTicks - 1);
    EXPECT_TRUE(handler->isSlowPace());
    runTicks(1);
    EXPECT_FALSE(handler->isSlowPace());
    EXPECT_EQ(handler->tryCount(), 0u);

    world->failStart = false;
    world->endLast();
    runTicks(1);
    EXPECT_EQ(world->starts, 1);
    EXPECT_EQ(handler->status(), ProxyStatus::running);
    EXPECT_EQ(boxCount(maximumRetriesText), 1u);
}

TEST_F(HandlerTest, BoxesAskedForWhileOneIsOpenFollowItOnceEach) {
    shown->closeAtOnce = false;
    build();
    auto& retriever = handler->retriever();
    emit retriever.badUserPermission();
    emit retriever.requestErrorOccured(504, "ignored");
    emit retriever.unknownErrorOccured();
    emit retriever.requestErrorOccured(504, "ignored");
    ASSERT_EQ(shown->boxes.size(), 1u);
    EXPECT_TRUE(shown->boxes[0].first.startsWith("User does not have enough permissions"));
    shown->closeFirst();
    ASSERT_EQ(shown->boxes.size(), 2u);
    EXPECT_EQ(shown->boxes[1].first, "Sign in timeout. Please try again.");
    shown->closeFirst();
    ASSERT_EQ(shown->boxes.size(), 3u);
    EXPECT_EQ(shown->boxes[2].first, "Sign in error." + logHint);
    shown->closeFirst();
    EXPECT_TRUE(shown->open.empty());
    EXPECT_EQ(shown->mostOpen, 1u);

    // Once closed, the same box may open again.
    emit retriever.unknownErrorOccured();
    EXPECT_EQ(shown->boxes.size(), 4u);
}

// A word that a box has closed, given again once it is gone (by a presenter that tells an end
// twice), leaves the box that followed it open and in the queue.
TEST_F(HandlerTest, ALateWordOfAClosedBoxLeavesTheNextOneOpen) {
    shown->closeAtOnce = false;
    build();
    handler->showWindow("first", "Title");
    handler->showWindow("second", "Title");
    ASSERT_EQ(shown->open.size(), 1u);
    const std::shared_ptr<std::function<void()>> firstClosed = shown->open.front();
    shown->closeFirst();
    (*firstClosed)();
    ASSERT_EQ(shown->boxes.size(), 2u);
    EXPECT_EQ(shown->boxes[1].first, "second");
    EXPECT_EQ(shown->open.size(), 1u);
    // Still open, it is not shown again; once closed, it may be.
    EXPECT_EQ(handler->showWindow("second", "Title"), 0u);
    (*firstClosed)();
    shown->closeFirst();
    EXPECT_TRUE(shown->open.empty());
    EXPECT_NE(handler->showWindow("second", "Title"), 0u);
    EXPECT_EQ(shown->boxes.size(), 3u);
    EXPECT_EQ(shown->mostOpen, 1u);
    shown->closeFirst();
}

// The dialogs' own error boxes wait for the open box too, and none opens outside the handler.
TEST_F(HandlerTest, DialogErrorsTakeTheirTurnBehindTheOpenBox) {
    shown->closeAtOnce = false;
    checkCredentials =
        [](const FronteggTokenCredentials&) -> frontegg::Expected<FronteggAccessTokenType> {
        return std::unexpected(frontegg::RequestError{401, ""});
    };
    build();
    // A box of its own would run a nested event loop: close it there, and count it.
    int ownBoxes = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++ownBoxes;
            box->done(0);
        }
    });
    closer.start(20);
    ConfigEditor& editor = handler->configEditor();
    EnterCredentialsDialog& credentials = handler->retriever().credentialsDialog();
    emit handler->retriever().unknownErrorOccured();
    editor.show();
    editor.findChild<QLineEdit*>("leHost")->setText("");
    editor.accept();
    credentials.open();
    credentials.findChild<QLineEdit*>("clientIdEditor")->setText("id");
    credentials.findChild<QLineEdit*>("secretEditor")->setText("secret");
    credentials.accept();
    EXPECT_EQ(shown->boxes.size(), 1u);
    while (!shown->open.empty()) {
        shown->closeFirst();
    }
    editor.hide();
    credentials.hide();

    EXPECT_EQ(ownBoxes, 0);
    EXPECT_EQ(shown->mostOpen, 1u);
    EXPECT_EQ(shown->boxes, (std::vector<std::pair<QString, QString>>{
                                {"Sign in error." + logHint, Handler::applicationTitle},
                                {"The host must not be empty.", "Error"},
                                {"Invalid client ID or secret.", "Error"}}));
}

// The program's own box, opened from supervision itself, stays open while supervision goes on.
class RealBoxTest : public HandlerTest {
protected:
    void SetUp() override {
        HandlerTest::SetUp();
        realBoxes = true;
    }

    static QMessageBox* openBox() {
        return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    }

    // Runs the event loop until the condition holds, for at most a minute, then closes a box
    // still open. Whether the condition held.
    static bool runUntil(const std::function<bool()>& condition) {
        QEventLoop loop;
        QTimer watch;
        bool held = false;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (condition()) {
                held = true;
                loop.quit();
            }
        });
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        watch.start(5);
        limit.start(60s);
        loop.exec();
        if (QMessageBox* box = openBox()) {
            box->done(0);
        }
        return held;
    }

    // Runs the event loop until the condition holds with a box open, which it then closes; a
    // box still open at the limit is closed too, so that a box that holds up the loop that
    // opened it ends. Whether the condition held.
    static bool closeBoxOnceWithItOpen(const std::function<bool()>& condition) {
        bool held = false;
        QEventLoop loop;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (QMessageBox* box = openBox(); box != nullptr && condition()) {
                held = true;
                box->done(0);
                loop.quit();
            }
        });
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [&] {
            if (QMessageBox* box = openBox()) {
                box->done(0);
            }
            loop.quit();
        });
        watch.start(5);
        limit.start(60s);
        loop.exec();
        return held;
    }
};

// The box of a failed start, left open, closes once a later try starts the proxy: someone coming
// back finds no error about a proxy that runs.
TEST_F(RealBoxTest, SupervisionRestartsTheProxyWhileTheBoxOfAFailedStartIsOpen) {
    build();
    handler->restartProcess();
    now += 12s;
    world->endLast();
    world->failStart = true;
    // The immediate restart fails and opens its box; then the program file is back.
    bool seen = false;
    const bool restarted = runUntil([&] {
        if (QMessageBox* box = openBox(); box != nullptr && box->text() == runFailedText) {
            seen = true;
            world->failStart = false;
        }
        return world->starts == 2 && openBox() == nullptr;
    });
    EXPECT_TRUE(seen);
    EXPECT_TRUE(restarted);
    EXPECT_EQ(world->starts, 2);
    EXPECT_EQ(handler->status(), ProxyStatus::running);
    EXPECT_EQ(handler->tryCount(), 2u);
}

TEST_F(RealBoxTest, DelayedRestartsAndTheTryCountGoOnWhileTheBoxIsOpen) {
    world->failStart = true;
    build();
    // Never started: the first failure is a delayed restart's, and its box opens in its timer.
    EXPECT_TRUE(closeBoxOnceWithItOpen(
        [&] { return handler->tryCount() == Handler::MAX_TRIES && handler->isSlowPace(); }));
    EXPECT_EQ(handler->status(), ProxyStatus::down);
    // The slow pace's box follows the failure's; while it is open, the program file is back,
    // and the box closes once the proxy runs.
    bool seen = false;
    EXPECT_TRUE(runUntil([&] {
        if (QMessageBox* box = openBox(); box != nullptr && box->text() == maximumRetriesText) {
            seen = true;
            world->failStart = false;
        }
        return handler->status() == ProxyStatus::running && openBox() == nullptr;
    }));
    EXPECT_TRUE(seen);
    EXPECT_EQ(world->starts, 1);
    EXPECT_FALSE(handler->isRestartPending());
}

// A person's quick input on the boxes of sign-ins behind a network proxy that refuses them, one
// failed, the next started over while the editor is open: the second click of each quick double
// click reaches the box once hidden. Each box closes once, the one behind it opens, and the tray
// goes on.
TEST_F(RealBoxTest, QuickDoubleClicksCloseTheBoxesOfASignInStartedOverDuringTheEditorOnce) {
    const QString asks = "Sign in failed: the sign-in service at 127.0.0.1:8443 cannot be reached "
                         "(the network proxy asks for a user name and password).";
    const QString refuses = "Sign in failed: the sign-in service at 127.0.0.1:8443 cannot be "
                            "reached (the network proxy refuses the user name and password).";
    int round = 0;
    bool startedOver = false;
    const auto clickSignIn = [this] {
        action("Sign in")->trigger();
        SignInDialog& dialog = handler->retriever().signInDialog();
        ASSERT_TRUE(dialog.isVisible());
        QTest::mouseClick(
            dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok),
            Qt::LeftButton);
    };
    browserSignIn = [&](const std::vector<std::string>&, std::string,
                        const BrowserNotStartedNotice&) -> FronteggTokenCredentials {
        ++round;
        if (round == 2) {
            // Sign in again while this one waits for the proxy: it ends, a new one follows.
            QTimer::singleShot(0, clickSignIn);
            try {
                webNew::waitOnTimer(60s);
            } catch (const webNew::RequestStopped&) {
                startedOver = true;
                throw;
            }
            ADD_FAILURE() << "the sign-in was not started over";
        }
        throw webNew::ServiceUnreachable("sign-in service", "127.0.0.1:8443",
                                         round == 1 ? "the network proxy asks for a user name and "
                                                      "password"
                                                    : "the network proxy refuses the user name "
                                                      "and password");
    };
    build();
    handler->retriever().retrieveViaAuthentication();
    QMessageBox* first = openBox();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), asks);

    // The editor's own loop runs while it is open; the sign-ins run inside it, and it closes once
    // the started-over one has failed.
    QTimer::singleShot(0, clickSignIn);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (round == 3 && !handler->retriever().isSigningIn()) {
            handler->configEditor().reject();
        }
    });
    watch.start(5);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&] { handler->configEditor().reject(); });
    limit.start(60s);
    action("Edit configuration")->trigger();
    watch.stop();
    ASSERT_EQ(round, 3);
    EXPECT_TRUE(startedOver);

    // The first box is still open, the new sign-in's waits behind it.
    ASSERT_EQ(openBox(), first);
    const auto doubleClick = [](QMessageBox& box) {
        QAbstractButton* ok = box.buttons().at(0);
        QTest::mouseClick(ok, Qt::LeftButton);
        ASSERT_FALSE(box.isVisible());
        QTest::mouseClick(ok, Qt::LeftButton);
    };
    doubleClick(*first);
    QMessageBox* second = openBox();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(), refuses);
    // Open, it is not shown twice.
    EXPECT_EQ(handler->showWindow(refuses, Handler::applicationTitle), 0u);
    doubleClick(*second);
    EXPECT_EQ(openBox(), nullptr);

    // Nothing is left open or waiting: the next failure shows its box.
    handler->retriever().retrieveViaAuthentication();
    ASSERT_NE(openBox(), nullptr);
    EXPECT_EQ(openBox()->text(), refuses);
    openBox()->done(0);
}

// Copies with the proxy's file name that are not the program folder's proxy run by this user.
TEST_F(HandlerTest, ForeignCopiesAreNeitherTakenForTheProxyNorStopped) {
    FakeProxy& elsewhere = world->add({.exePath = L"/home/ann/qbd-remote-proxy"});
    FakeProxy& otherUser = world->add({.sameUser = false});
    build();
    handler->restartProcess();
    EXPECT_EQ(world->starts, 1);
    EXPECT_EQ(world->startedPath, ownProxy);

    // The held proxy is killed: it is gone, whatever else runs under its name.
    world->endLast(128 + SIGKILL);
    handler->checkProcess();
    EXPECT_EQ(handler->status(), ProxyStatus::restarting);
    fireScheduled();
    EXPECT_EQ(world->starts, 2);
    EXPECT_EQ(handler->status(), ProxyStatus::running);

    action("Exit")->trigger();
    EXPECT_EQ(world->last().stops, 1);
    EXPECT_TRUE(elsewhere.running);
    EXPECT_TRUE(otherUser.running);
    EXPECT_EQ(elsewhere.stops + otherUser.stops, 0);
}

TEST_F(HandlerTest, HeldProxyThatEndedGivesWayToARunningCopyOfItsOwn) {
    build();
    handler->restartProcess();
    FakeProxy& held = world->last();
    FakeProxy& copy = world->add(); // the program folder's proxy, started by hand
    held.running = false;
    showMenu();
    EXPECT_EQ(statusAction()->text(), "Running");
    action("Stop remote proxy")->trigger();
    EXPECT_EQ(copy.stops, 1);
    EXPECT_FALSE(world->anyRunning());
    EXPECT_EQ(handler->status(), ProxyStatus::stopped);

    // Supervision adopts it the same way.
    action("Start remote proxy")->trigger();
    ASSERT_EQ(world->starts, 2);
    world->endLast();
    FakeProxy& another = world->add();
    handler->checkProcess();
    EXPECT_EQ(handler->status(), ProxyStatus::running);
    EXPECT_EQ(world->starts, 2);
    handler.reset();
    EXPECT_EQ(another.stops, 1);
}

// A dying proxy leaves the process list before its pidfd reports the end.
TEST_F(HandlerTest, SdkErrorIsSeenThoughTheEndingProxyLeftTheProcessListFirst) {
    build();
    handler->restartProcess();
    world->last().listed = false;
    now += 60s;
    handler->checkProcess();
    EXPECT_EQ(handler->status(), ProxyStatus::running);
    EXPECT_TRUE(scheduled.empty());
    EXPECT_EQ(world->starts, 1);

    world->endLast(69);
    handler->checkProcess();
    EXPECT_EQ(handler->status(), ProxyStatus::stopped);
    ASSERT_EQ(shown->boxes.size(), 1u);
    EXPECT_TRUE(shown->boxes[0].first.startsWith("QBFC16 COM API error occurred."));
    EXPECT_EQ(world->starts, 1);
}

TEST_F(HandlerTest, StopActionStopsAndSupervisionLeavesItStopped) {
    build();
    handler->restartProcess();
    action("Stop remote proxy")->trigger();
    EXPECT_EQ(world->stops(), 1);
    EXPECT_EQ(handler->status(), ProxyStatus::stopped);
    handler->checkProcess();
    EXPECT_TRUE(scheduled.empty());
    EXPECT_EQ(world->starts, 1);
    action("Start remote proxy")->trigger();
    EXPECT_EQ(world->starts, 2);
}

TEST_F(HandlerTest, ExitStopsTheProxyForGoodAndQuits) {
    build();
    handler->restartProcess();
    now += 12s;
    world->endLast();
    handler->checkProcess();
    world->endLast();
    handler->checkProcess();
    ASSERT_EQ(scheduled.size(), 1u);
    ASSERT_EQ(world->starts, 2);
    action("Exit")->trigger();
    EXPECT_EQ(world->stops(), 0);
    EXPECT_EQ(quits, 1);

    // What still arrives before the event loop ends starts nothing.
    fireScheduled();
    emit handler->retriever().newTenantTokenObtained();
    emit handler->configEditor().proxySetsChanged();
    action("Start remote proxy")->trigger();
    EXPECT_EQ(world->starts, 2);
    EXPECT_FALSE(world->anyRunning());
}

TEST_F(HandlerTest, ExitingOnASignalStopsTheRunningProxy) {
    build();
    handler->restartProcess();
    handler->exitProgram("Received SIGTERM, exiting.");
    EXPECT_EQ(world->stops(), 1);
    EXPECT_EQ(quits, 1);
    handler->restartProcess();
    EXPECT_EQ(world->starts, 1);
}

TEST_F(HandlerTest, DestructionStopsTheProxy) {
    build();
    handler->restartProcess();
    handler.reset();
    EXPECT_EQ(world->stops(), 1);
    EXPECT_FALSE(world->anyRunning());
}

TEST_F(HandlerTest, SettingsChangeAndSignInRestartTheProxy) {
    build();
    handler->restartProcess();
    emit handler->configEditor().proxySetsChanged();
    EXPECT_EQ(world->stops(), 1);
    EXPECT_EQ(world->starts, 2);
    emit handler->retriever().newTenantTokenObtained();
    EXPECT_EQ(world->stops(), 2);
    EXPECT_EQ(world->starts, 3);
}

TEST_F(HandlerTest, SignInFailuresShowTheirBoxes) {
    build();
    auto& retriever = handler->retriever();
    emit retriever.requestErrorOccured(504, "ignored");
    emit retriever.requestErrorOccured(0, "ignored");
    emit retriever.requestErrorOccured(401, "ignored");
    // Qt's error of a reply that could not be read, which has no status.
    emit retriever.requestErrorOccured(399, "ignored");
    emit retriever.requestErrorOccured(QString("bad ticket"));
    emit retriever.badUserPermission();
    emit retriever.unknownErrorOccured();
    emit retriever.serviceUnreachable(
        "the sign-in service at 127.0.0.1:8443 cannot be reached (connection refused)");
    emit retriever.browserNotStarted("https://sign.in/start?x=1");
    const std::vector<QString> expected = {
        "Sign in timeout. Please try again.",
        "Sign in failed. Network error." + logHint,
        "Sign in failed. Error code: 401" + logHint,
        "Sign in failed: the answer could not be read." + logHint,
        "Sign in failed. Error details: bad ticket" + logHint,
        "User does not have enough permissions to start proxy. Please sign in using Admin "
        "account.",
        "Sign in error." + logHint,
        "Sign in failed: the sign-in service at 127.0.0.1:8443 cannot be reached (connection "
        "refused).",
        "Unable to start a web browser for sign in. Open this address in a browser by hand and "
        "sign in there:\nhttps://sign.in/start?x=1\n\nThe sign in waits up to 5 minutes for "
        "you. \"Cancel sign-in\" ends it.",
    };
    ASSERT_EQ(shown->boxes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(shown->boxes[i].first, expected[i]) << i;
        EXPECT_EQ(shown->boxes[i].second, Handler::applicationTitle);
    }
    // Only the address box has the address's buttons.
    EXPECT_EQ(shown->addresses, std::vector<QString>{"https://sign.in/start?x=1"});
}

// The box gives the whole address, ticket included, for the user to open by hand; the log gets
// it without its query, which holds the ticket, whether the box is shown or already waiting.
TEST_F(HandlerTest, SignInAddressWithoutABrowserIsShownWholeAndLoggedWithoutItsTicket) {
    webtest::CollectingLog log(true);
    build();
    shown->closeAtOnce = false;
    const QString address = "https://sign.in/start?ticket=ticket-41&state=s-77";
    emit handler->retriever().browserNotStarted(address);
    emit handler->retriever().browserNotStarted(address);
    ASSERT_EQ(shown->boxes.size(), 1u);
    EXPECT_TRUE(shown->boxes[0].first.contains("by hand and sign in there:\n" + address + "\n"));
    std::size_t boxLines = 0;
    for (const webtest::LogLine& line : log.lines()) {
        EXPECT_EQ(line.text.find("ticket-41"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("s-77"), std::string::npos) << line.text;
        boxLines += line.text.find("https://sign.in/start (query not logged)") != std::string::npos;
    }
    EXPECT_EQ(boxLines, 2u);
}

// The address box of a sign-in without a browser: closing it ends the sign-in at once, with
// nothing stored; a sign-in that ends by itself closes it. Its waits last as long as the tests'
// bound: a stop that is missed fails the test instead of holding it for minutes.
class HandlerSignInTest : public HandlerTest {
protected:
    void SetUp() override {
        HandlerTest::SetUp();
        shown->closeAtOnce = false;
        browserSignIn = [this](const std::vector<std::string>&, std::string,
                               const BrowserNotStartedNotice& notice) {
            notice("https://sign.in/start?ticket=t-1");
            return whileTheBoxIsOpen();
        };
        build();
        handler->restartProcess();
    }

    QString storedClientId() const {
        return QSettings(configPath, QSettings::IniFormat).value("Credentials/clientId").toString();
    }

    // What the sign-in does while its address box is open.
    std::function<FronteggTokenCredentials()> whileTheBoxIsOpen;
};

TEST_F(HandlerSignInTest, ClosingTheAddressBoxEndsTheSignInAtOnce) {
    bool waitEnded = false;
    whileTheBoxIsOpen = [&]() -> FronteggTokenCredentials {
        EXPECT_EQ(shown->open.size(), 1u);
        // The user closes the box while the sign-in waits for the next poll.
        QTimer::singleShot(0, [&] { shown->closeFirst(); });
        try {
            webNew::waitOnTimer(30s);
        } catch (const webNew::RequestStopped&) {
            waitEnded = true;
            throw;
        }
        return {"client", "secret"};
    };
    const auto begin = std::chrono::steady_clock::now();
    handler->retriever().retrieveViaAuthentication();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 30s);
    EXPECT_TRUE(waitEnded);
    EXPECT_EQ(shown->boxes.size(), 1u); // no error box follows
    EXPECT_EQ(shown->balloons, (std::vector<QString>{"Process started successfully",
                                                     "Sign in cancelled. Nothing was stored."}));
    EXPECT_TRUE(storedClientId().isEmpty());
    EXPECT_EQ(world->starts, 1);
    EXPECT_FALSE(handler->retriever().isSigningIn());
}

TEST_F(HandlerSignInTest, ExitEndsTheSignInAndStoresNothing) {
    whileTheBoxIsOpen = [&]() -> FronteggTokenCredentials {
        QTimer::singleShot(0, [&] { action("Exit")->trigger(); });
        webNew::waitOnTimer(30s);
        return {"client", "secret"};
    };
    const auto begin = std::chrono::steady_clock::now();
    handler->retriever().retrieveViaAuthentication();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 30s);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(storedClientId().isEmpty());
    EXPECT_EQ(world->starts, 1);
    EXPECT_FALSE(world->anyRunning());
    EXPECT_TRUE(shown->open.empty());
    // The program ends it: no word of a cancel.
    EXPECT_EQ(shown->balloons, std::vector<QString>{"Process started successfully"});
}

// Credentials typed by hand while the sign-in waits are stored and end it, which says so and
// not that nothing was stored.
TEST_F(HandlerSignInTest, TypedCredentialsEndTheSignInAndAreSaidToBeStored) {
    whileTheBoxIsOpen = [&]() -> FronteggTokenCredentials {
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(
                handler->retriever().setTenantCredentials({"typed-client", "typed-secret"}));
        });
        webNew::waitOnTimer(30s);
        ADD_FAILURE() << "the sign-in went on";
        return {"client", "secret"};
    };
    const auto begin = std::chrono::steady_clock::now();
    handler->retriever().retrieveViaAuthentication();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 30s);
    EXPECT_FALSE(storedClientId().isEmpty());
    EXPECT_EQ(world->starts, 2);
    EXPECT_TRUE(shown->open.empty());
    EXPECT_EQ(shown->balloons,
              (std::vector<QString>{"Process started successfully", "Process started successfully",
                                    "The credentials entered by hand were stored; the browser "
                                    "sign in was ended."}));
}

TEST_F(HandlerSignInTest, SignInThatEndsClosesItsAddressBoxAndRestartsTheProxy) {
    whileTheBoxIsOpen = [&]() -> FronteggTokenCredentials {
        // A person may start over at any time.
        showMenu();
        EXPECT_TRUE(action("Sign in")->isEnabled());
        return {"client", "secret"};
    };
    handler->retriever().retrieveViaAuthentication();
    ASSERT_EQ(shown->boxes.size(), 1u);
    EXPECT_EQ(shown->closedByProgram, std::vector<QString>{shown->boxes[0].first});
    EXPECT_TRUE(shown->open.empty());
    EXPECT_FALSE(storedClientId().isEmpty());
    EXPECT_EQ(world->starts, 2);
    showMenu();
    EXPECT_TRUE(action("Sign in")->isEnabled());
}

const QString startedOverText = "Sign in started over: sign in on the new page that opens now; "
                                "signing in on the earlier one stores nothing.";

// "Sign in" during a sign-in starts over: the running one ends and says so, its address box
// closes, and the new one shows its own address and is the one stored.
TEST_F(HandlerTest, SignInAgainDuringASignInStartsOver) {
    shown->closeAtOnce = false;
    int round = 0;
    browserSignIn = [&](const std::vector<std::string>&, std::string,
                        const BrowserNotStartedNotice& notice) -> FronteggTokenCredentials {
        ++round;
        notice(QString("https://sign.in/start?ticket=t-%1").arg(round).toStdString());
        if (round == 1) {
            QTimer::singleShot(0, [&] { handler->retriever().retrieveViaAuthentication(); });
            webNew::waitOnTimer(30s);
            ADD_FAILURE() << "the first sign-in went on";
            return {"first-client", "first-secret"};
        }
        return {"second-client", "second-secret"};
    };
    build();
    handler->restartProcess();
    QSignalSpy obtained(&handler->retriever(),
                        &FronteggTokenCredentialsRetriever::newTenantTokenObtained);
    const auto begin = std::chrono::steady_clock::now();
    handler->retriever().retrieveViaAuthentication();
    ASSERT_TRUE(obtained.wait(30000));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 30s);
    EXPECT_EQ(round, 2);
    EXPECT_EQ(shown->addresses, (std::vector<QString>{"https://sign.in/start?ticket=t-1",
                                                      "https://sign.in/start?ticket=t-2"}));
    EXPECT_EQ(shown->closedByProgram,
              (std::vector<QString>{shown->boxes[0].first, shown->boxes[1].first}));
    // Told that the click started over, not that it cancelled.
    EXPECT_EQ(std::ranges::count(shown->balloons, startedOverText), 1);
    EXPECT_EQ(std::ranges::count(shown->balloons, "Sign in cancelled. Nothing was stored."), 0);
    EXPECT_EQ(obtained.count(), 1);
    EXPECT_FALSE(QSettings(configPath, QSettings::IniFormat)
                     .value("Credentials/clientId")
                     .toString()
                     .isEmpty());
    EXPECT_EQ(world->starts, 2);
    EXPECT_FALSE(handler->retriever().isSigningIn());
}

// A wait that runs out is told in words, with or without a browser; the address box goes first.
TEST_F(HandlerTest, SignInWhoseWaitRunsOutSaysSo) {
    const bool browserCases[] = {true, false};
    for (const bool browser : browserCases) {
        SCOPED_TRACE(browser ? "browser" : "no browser");
        startAfresh();
        shown->closeAtOnce = false;
        browserSignIn =
            [browser](const std::vector<std::string>&, std::string,
                      const BrowserNotStartedNotice& notice) -> FronteggTokenCredentials {
            if (!browser) {
                notice("https://sign.in/start?ticket=t-1");
            }
            throw ErrorWithCodeImpl<api::ErrorCode::oauth_timeout_error>(
                "The request was not processed within {}.", "5min");
        };
        build();
        handler->retriever().retrieveViaAuthentication();
        const QString timeout = "Sign in timeout. Please try again.";
        ASSERT_EQ(shown->open.size(), 1u);
        EXPECT_EQ(shown->boxes.back().first, timeout);
        EXPECT_EQ(shown->boxes.size(), browser ? 1u : 2u);
        EXPECT_EQ(shown->closedByProgram.size(), browser ? 0u : 1u);
        shown->closeFirst();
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

// A box sends the user to the file that the controller's logger really writes: the log, its
// fallback beside a log it refused, or its terminal.
TEST_F(HandlerTest, ErrorBoxesNameTheFileTheLogWrites) {
    // A shared folder, as README has one made: a link there is followed only when no other user
    // can have put it, and a file at the link's target that could be written is no reason.
    const QString shared = dir.filePath("shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_TRUE(QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::WriteOther | QFile::ExeOther));
    const std::string linked = (shared + "/controller.log").toStdString();
    const std::string fallback = (shared + "/controller_fallback.log").toStdString();
    const std::string target = dir.filePath("target.log").toStdString();
    testing_support::writeFile(target, "");
    std::filesystem::create_symlink(target, linked);
    // Neither can be opened.
    const std::string blocked = dir.filePath("blocked/controller.log").toStdString();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(blocked)));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("blocked/controller_fallback.log")));
    const auto hint = [](const std::string& file) {
        return "\nSee logs (files with .log extension) for more details: \n" +
               QString::fromStdString(file);
    };
    struct Case {
        std::shared_ptr<spdlog::logger> logger;
        QString hint;
    };
    const Case cases[] = {
        {fileLogger("handlerTestOpened", controllerLog()), hint(controllerLog())},
        {fileLogger("handlerTestRefused", linked), hint(fallback)},
        {fileLogger("handlerTestTerminal", blocked),
         "\nSee the controller's terminal output for more details."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logger->name());
        startAfresh();
        boxLog = c.logger;
        build();
        handler->showErrorWindow(Error::runFailed);
        EXPECT_EQ(shown->boxes, (std::vector<std::pair<QString, QString>>{
                                    {"Unable to run QuickBooks Remote Proxy." + c.hint,
                                     Handler::applicationTitle}}));
        spdlog::drop(c.logger->name());
    }
}

// The settings folder cannot be made: the sign-in's box says what to do, and names no log, which
// would lie in that very folder.
TEST_F(HandlerTest, SettingsFolderThatCannotBeMadeIsToldWithWhatToDo) {
    const QString machine = dir.filePath("machine");
    const QString settingsFolder = machine + "/Norvik Plandeck/Norvik Plandeck Server";
    ASSERT_TRUE(QDir().mkpath(machine));
    configPath = settingsFolder + "/settings.ini";
    int signIns = 0;
    browserSignIn = [&](const std::vector<std::string>&, std::string,
                        const BrowserNotStartedNotice&) -> FronteggTokenCredentials {
        ++signIns;
        return {"client", "secret"};
    };
    ASSERT_TRUE(QFile::setPermissions(machine, QFile::ReadOwner | QFile::ExeOwner));
    {
        // Root too.
        const testing_support::ScopedFilePermissions permissions;
        EXPECT_TRUE(permissions.active());
        // The log lies in that very folder: its lines go to the terminal.
        boxLog =
            fileLogger("handlerTestNoFolder", (settingsFolder + "/controller.log").toStdString());
        build();
        handler->retriever().retrieveViaAuthentication();
    }
    QFile::setPermissions(machine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(signIns, 0);
    ASSERT_EQ(shown->boxes.size(), 1u);
    EXPECT_EQ(shown->boxes[0].first,
              "Sign in failed. Error details: The settings could not be saved. The settings "
              "folder \"" +
                  machine +
                  "/Norvik Plandeck\" cannot be created: Permission denied; either set "
                  "XDG_CONFIG_DIRS to a folder of your own, for the controller and the proxy "
                  "alike, or have an administrator create \"" +
                  settingsFolder +
                  "\" writable by all its users and not sticky (mode 0777, not 1777).\nSee the "
                  "controller's terminal output for more details.");
    spdlog::drop("handlerTestNoFolder");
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

TEST(WarningBoxTest, IsWideEnoughForItsWholeTitle) {
    const QString title = Handler::applicationTitle;
    const auto box = warningBox("Process failed to start after maximum retries", title);
    box->show();
    // As a window manager draws a title: bold, beside an icon and up to three buttons.
    QFont bold = QApplication::font("QMdiSubWindowTitleBar");
    bold.setBold(true);
    const int button = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(title) + 4 * button);

    EXPECT_EQ(box->windowTitle(), title);
    EXPECT_EQ(box->text(), "Process failed to start after maximum retries");
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(box->parent(), nullptr);
    EXPECT_FALSE(box->testAttribute(Qt::WA_QuitOnClose));
    EXPECT_EQ(box->textInteractionFlags(), Qt::TextSelectableByMouse);

    // A long text still makes it wider than its title needs.
    const auto wide = warningBox(QString(40, 'W') + " " + QString(40, 'W'), title);
    wide->show();
    EXPECT_GT(wide->width(), box->width());
}

// Input that the window system delivered before the box hid (a quick second click or key) reaches
// the hidden box and finishes it again: its end is still told once.
TEST(QtPresenterTest, ABoxsEndIsToldOnceThoughInputReachesItAfterItClosed) {
    struct Case {
        const char* name;
        std::function<void(QMessageBox&)> input;
    };
    const auto click = [](QMessageBox& box) {
        QTest::mouseClick(box.buttons().at(0), Qt::LeftButton);
    };
    const Case cases[] = {
        {"click on OK", click},
        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
        {"space on OK",
         [](QMessageBox& box) { QTest::keyClick(box.buttons().at(0), Qt::Key_Space); }},
    };
    const auto presenter = qtPresenter(std::make_shared<QSystemTrayIcon>());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int ends = 0;
        presenter->showMessageBox("Sign in failed", "Title", [&] { ++ends; });
        const QPointer<QMessageBox> box =
            qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        c.input(*box);
        ASSERT_FALSE(box->isVisible());
        EXPECT_EQ(ends, 1);
        c.input(*box);
        EXPECT_EQ(ends, 1);
    }
    // Closed by the program, then by the person's input on its way.
    int ends = 0;
    const std::function<void()> close =
        presenter->showMessageBox("Unable to run", "Title", [&] { ++ends; });
    const QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    close();
    EXPECT_EQ(ends, 1);
    click(*box);
    close();
    EXPECT_EQ(ends, 1);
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
