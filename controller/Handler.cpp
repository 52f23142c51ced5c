#include "controller/Handler.h"

#include "controller/log_hint.h"
#include "controller/main_loop_quit.h"
#include "controller/program_file_notes.h"
#include "identity/frontegg_environment.h"
#include "system/server_host.h"
#include "system/startup_paths.h"
#include "webclient/reply_text.h"
#include "webclient/service_unreachable.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <limits>
#include <spdlog/spdlog.h>
#include <utility>

namespace {

// The proxy ends its start-up with this code when the accounting SDK cannot be used.
constexpr int sdkUnavailableExitCode = 69;

// How many proxies of the folder a stop ends at most.
constexpr int maxProxiesStopped = 4;

std::string utf8(const QString& text) {
    return text.toStdString();
}

const QString stopText = QStringLiteral("Stop remote proxy");
// Stop's name while no proxy runs and one is started once the copy of its program file ends.
const QString cancelStartText = QStringLiteral("Cancel the start after the copy");

// The title of the boxes in which the dialogs say why they refused what was entered.
const QString dialogErrorTitle = QStringLiteral("Error");

// Why no proxy can be started, with what to do about it as a kept proxy's note says.
TrayNote startCauseNote(const ProgramFileState& cause) {
    return {.before = QStringLiteral("the proxy cannot be started while ") +
                      QString::fromStdString(cause.why),
            .wayOut = keptProxyNote(cause).wayOut};
}

SignInServices withErrorDisplay(SignInServices services, CredentialsErrorDisplay display) {
    if (!services.showCredentialsError) {
        services.showCredentialsError = std::move(display);
    }
    return services;
}

} // namespace

const QString Handler::applicationTitle = QStringLiteral("Norvik Plandeck QuickBooks Remote Proxy");

Handler::Handler(std::shared_ptr<QSystemTrayIcon> trayIcon, HandlerServices services)
    : processes_(services.processes ? std::move(services.processes) : systemProcessControl()),
      presenter_(services.presenter ? std::move(services.presenter) : qtPresenter(trayIcon)),
      clock_(services.clock ? std::move(services.clock)
                            : HandlerServices::Clock(&std::chrono::system_clock::now)),
      scheduleOnce_(std::move(services.scheduleOnce)), quit_(std::move(services.quit)),
      menuRoom_(std::move(services.menuRoom)),
      interfaces_(services.interfaces ? std::move(services.interfaces) : &machineInterfaces),
      log_(std::move(services.log)), trayIcon_(std::move(trayIcon)),
      menu_(std::make_unique<highdpi::WidgetWrapper<QMenu>>()),
      config_(std::make_shared<Config>(services.configPath.isEmpty()
                                           ? QString::fromStdString(qbdRemoteProxyConfigPath)
                                           : services.configPath)),
      configEditor_(std::make_unique<ConfigEditor>(
          config_, nullptr, [this](const QString& text) { showWindow(text, dialogErrorTitle); })),
      retriever_(
          config_, std::string(tokenDescription), this,
          withErrorDisplay(std::move(services.signIn),
                           [this](const QString& text) { showWindow(text, dialogErrorTitle); })),
      timer_(new QTimer(this)) {
    if (!scheduleOnce_) {
        scheduleOnce_ = [this](std::chrono::milliseconds delay, std::function<void()> call) {
            QTimer::singleShot(delay, this, std::move(call));
        };
    }
    if (!quit_) {
        quit_ = [] { quitFromTheMainLoop([] { QCoreApplication::quit(); }); };
    }
    if (!menuRoom_) {
        menuRoom_ = [this] {
            const QScreen* screen = QGuiApplication::screenAt(trayIcon_->geometry().center());
            if (screen == nullptr) {
                screen = QGuiApplication::primaryScreen();
            }
            return screen != nullptr ? screen->availableGeometry().width()
                                     : std::numeric_limits<int>::max();
        };
    }
    settingsPath_ = services.configPath.isEmpty() ? QString::fromStdString(qbdRemoteProxyConfigPath)
                                                  : services.configPath;
    settingsFile_ = readSettingsFile(settingsPath_);
    settingsWatch_ = std::make_unique<SettingsFileWatch>(settingsPath_, scheduleOnce_,
                                                         [this] { followSettingsFile(); });
    updateToolTip();
    const QString folder = services.programFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                            : services.programFolder;
    exePath_ = QDir::toNativeSeparators(
                   folder + QStringLiteral("/") +
                   QString::fromWCharArray(exeName.data(), static_cast<int>(exeName.size())))
                   .toStdWString();

    initMenu();
    trayIcon_->setContextMenu(menu_.get());

    connect(trayIcon_.get(), &QSystemTrayIcon::activated, this, &Handler::onActivated);
    connect(timer_, &QTimer::timeout, this, &Handler::checkProcess);
    timer_->start(services.supervisionPeriod > std::chrono::milliseconds::zero()
                      ? services.supervisionPeriod
                      : supervisionPeriod);

    connect(configEditor_.get(), &ConfigEditor::proxySetsChanged, this, &Handler::restartProcess,
            Qt::DirectConnection);
    // OK also when the editor saved nothing: the file may differ from the running proxy's.
    connect(configEditor_.get(), &QDialog::accepted, this, &Handler::followSettingsFile);
    connect(&retriever_, &FronteggTokenCredentialsRetriever::newTenantTokenObtained, this,
            &Handler::restartProcess, Qt::DirectConnection);
    connectRetrieverErrors();

    frontegg::detectCurrentEnvironment(std::nullopt, config_->getFronteggEnvironment());
}

