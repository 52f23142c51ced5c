// The tray program: prepares paths and logging, refuses to run twice, and runs the tray
// handler until "Exit", SIGTERM, SIGINT or SIGHUP; each of these stops the proxy.

#include "common/str_encoding.h"
#include "controller/Handler.h"
#include "controller/desktop_checks.h"
#include "controller/log_hint.h"
#include "controller/termination_signals.h"
#include "system/SingleInstanceManager.h"
#include "system/startup_paths.h"
#include "system/u_CreateLogger.h"
#include "webclient/network_thread.h"

#include <QApplication>
#include <QIcon>
#include <QSystemTrayIcon>
#include <clocale>
#include <cstdlib>
#include <exception>
#include <fmt/format.h>
#include <memory>
#include <optional>
#include <spdlog/spdlog.h>
#include <string>
#include <vector>

namespace {

// Set while the event loop runs: a program ended by exit() there (Qt ends it so when the
// display connection is lost) skips the handler's destruction.
Handler* runningHandler = nullptr;

// This is registered with std::atexit, so it also runs when exit() is called inside the event
// loop. Before the loop starts and after exec returns, runningHandler is null, so a normal end
// does nothing here.
void stopProxyAtExit() {
    if (runningHandler != nullptr) {
        spdlog::warn(
            "The program is ending without Exit (lost display connection?), stopping the proxy");
        runningHandler->stopProxy();
    }
}

} // namespace

int main(int argc, char** argv) {
    // The paths are set first, because the file logger below writes under
    // qbdRemoteProxyControllerLogsPath.
    path::initDirectories();
    initPaths();
    initQbdRemoteProxyPaths();

    spdlog::set_level(spdlog::level::debug);
    // Flushing on every debug-or-higher message writes each line to the file at once, so the log
    // stays complete if the process is killed.
    spdlog::flush_on(spdlog::level::debug);
    spdlog::set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%n] [%l] %v", spdlog::pattern_time_type::local);
    spdlog::set_default_logger(utils::createFileLogger(
        controllerLoggerName, str::u2w(qbdRemoteProxyControllerLogsPath), 4194304, 3, true));

    const SingleInstanceManager instance(QStringLiteral("ZadidAdidi Zorire Zudor Ovaruvorer"));
    // This is checked before the display and before Qt starts, so a second copy ends with 1 and
    // builds no application.
    if (instance.isSecondInstance()) {
        spdlog::warn("This instance is second, process will exit");
        return 1;
    }

    // A reason from whyNoDisplay means no usable display. It goes to stderr and the program ends
    // with 1 before QApplication is built.
    if (const auto why = whyNoDisplay(std::vector<std::string>(argv, argv + argc),
                                      [](const char* name) -> std::optional<std::string> {
                                          // An unset variable becomes nullopt, so it stays
                                          // distinct from one set to an empty value.
                                          const char* value = std::getenv(name);
                                          if (value == nullptr) {
                                              return std::nullopt;
                                          }
                                          return value;
                                      })) {
        tellOnStderr(spdlog::level::err, *why);
        return 1;
    }
    QtStartGuard qtStart;
    QApplication app(argc, argv);
    qtStart.release();
    // QApplication takes the locale from the environment; LC_NUMERIC is put back to "C" so that
    // numbers keep '.' as their decimal point.
    std::setlocale(LC_NUMERIC, "C");
    // The program lives in the tray, so closing the last box must not end the event loop.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::addLibraryPath(QApplication::applicationDirPath());

    utils::NetworkAccessManagerThread::init();

    auto trayIcon = std::make_shared<QSystemTrayIcon>(QIcon(QStringLiteral(":/tray_icon.png")));
    trayIcon->setVisible(true);
    trayIcon->setToolTip(Handler::applicationTitle);
    const TrayWatch trayWatch;

    // The handler is held in an optional, so a constructor that throws is logged and ends the
    // program with 1. Being declared after the tray icon and the watch, it is destroyed before
    // them.
    std::optional<Handler> handler;
    try {
        handler.emplace(trayIcon);
    } catch (const std::exception& e) {
        spdlog::error("Handler construction failed. Error: {}", e.what());
        return 1;
    }
    // The signals are declared after the handler, so they are destroyed first and nothing reaches
    // a handler that is being destroyed. If they cannot be set up, that is logged and the program
    // runs without them.
    std::optional<TerminationSignals> terminationSignals;
    try {
        terminationSignals.emplace();
        QObject::connect(&*terminationSignals, &TerminationSignals::received, &*handler,
                         [&handler](int signalNumber) {
                             handler->exitProgram(fmt::format(
                                 "Received {}, exiting.", TerminationSignals::name(signalNumber)));
                         });
    } catch (const std::exception& e) {
        spdlog::error("Termination signals cannot be caught: {}", e.what());
    }
    // This is set only after every early return, so the exit hook sees a fully built handler.
    runningHandler = &*handler;
    std::atexit(stopProxyAtExit);

    handler->restartProcess();
    const int exitCode = QApplication::exec();
    // Cleared before main returns, so the exit hook does nothing, and the proxy is left to the
    // handler's destruction.
    runningHandler = nullptr;
    return exitCode;
}
