/*
 * Checks what the tray program needs of the desktop and tells what is missing on standard error
 * and, through logOnly, in the log file without its console copy. whyNoDisplay reads the platform
 * from the arguments or the environment before Qt is started. QtStartGuard installs a message
 * handler that keeps Qt's messages in one process-wide store until release, and turns a fatal
 * message into a one-line explanation and exit code 1. TrayWatch polls for a system tray on a
 * timer and reports each change.
 */
#include "controller/desktop_checks.h"

#include <QByteArray>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <utility>

namespace {

// Only spdlog's plain stdout and stderr sinks count as console sinks; any other sink type, a
// coloured console sink included, is kept by logOnly.
bool isConsoleSink(const spdlog::sink_ptr& sink) {
    return std::dynamic_pointer_cast<spdlog::sinks::stdout_sink_mt>(sink) != nullptr ||
           std::dynamic_pointer_cast<spdlog::sinks::stdout_sink_st>(sink) != nullptr ||
           std::dynamic_pointer_cast<spdlog::sinks::stderr_sink_mt>(sink) != nullptr ||
           std::dynamic_pointer_cast<spdlog::sinks::stderr_sink_st>(sink) != nullptr;
}

void logOnly(spdlog::level::level_enum level, std::string_view text) {
    const std::shared_ptr<spdlog::logger> log = spdlog::default_logger();
    if (!log) {
        return;
    }
    std::vector<spdlog::sink_ptr> sinks;
    for (const spdlog::sink_ptr& sink : log->sinks()) {
        if (!isConsoleSink(sink)) {
            sinks.push_back(sink);
        }
    }
    // The temporary logger shares the default logger's sink objects, so it writes the same files;
    // flushing at every level gets the line out before an immediate _Exit.
    spdlog::logger fileOnly(log->name(), sinks.begin(), sinks.end());
    fileOnly.set_level(log->level());
    fileOnly.flush_on(spdlog::level::trace);
    fileOnly.log(level, "{}", text);
}

const char* const programName = "qbd-proxy-controller";

// Empty parts are kept: "a;;b" gives "a", "", "b", and an empty text gives one empty part, so the
// front() call below always has an element.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string::npos;
         at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

} // namespace

void tellOnStderr(spdlog::level::level_enum level, std::string_view text) {
    std::fputs(fmt::format("{}: {}\n", programName, text).c_str(), stderr);
    std::fflush(stderr);
    logOnly(level, text);
}

std::optional<std::string> whyNoDisplay(const std::vector<std::string>& arguments,
                                        const EnvironmentLookup& environment) {
    std::optional<std::string> platform;
    // Starting at 1 skips the program name, and stopping one short of the end ignores a trailing
    // -platform with no value; a later occurrence overrides an earlier one.
    for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "-platform" || arguments[i] == "--platform") {
            platform = arguments[i + 1];
        }
    }
    if (!platform) {
        platform = environment("QT_QPA_PLATFORM");
    }
    const auto set = [&](const char* name) {
        const std::optional<std::string> value = environment(name);
        return value && !value->empty();
    };
    const std::string noDisplay = "no display to show the tray menu on";
    const std::string advice = "; run it on a desktop with a system tray";
    if (!platform || platform->empty()) {
        if (set("DISPLAY") || set("WAYLAND_DISPLAY")) {
            return std::nullopt;
        }
        return noDisplay + " (neither DISPLAY nor WAYLAND_DISPLAY is set)" + advice;
    }
    // A list of platforms: Qt takes the first that starts.
    for (const std::string& entry : split(*platform, ';')) {
        // Options after a colon are dropped, so "xcb:x" gives "xcb"; any entry other than xcb, an
        // empty one included, passes, and so does xcb with DISPLAY set, so only a list of xcb
        // entries without DISPLAY fails.
        const std::string name = split(entry, ':').front();
        if (name != "xcb" || set("DISPLAY")) {
            return std::nullopt;
        }
    }
    return noDisplay + " (DISPLAY is not set)" + advice;
}