Handler::~Handler() {
    try {
        stopProxy();
    } catch (const std::exception&) {
        spdlog::error("Exception occurred in Handler destructor");
    }
}

void Handler::stopProxy() {
    if (!isProcessRunning()) {
        return;
    }
    stopProcess();
    // Another proxy of the folder may run beside the held one (one that an earlier controller
    // could not recognise); a proxy that cannot be stopped must not hold the caller for ever.
    for (int stopped = 1; stopped < maxProxiesStopped; ++stopped) {
        process_ = processes_->findProcess(exePath_);
        if (!process_) {
            return;
        }
        spdlog::warn("Another proxy of the program folder runs (pid {}): it is stopped too",
                     process_->pid());
        stopProcess();
    }
}

void Handler::exitProgram(std::string_view reason) {
    spdlog::info("{}", reason);
    // The program may end only after a nested loop has: nothing starts the proxy again, and a
    // running sign-in, whose wait is such a loop, ends at once.
    exiting_ = true;
    timer_->stop();
    retriever_.stopSignIn();
    endSlowPace();
    stopProxy();
    quit_();
}

void Handler::connectRetrieverErrors() {
    using Retriever = FronteggTokenCredentialsRetriever;
    connect(&retriever_, qOverload<QString>(&Retriever::requestErrorOccured), this,
            [this](const QString& text) {
                showErrorWindow(QStringLiteral("Sign in failed. Error details: ") + text, true);
            });
    connect(&retriever_, qOverload<int, QString>(&Retriever::requestErrorOccured), this,
            [this](int httpCode, const QString&) {
                if (httpCode == 0) {
                    showErrorWindow(QStringLiteral("Sign in failed. Network error."), true);
                } else if (httpCode == 504) {
                    showErrorWindow(QStringLiteral("Sign in timeout. Please try again."), false);
                } else if (const auto words = webNew::networkErrorText(httpCode)) {
                    // Qt's error of a reply without a status: no status of the service.
                    showErrorWindow(
                        QStringLiteral("Sign in failed: %1.")
                            .arg(QString::fromUtf8(words->data(), static_cast<int>(words->size()))),
                        true);
                } else {
                    showErrorWindow(QStringLiteral("Sign in failed. Error code: %1").arg(httpCode),
                                    true);
                }
            });
    connect(&retriever_, &Retriever::badUserPermission, this, [this] {
        showErrorWindow(QStringLiteral("User does not have enough permissions to start proxy. "
                                       "Please sign in using Admin account."),
                        false);
    });
    connect(&retriever_, &Retriever::unknownErrorOccured, this,
            [this] { showErrorWindow(QStringLiteral("Sign in error."), true); });
    connect(&retriever_, &Retriever::serviceUnreachable, this, [this](const QString& what) {
        showErrorWindow(QStringLiteral("Sign in failed: %1.").arg(what), false);
    });
    // The sign-in goes on while the box shows the address; closing the box cancels it.
    connect(&retriever_, &Retriever::browserNotStarted, this, [this](const QString& url) {
        const QString text = QStringLiteral(
            "Unable to start a web browser for sign in. Open this address in a browser by hand "
            "and sign in there:\n%1\n\nThe sign in waits up to 5 minutes for you. \"Cancel "
            "sign-in\" ends it.");
        // The address's query carries the sign-in's ticket, which the log must not hold.
        const QString logged =
            text.arg(QString::fromStdString(webNew::addressWithoutQuery(url.toStdString())) +
                     QStringLiteral(" (query not logged)"));
        Box box;
        box.text = text.arg(url);
        box.title = applicationTitle;
        box.closed = [this] { retriever_.cancelSignIn(); };
        box.address = url;
        signInAddressBox_ = queueBox(std::move(box), logged);
    });
    connect(&retriever_, &Retriever::signInEnded, this,
            [this] { closeWindow(std::exchange(signInAddressBox_, 0)); });
    connect(&retriever_, &Retriever::signInCancelled, this,
            [this] { showNotification(QStringLiteral("Sign in cancelled. Nothing was stored.")); });
    connect(&retriever_, &Retriever::signInStartedOver, this, [this] {
        showNotification(QStringLiteral("Sign in started over: sign in on the new page that opens "
                                        "now; signing in on the earlier one stores nothing."));
    });
    connect(&retriever_, &Retriever::signInReplacedByTypedCredentials, this, [this] {
        showNotification(QStringLiteral(
            "The credentials entered by hand were stored; the browser sign in was ended."));
    });
}

