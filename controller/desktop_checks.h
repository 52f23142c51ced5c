#pragma once
// What the tray program needs of the desktop, told on standard error and in the log: a display,
// looked for before Qt is asked for one (Qt's own failure aborts, with words about reinstalling
// the program), and a system tray, without which the tray menu cannot be reached.

#include <QObject>
#include <chrono>
#include <functional>
#include <optional>
#include <spdlog/common.h>
#include <string>
#include <string_view>
#include <vector>

// Writes the line on standard error, after the program's name, and in the log file (the log's
// standard-output copy is left out: the line is on the terminal once).
void tellOnStderr(spdlog::level::level_enum level, std::string_view text);

using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// Why there is no display for the platform that Qt will use (its -platform argument, else
// QT_QPA_PLATFORM, else X11 or Wayland), or nothing. Platforms that need no display
// (offscreen) pass, and so does Wayland without WAYLAND_DISPLAY, which has a default.
std::optional<std::string> whyNoDisplay(const std::vector<std::string>& arguments,
                                        const EnvironmentLookup& environment);

// Holds back Qt's messages while the application object is made: when Qt cannot start (a
// display that cannot be reached), it tells why in one line, writes Qt's words into the log
// only, and ends the program with exit code 1 instead of Qt's abort. Once released, the held
// messages go out as Qt would have written them.
class QtStartGuard {
public:
    QtStartGuard();
    ~QtStartGuard();
    QtStartGuard(const QtStartGuard&) = delete;
    QtStartGuard& operator=(const QtStartGuard&) = delete;
    void release();
};

// Says when there is no system tray on the display, and that the menu appears once a tray
// runs; looks again every period and says when a tray runs (Qt puts the icon into it) and when
// it has gone.
class TrayWatch : public QObject {
public:
    static constexpr std::chrono::milliseconds period{2000};

    explicit TrayWatch(std::function<bool()> trayAvailable = {},
                       std::chrono::milliseconds every = period, QObject* parent = nullptr);

    void look();

private:
    std::function<bool()> trayAvailable_;
    bool available_;
};
