#pragma once
// The tray program's centre: the tray menu, the configuration and its editor, sign-in, and the
// proxy, which it starts or adopts, checks every 5 seconds, restarts with a bounded back-off,
// then keeps trying every 5 minutes until it runs again, and restarts after every change of the
// server settings and every sign-in. Its message boxes, the configuration editor's and the
// credentials dialog's among them, open one at a time and never hold up the caller, so that
// supervision goes on while one is open. The proxy follows the settings file: once the server
// settings in it differ from those the proxy started with, however the file changed, the proxy
// is restarted with them. A running proxy whose program file cannot be started (an update under
// way: missing, not executable, its interpreter or loader missing) is kept until it can be. How
// each proxy ended that the handler did not stop goes to the log.

#include "controller/ConfigEditor.h"
#include "controller/FronteggTokenCredentialsRetriever.h"
#include "controller/handler_error.h"
#include "controller/handler_services.h"
#include "controller/proxy_settings.h"
#include "controller/proxy_status.h"
#include "controller/settings_file_watch.h"
#include "controller/tray_notes.h"
#include "controller/u_HighDpi.h"
#include "system/config.h"

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class Handler : public QObject {
    Q_OBJECT

public:
    static constexpr std::wstring_view exeName = L"qbd-remote-proxy";
    static constexpr std::uint64_t MAX_TRIES = 3;
    static constexpr std::chrono::milliseconds supervisionPeriod{5000};
    static constexpr std::chrono::milliseconds baseRestartDelay{5000};
    // A proxy that ends later than this after its start is restarted at once.
    static constexpr std::chrono::milliseconds longEnoughRun{6000};
    // After the quick tries, how often supervision tries again until the proxy runs.
    static constexpr std::chrono::milliseconds slowRetryPeriod{300000};
    // A proxy started or adopted that has run this long starts the try counter again.
    static constexpr std::chrono::milliseconds triesResetRun{60000};
    static const QString applicationTitle;
    static constexpr std::string_view tokenDescription =
        "Token for Plandeck QuickBooks Remote Proxy for connecting to Plandeck Server";

    // Throws what the identity environment's detection throws for an unknown configured name.
    explicit Handler(std::shared_ptr<QSystemTrayIcon> trayIcon, HandlerServices services = {});
    // Stops the proxy, an adopted one included.
    ~Handler() override;

    // What "Exit" does: logs why, stops the proxy for good and quits the event loop (by
    // default once a nested loop, the sign-in's wait say, has ended).
    void exitProgram(std::string_view reason);
    // Stops the proxy, as destruction does, for a program that ends without destroying the
    // handler; every proxy of the program folder when more than one runs.
    void stopProxy();

    ProxyStatus status() const { return status_; }
    std::uint64_t tryCount() const { return tries_; }
    bool isRestartPending() const { return restartPending_; }
    // The quick tries are spent: supervision tries every slowRetryPeriod.
    bool isSlowPace() const { return slowPace_; }
    // A restart waits for the proxy's program file, keeping the running proxy meanwhile.
    bool isWaitingForTheProgramFile() const { return !programFile_.startable(); }
    // No proxy runs, and one is started at the first check that finds the program file's copy
    // ended; "Stop" calls that start off.
    bool isStartAfterACopyWaiting() const;
    QMenu& menu() { return *menu_; }
    ConfigEditor& configEditor() { return *configEditor_; }
    FronteggTokenCredentialsRetriever& retriever() { return retriever_; }

    // A box asked for while another is open waits for it to close; one that is already open
    // or waiting is not shown again (and gives 0). The log gets logged instead of the text when
    // given (a text that may hold a secret). `closed` runs once the box has closed, whoever
    // closed it. Gives the box's number, for closeWindow.
    std::uint64_t showWindow(const QString& text, const QString& title,
                             const std::optional<QString>& logged = std::nullopt,
                             std::function<void()> closed = {});
    // Closes the box if it is open, drops it if it waits.
    void closeWindow(std::uint64_t box);

public slots:
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void showNotification(QString notification);
    void showErrorWindow(Error error);
    void showErrorWindow(QString aMsg, bool showSeeLogsMessage);
    void showWarningWindow(QString aMsg);
    // Stops a running proxy, then starts one.
    void restartProcess();
    // The supervision step; a menu open meanwhile shows what its items now do.
    void checkProcess();

private:
    bool isProcessRunning();
    void superviseProxy();
    // The menu's items are set as it opens: one open while the proxy's state changes is set again,
    // so that no item shows what it no longer does.
    void refreshOpenMenu();
    // Logs how the held proxy ended, which the handler did not stop.
    void logEnd(const ProxyProcess& ended) const;
    // Keeps the running proxy while its program file cannot be started, and says why once.
    void waitForTheProgramFile(ProgramFileState file);
    // Tells why no proxy can be started, or that it is not known (startable).
    void setStartCause(ProgramFileState cause);
    // While no proxy runs for a cause that the program file tells, the cause as the file is now;
    // a copy that has ended starts the proxy at once, also while a try is pending or during the
    // slow pace. True when the check has nothing more to do.
    bool followStartCause();
    // A proxy builds its server's address once, at its start: one started while the host's zone
    // named no interface of this machine connects nowhere until it is restarted.
    void noteTheProxyHost();
    // True when the proxy runs afterwards. A failed start counts as a try, except the delayed
    // restart's own, which was counted when it was scheduled, and a slow-pace try's, which is
    // only logged; one that found the program file still being copied in shows no box either.
    bool startProcess(bool slowTry = false);
    // A start that started nothing: what it found is told and acted on. False.
    bool startFailed(const std::string& what, const ProgramFileState& cause, bool slowTry);
    // Stops the running proxy and starts one, without looking at the program file first.
    void replaceProxy();
    void stopProcess();
    void startSlowPace();
    void endSlowPace();
    void scheduleSlowTry();
    void resetTriesAfterALongRun();
    void initMenu();
    void updateMenu();
    void connectRetrieverErrors();
    void showFrontBox();
    // The presenter's word that the box has closed.
    void boxClosed(std::uint64_t box);
    // Reads the settings file again and restarts a running proxy whose settings differ.
    void followSettingsFile();
    // The notes of the status line and the tooltip: the settings file's, the program file's
    // (why the running proxy is kept, or why none can be started).
    std::vector<TrayNote> notes(const SettingsFileState& file) const;
    void updateToolTip();
    // showErrorWindow's box; gives its number, as showWindow does.
    std::uint64_t showErrorBox(const QString& text, bool showSeeLogsMessage);
    // A box that says the proxy cannot be started, closed once it runs.
    void keepStartFailureBox(std::uint64_t box);
    void closeStartFailureBoxes();

    // Outside services come first: the members below use them until they are gone.
    std::unique_ptr<ProcessControl> processes_;
    std::unique_ptr<HandlerPresenter> presenter_;
    HandlerServices::Clock clock_;
    HandlerServices::ScheduleOnce scheduleOnce_;
    std::function<void()> quit_;
    std::function<int()> menuRoom_;
    std::function<NetworkInterfaces()> interfaces_;
    std::shared_ptr<spdlog::logger> log_;

    std::shared_ptr<QSystemTrayIcon> trayIcon_;
    std::unique_ptr<highdpi::WidgetWrapper<QMenu>> menu_;
    std::shared_ptr<Config> config_;
    std::unique_ptr<ConfigEditor> configEditor_;
    FronteggTokenCredentialsRetriever retriever_;
    QAction* editConfigAction_ = nullptr;
    QAction* signInAction_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* statusAction_ = nullptr;
    QAction* startAction_ = nullptr;
    QAction* stopAction_ = nullptr;
    QTimer* timer_;
    std::unique_ptr<ProxyProcess> process_;
    QString settingsPath_;
    std::unique_ptr<SettingsFileWatch> settingsWatch_;
    SettingsFileState settingsFile_;
    // What the held proxy read at its start (for an adopted one, the file at its adoption).
    ProxySettings proxySettings_;
    // Why a restart waits for the program file; startable when it does not.
    ProgramFileState programFile_;
    // While no proxy runs, why the last start failed, as the program file tells; startable when
    // it is not known, or a start has succeeded since.
    ProgramFileState startCause_;
    std::wstring exePath_;
    // How the last held proxy ended, once it has; kept for supervision after the handle goes.
    std::optional<int> lastExitCode_;
    std::uint64_t tries_ = 0;
    bool restartPending_ = false;
    // Tells the pending delayed restart from one that a start after a copy has taken the place of.
    std::uint64_t restartRound_ = 0;
    // The running proxy was started with a host whose zone named no interface of this machine.
    bool hostConnectsNowhere_ = false;
    bool slowPace_ = false;
    bool slowTryPending_ = false;
    // Tells a pending slow-pace try from an earlier slow pace's.
    std::uint64_t slowPaceRound_ = 0;
    bool exiting_ = false;
    // The last successful start or adoption; the maximum when the last start failed or none
    // succeeded.
    std::chrono::system_clock::time_point lastStart_ = std::chrono::system_clock::time_point::max();
    ProxyStatus status_ = ProxyStatus::down;
    struct Box {
        std::uint64_t number = 0;
        QString text;
        QString title;
        std::function<void()> closed;
        std::function<void()> close; // once open
        QString address;             // a sign-in address box's address
    };
    // Queues the box (see showWindow); the log gets `logged` instead of its text.
    std::uint64_t queueBox(Box box, const QString& logged);
    // The open message box first, then those waiting for it.
    std::deque<Box> boxes_;
    std::uint64_t lastBoxNumber_ = 0;
    // The box that shows the sign-in address to be opened by hand, while the sign-in runs.
    std::uint64_t signInAddressBox_ = 0;
    // The boxes open or waiting that say the proxy cannot be started.
    std::vector<std::uint64_t> startFailureBoxes_;
};