void Handler::initMenu() {
    statusAction_ = menu_->addAction(QString());
    statusAction_->setEnabled(false);
    menu_->addSeparator();

    signInAction_ = menu_->addAction(QStringLiteral("Sign in"));
    connect(signInAction_, &QAction::triggered, &retriever_,
            &FronteggTokenCredentialsRetriever::manuallyInputCredentials);

    editConfigAction_ = menu_->addAction(QStringLiteral("Edit configuration"));
    connect(editConfigAction_, &QAction::triggered, this, [this] {
        spdlog::info("User clicked on edit configuration.");
        configEditor_->exec();
    });

    startAction_ = menu_->addAction(QStringLiteral("Start remote proxy"));
    connect(startAction_, &QAction::triggered, this, [this] {
        spdlog::info("User clicked on start.");
        tries_ = 0;
        endSlowPace();
        startProcess();
    });

    stopAction_ = menu_->addAction(stopText);
    connect(stopAction_, &QAction::triggered, this, [this] {
        if (isStartAfterACopyWaiting()) {
            spdlog::info("User clicked on cancel the start after the copy: the proxy is not "
                         "started when the copy ends");
        } else {
            spdlog::info("User clicked on stop.");
        }
        tries_ = 0;
        endSlowPace();
        // A try that comes due after the stop must not start the proxy again.
        restartPending_ = false;
        ++restartRound_;
        // A held proxy that has ended gives way to a running copy, which is stopped instead.
        stopProxy();
        if (status_ != ProxyStatus::stopped) {
            stopProcess(); // none ran
        }
        // What the checks saw of the program file goes with the wait: a Start after this judges
        // the file as it is then, not as changed since a look taken during a copy that has ended.
        processes_->forgetLooks();
    });

    menu_->addSeparator();
    exitAction_ = menu_->addAction(QStringLiteral("Exit"));
    connect(exitAction_, &QAction::triggered, this,
            [this] { exitProgram("User clicked on exit."); });

    connect(menu_.get(), &QMenu::aboutToShow, this, &Handler::updateMenu);
    menu_->rescale(highdpi::DEFAULT_RESCALER);
}

void Handler::updateMenu() {
    const int side = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize) / 2;
    QPixmap dot(std::max(side, 1), std::max(side, 1));
    dot.fill(Qt::transparent);
    {
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setBrush(QBrush(statusColors[status_], Qt::SolidPattern));
        painter.drawEllipse(dot.rect());
    }
    QIcon icon;
    icon.addPixmap(dot, QIcon::Disabled, QIcon::Off);
    statusAction_->setIcon(icon);
    const std::string_view name = statusNames[status_];
    const int room = menuRoom_();
    // The file as it is now, though a change to it may not have settled yet.
    const QString line = statusLine(QString::fromUtf8(name.data(), static_cast<int>(name.size())),
                                    notes(readSettingsFile(settingsPath_)), menu_->fontMetrics(),
                                    [&](const QString& tried) {
                                        statusAction_->setText(menuText(tried));
                                        return menu_->sizeHint().width() <= room;
                                    });
    statusAction_->setText(menuText(line));

    // With no proxy running, stopping calls off the start that waits for the copy's end.
    const bool startWaits = isStartAfterACopyWaiting();
    stopAction_->setText(startWaits ? cancelStartText : stopText);
    if (restartPending_) {
        startAction_->setEnabled(false);
        stopAction_->setEnabled(startWaits);
    } else {
        startAction_->setEnabled(status_ != ProxyStatus::running);
        // Stopping also ends the slow pace's tries.
        stopAction_->setEnabled(status_ == ProxyStatus::running || slowPace_ || startWaits);
    }
}