namespace {

// Shared by the guard and the message handler through the function-local static below; previous is
// the handler installed before the guard's, put back on release.
struct HeldMessages {
    QtMessageHandler previous = nullptr;
    std::vector<std::pair<QtMsgType, QString>> messages;
    bool holding = false;
};

HeldMessages& held() {
    static HeldMessages messages;
    return messages;
}

void holdQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    HeldMessages& h = held();
    // While nothing is held, messages go to the previous handler; with a null one they are
    // dropped.
    if (!h.holding) {
        if (h.previous != nullptr) {
            h.previous(type, context, text);
        }
        return;
    }
    // Non-fatal messages are stored already formatted, so release can write them as they would
    // have appeared.
    if (type != QtFatalMsg) {
        h.messages.emplace_back(type, qFormatLogMessage(type, context, text));
        return;
    }
    bool displayUnreachable = false;
    // A fatal message sends the held ones to the log only, and looks among them for Qt's words
    // about an unreachable display to choose the explanation.
    for (const auto& [heldType, message] : h.messages) {
        logOnly(spdlog::level::warn, "Qt: " + message.toStdString());
        displayUnreachable =
            displayUnreachable || message.contains(QLatin1String("could not connect to display"));
    }
    logOnly(spdlog::level::err, "Qt: " + text.toStdString());
    const char* display = std::getenv("DISPLAY");
    tellOnStderr(spdlog::level::err,
                 displayUnreachable
                     ? fmt::format("cannot connect to the display \"{}\"; run it on a desktop "
                                   "with a system tray",
                                   display == nullptr ? "" : display)
                     : "the window system cannot be used (Qt's words are in the log); run it on "
                       "a desktop with a system tray");
    // Shutdown flushes the loggers; _Exit then ends the process at once, without destructors and
    // without returning to Qt.
    spdlog::shutdown();
    std::_Exit(1);
}

} // namespace

QtStartGuard::QtStartGuard() {
    held().holding = true;
    held().previous = qInstallMessageHandler(&holdQtMessage);
}

QtStartGuard::~QtStartGuard() {
    release();
}

// Calling it again, as the destructor does after an explicit release, does nothing; the exchange
// empties the store before it is written out.
void QtStartGuard::release() {
    HeldMessages& h = held();
    if (!h.holding) {
        return;
    }
    h.holding = false;
    qInstallMessageHandler(h.previous);
    for (const auto& [type, message] : std::exchange(h.messages, {})) {
        std::fputs((message + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
    }
}

TrayWatch::TrayWatch(std::function<bool()> trayAvailable, std::chrono::milliseconds every,
                     QObject* parent)
    : QObject(parent),
      trayAvailable_(trayAvailable
                         ? std::move(trayAvailable)
                         : std::function<bool()>(&QSystemTrayIcon::isSystemTrayAvailable)),
      available_(trayAvailable_()) {
    if (!available_) {
        tellOnStderr(spdlog::level::warn,
                     "there is no system tray on this display: the tray menu (Sign in, Edit "
                     "configuration, Start, Stop, Exit) appears once a tray runs; the proxy is "
                     "started and supervised meanwhile");
    }
    // The timer is the watch's child, so it goes with the watch.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &TrayWatch::look);
    timer->start(every);
}

void TrayWatch::look() {
    const bool available = trayAvailable_();
    // Only changes are told, so a tray that stays absent is reported once, at construction.
    if (available == available_) {
        return;
    }
    available_ = available;
    if (available) {
        // Qt puts the icon into a tray that starts by itself.
        tellOnStderr(spdlog::level::info,
                     "a system tray runs now: the tray menu is in it (click the icon)");
    } else {
        tellOnStderr(spdlog::level::warn, "the system tray has gone: the tray menu appears again "
                                          "once a tray runs");
    }
}