bool Handler::isStartAfterACopyWaiting() const {
    // Cleared by a start, an adoption and a stop.
    return startCause_.fault == ProgramFault::beingCopied;
}

void Handler::onActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
        menu_->popup(trayIcon_->geometry().center());
    }
}

void Handler::checkProcess() {
    superviseProxy();
    refreshOpenMenu();
}

void Handler::refreshOpenMenu() {
    if (menu_->isVisible()) {
        updateMenu();
    }
}

void Handler::superviseProxy() {
    settingsWatch_->look();
    if (status_ == ProxyStatus::stopped || exiting_) {
        return;
    }
    if (restartPending_) {
        followStartCause();
        return;
    }
    if (isProcessRunning()) {
        if (!programFile_.startable()) {
            if (ProgramFileState file = processes_->programFile(exePath_); !file.startable()) {
                waitForTheProgramFile(std::move(file));
                return;
            }
            spdlog::info("The proxy's program file can be started again: the running proxy is "
                         "replaced");
            programFile_ = {};
            updateToolTip();
            replaceProxy();
            return;
        }
        if (hostConnectsNowhere_ &&
            hostFault(proxySettings_.server.host, interfaces_()) == HostFault::none) {
            spdlog::info("The server host \"{}\" names an interface of this machine now: the "
                         "proxy is restarted to connect to it",
                         utf8(proxySettings_.server.host));
            restartProcess();
            return;
        }
        resetTriesAfterALongRun();
        return;
    }
    if (!programFile_.startable()) {
        programFile_ = {}; // no proxy left to keep
        updateToolTip();
    }
    if (followStartCause()) {
        return;
    }
    // The state changes before any box: ticks while the box is open then find it changed.
    if (tries_ >= MAX_TRIES && !slowPace_) {
        startSlowPace();
        keepStartFailureBox(showWindow(
            QStringLiteral("Process failed to start after maximum retries"), applicationTitle));
        return;
    }
    if (lastExitCode_ == sdkUnavailableExitCode) {
        endSlowPace();
        status_ = ProxyStatus::stopped;
        showErrorWindow(QStringLiteral("QBFC16 COM API error occurred. Please ensure that QBSDK16 "
                                       "is installed and try again."),
                        false);
        return;
    }
    if (slowPace_) {
        if (!slowTryPending_) {
            scheduleSlowTry();
        }
        return;
    }
    spdlog::warn("Process not running, attempting to restart");
    // Never true after a failed start, whose time is the maximum: it counts as a try instead.
    const auto sinceStart =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_() - lastStart_);
    if (sinceStart > longEnoughRun) {
        tries_ = 0;
        startProcess();
        return;
    }
    ++tries_;
    spdlog::warn("Restart try:[{}/{}]", tries_, MAX_TRIES);
    status_ = ProxyStatus::restarting;
    restartPending_ = true;
    scheduleOnce_(baseRestartDelay * (std::uint64_t{1} << tries_), [this, round = ++restartRound_] {
        if (round != restartRound_ || !restartPending_) {
            return; // started already, once the copy ended
        }
        startProcess();
        restartPending_ = false;
        refreshOpenMenu();
    });
}

bool Handler::followStartCause() {
    if (startCause_.startable()) {
        return false;
    }
    const bool copying = startCause_.fault == ProgramFault::beingCopied;
    // Told as the file is now: one put back, or one that fails otherwise, between the tries.
    setStartCause(processes_->programFile(exePath_));
    if (startCause_.fault == ProgramFault::beingCopied) {
        return true; // the tries wait for the copy's end
    }
    if (copying && startCause_.startable()) {
        spdlog::info("The proxy's program file is whole and as the check before found it: the "
                     "proxy is started");
        // This start is the pending try, which was counted when it was scheduled.
        ++restartRound_;
        startProcess(slowPace_);
        restartPending_ = false;
        return true;
    }
    return restartPending_;
}

void Handler::startSlowPace() {
    slowPace_ = true;
    spdlog::warn("Process failed to start after maximum retries, trying again every {} s",
                 std::chrono::duration_cast<std::chrono::seconds>(slowRetryPeriod).count());
}

void Handler::endSlowPace() {
    slowPace_ = false;
    slowTryPending_ = false;
    ++slowPaceRound_;
}

void Handler::scheduleSlowTry() {
    slowTryPending_ = true;
    scheduleOnce_(slowRetryPeriod, [this, round = slowPaceRound_] {
        if (round != slowPaceRound_ || exiting_) {
            return; // that slow pace has ended
        }
        slowTryPending_ = false;
        // Supervision sees to a proxy that runs again by other means.
        if (isProcessRunning()) {
            return;
        }
        startProcess(true); // the next check schedules another when this one fails
        refreshOpenMenu();
    });
}

void Handler::resetTriesAfterALongRun() {
    if (tries_ == 0 && !slowPace_) {
        return;
    }
    if (clock_() - lastStart_ >= triesResetRun) {
        spdlog::info("Process has run for {} s since its start, the try counter starts again",
                     std::chrono::duration_cast<std::chrono::seconds>(triesResetRun).count());
        tries_ = 0;
        endSlowPace();
    }
}

bool Handler::isProcessRunning() {
    if (process_ && process_->isRunning()) {
        status_ = ProxyStatus::running;
        return true;
    }
    if (process_) {
        // Why it ended stays for supervision; the handle goes, so that a copy can be adopted.
        lastExitCode_ = process_->exitCode();
        logEnd(*process_);
        process_.reset();
    }
    process_ = processes_->findProcess(exePath_);
    if (process_) {
        lastExitCode_.reset();
        // It read the file at its own start, most likely as it is now, which may be newer than
        // the last reading here: a change not yet followed would otherwise restart it.
        proxySettings_ = readSettingsFile(settingsPath_).settings;
        noteTheProxyHost();
        // An adoption counts as a start: a minute's run ends the tries and the slow pace, and a
        // later end is judged by how long it has run since.
        lastStart_ = clock_();
        status_ = ProxyStatus::running;
        spdlog::info("Process was running outside of controller");
        setStartCause({});
        closeStartFailureBoxes();
        return true;
    }
    status_ = ProxyStatus::down;
    spdlog::info("Process is not running");
    return false;
}

void Handler::noteTheProxyHost() {
    hostConnectsNowhere_ =
        hostFault(proxySettings_.server.host, interfaces_()) == HostFault::zoneNamesNoInterface;
}

void Handler::logEnd(const ProxyProcess& ended) const {
    if (const std::optional<ProcessEnd> end = ended.end()) {
        spdlog::warn("The proxy (pid {}) {}", ended.pid(), describeEnd(*end));
    } else {
        spdlog::warn("The proxy (pid {}) has ended; how cannot be read: this controller adopted "
                     "it, it did not start it",
                     ended.pid());
    }
}

bool Handler::startProcess(bool slowTry) {
    if (exiting_) {
        return false;
    }
    settingsFile_ = readSettingsFile(settingsPath_);
    updateToolTip();
    try {
        if (isProcessRunning()) {
            showNotification(QStringLiteral("Process already running"));
            return true;
        }
        if (settingsFile_.savedAsUtf16) {
            spdlog::warn(
                "The settings file is saved as UTF-16 and cannot be read: the proxy starts "
                "with no server to connect to; save the file as UTF-8");
        } else if (settingsFile_.written.host.isEmpty()) {
            spdlog::warn("No server is set: the proxy starts with no host to connect to; set one "
                         "with \"Edit configuration\"");
        }
        for (const ValueToTell& value : serverValuesToTell(settingsFile_)) {
            if (value.readsAs.isEmpty()) {
                spdlog::warn("The settings file's {} is \"{}\", not {}: the proxy starts but "
                             "cannot connect with it; set a usable one with \"Edit "
                             "configuration\"",
                             utf8(value.key), utf8(value.text), utf8(value.wanted));
            } else {
                spdlog::warn("The settings file's {} is \"{}\", not {}: the proxy starts with it "
                             "read as {}; set it with \"Edit configuration\"",
                             utf8(value.key), utf8(value.text), utf8(value.wanted),
                             utf8(value.readsAs));
            }
        }
        status_ = ProxyStatus::starting;
        lastExitCode_.reset();
        proxySettings_ = settingsFile_.settings; // the defaults for a file it cannot read
        process_ = processes_->findOrCreateProcess(exePath_);
        noteTheProxyHost();
        status_ = ProxyStatus::running;
        lastStart_ = clock_();
        setStartCause({});
        closeStartFailureBoxes();
        showNotification(QStringLiteral("Process started successfully"));
        return true;
    } catch (const ProxyStartError& e) {
        return startFailed(e.what(), e.cause(), slowTry);
    } catch (const std::exception& e) {
        return startFailed(e.what(), {}, slowTry);
    }
}

bool Handler::startFailed(const std::string& what, const ProgramFileState& cause, bool slowTry) {
    spdlog::error("Exception occurred while starting process: {}", what);
    status_ = ProxyStatus::down;
    lastStart_ = std::chrono::system_clock::time_point::max();
    // What this start found, not a later look: a look now compares with the start's own and
    // finds the copy's end, which the start did not see.
    setStartCause(cause);
    if (startCause_.fault == ProgramFault::beingCopied) {
        spdlog::warn("The proxy's program file is still being copied in: the proxy is started "
                     "at the first check after the copy has ended");
        return false; // neither a try nor a box
    }
    if (slowTry) {
        spdlog::warn("Process still cannot be started, next try in {} s",
                     std::chrono::duration_cast<std::chrono::seconds>(slowRetryPeriod).count());
        return false;
    }
    if (!restartPending_) {
        ++tries_; // a delayed restart's try was counted when it was scheduled
    }
    const ErrorText text = errorText(Error::runFailed);
    keepStartFailureBox(showErrorBox(text.text, text.showSeeLogsMessage));
    return false;
}

void Handler::stopProcess() {
    const bool held = process_ != nullptr;
    status_ = ProxyStatus::stopping;
    process_.reset();
    status_ = ProxyStatus::stopped;
    if (held) {
        spdlog::info("Process stopped");
    } else {
        spdlog::info("No proxy was running: none is started until \"Start remote proxy\"");
    }
    // Stopped, no proxy is kept or tried.
    setStartCause({});
    if (!std::exchange(programFile_, {}).startable()) {
        updateToolTip();
    }
}

void Handler::restartProcess() {
    if (isProcessRunning()) {
        // No new proxy could start: the running one goes on until the file can be started.
        if (ProgramFileState file = processes_->programFile(exePath_); !file.startable()) {
            waitForTheProgramFile(std::move(file));
            return;
        }
    }
    replaceProxy();
}

void Handler::replaceProxy() {
    stopProxy();
    startProcess();
}

void Handler::waitForTheProgramFile(ProgramFileState file) {
    if (file == programFile_) {
        return;
    }
    programFile_ = std::move(file);
    const QString text = keptProxyMessage(QString::fromStdWString(exePath_), programFile_);
    spdlog::warn("{}", utf8(text));
    presenter_->showBalloon(text);
    updateToolTip();
}

void Handler::setStartCause(ProgramFileState cause) {
    if (cause == startCause_) {
        return;
    }
    startCause_ = std::move(cause);
    updateToolTip();
}

void Handler::followSettingsFile() {
    const bool wasUtf16 = settingsFile_.savedAsUtf16;
    settingsFile_ = readSettingsFile(settingsPath_);
    updateToolTip();
    if (settingsFile_.savedAsUtf16) {
        if (!wasUtf16) {
            spdlog::warn("The settings file is saved as UTF-16 and cannot be read: the proxy "
                         "keeps the settings it has until the file is saved as UTF-8");
        }
        return;
    }
    if (exiting_ || !process_ || !process_->isRunning() ||
        settingsFile_.settings == proxySettings_) {
        return;
    }
    spdlog::info("The settings file differs from the settings the proxy started with: the proxy "
                 "is restarted with the file's");
    restartProcess();
}

std::vector<TrayNote> Handler::notes(const SettingsFileState& file) const {
    std::vector<TrayNote> said = settingsFileNotes(file);
    if (!programFile_.startable()) {
        said.push_back(keptProxyNote(programFile_));
    } else if (!startCause_.startable()) {
        said.push_back(startCauseNote(startCause_));
    }
    return said;
}

void Handler::updateToolTip() {
    QString tip = applicationTitle;
    for (const TrayNote& note : notes(settingsFile_)) {
        QString line = note.whole();
        line[0] = line[0].toUpper();
        tip += u'\n' + line;
    }
    trayIcon_->setToolTip(tip);
}

void Handler::showNotification(QString notification) {
    spdlog::info("{}", utf8(notification));
    presenter_->showBalloon(notification);
}

std::uint64_t Handler::showWindow(const QString& text, const QString& title,
                                  const std::optional<QString>& logged,
                                  std::function<void()> closed) {
    Box box;
    box.text = text;
    box.title = title;
    box.closed = std::move(closed);
    return queueBox(std::move(box), logged.value_or(text));
}

std::uint64_t Handler::queueBox(Box box, const QString& logged) {
    const std::string loggedText = utf8(logged);
    if (std::ranges::any_of(
            boxes_, [&](const Box& b) { return b.text == box.text && b.title == box.title; })) {
        spdlog::info("Message box already open or waiting: {}", loggedText);
        return 0;
    }
    spdlog::warn("Showing message box: {}", loggedText);
    box.number = ++lastBoxNumber_;
    boxes_.push_back(std::move(box));
    const std::uint64_t number = lastBoxNumber_;
    if (boxes_.size() == 1) {
        showFrontBox(); // otherwise it follows when the open one closes
    }
    return number;
}

void Handler::closeWindow(std::uint64_t box) {
    const auto found =
        std::ranges::find_if(boxes_, [box](const Box& b) { return b.number == box; });
    if (box == 0 || found == boxes_.end()) {
        return;
    }
    if (found != boxes_.begin()) {
        boxes_.erase(found);
    } else if (found->close) {
        // Copied: closing calls back, and the front goes then.
        const std::function<void()> close = found->close;
        close();
    }
}

void Handler::showFrontBox() {
    // Copied: a presenter may call back before it returns, and the front goes then.
    const std::uint64_t number = boxes_.front().number;
    const QString text = boxes_.front().text;
    const QString title = boxes_.front().title;
    const QString address = boxes_.front().address;
    std::function<void()> close =
        address.isEmpty()
            ? presenter_->showMessageBox(text, title, [this, number] { boxClosed(number); })
            : presenter_->showSignInAddress(text, title, address,
                                            [this, number] { boxClosed(number); });
    if (!boxes_.empty() && boxes_.front().number == number) {
        boxes_.front().close = std::move(close);
    }
}

void Handler::boxClosed(std::uint64_t box) {
    // Only the open box's end moves the queue on: a late word of one gone takes no other.
    if (boxes_.empty() || boxes_.front().number != box) {
        return;
    }
    const std::function<void()> closed = std::move(boxes_.front().closed);
    boxes_.pop_front();
    if (!boxes_.empty()) {
        showFrontBox();
    }
    // Last: it may ask for boxes of its own.
    if (closed) {
        closed();
    }
}

void Handler::showErrorWindow(QString aMsg, bool showSeeLogsMessage) {
    showErrorBox(aMsg, showSeeLogsMessage);
}

std::uint64_t Handler::showErrorBox(const QString& text, bool showSeeLogsMessage) {
    return showWindow(showSeeLogsMessage
                          ? text +
                                logHint(log_ ? log_.get() : spdlog::get(controllerLoggerName).get())
                          : text,
                      applicationTitle);
}

void Handler::keepStartFailureBox(std::uint64_t box) {
    std::erase_if(startFailureBoxes_, [this](std::uint64_t kept) {
        return std::ranges::none_of(boxes_, [kept](const Box& b) { return b.number == kept; });
    });
    // 0: the same box is open or waiting already, and kept.
    if (box != 0) {
        startFailureBoxes_.push_back(box);
    }
}

void Handler::closeStartFailureBoxes() {
    // Someone coming back must not find an error about a proxy that runs.
    for (const std::uint64_t box : std::exchange(startFailureBoxes_, {})) {
        closeWindow(box);
    }
}

void Handler::showErrorWindow(Error error) {
    const ErrorText text = errorText(error);
    showErrorWindow(text.text, text.showSeeLogsMessage);
}

void Handler::showWarningWindow(QString aMsg) {
    showWindow(aMsg, applicationTitle);
}
