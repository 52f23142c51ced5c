#pragma once
// What the tray handler needs from outside besides its own objects: the proxy's processes,
// the user's eyes (boxes and balloons), the clock and delayed calls, quitting, and where the
// configuration and the proxy live. Empty members take the program's defaults.

#include "controller/proxy_process_control.h"
#include "controller/sign_in_services.h"
#include "system/server_host.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <spdlog/logger.h>

class QMessageBox;
class QSystemTrayIcon;

class HandlerPresenter {
public:
    virtual ~HandlerPresenter() = default;
    // A modal warning box with only OK. Returns at once; `closed` runs once, when the user has
    // closed it, never after the presenter is gone. Gives what closes the box from the program,
    // which runs `closed` as the user's closing does, and does nothing once the box is closed.
    virtual std::function<void()> showMessageBox(const QString& text, const QString& title,
                                                 std::function<void()> closed) = 0;
    // The address of a sign-in that no browser could be started for, in a modal box that
    // returns at once, as showMessageBox's does. Its "Copy address" button puts the address on
    // the clipboard and leaves the box open; "Cancel sign-in", Escape and the window's close
    // button close it.
    virtual std::function<void()> showSignInAddress(const QString& text, const QString& title,
                                                    const QString& address,
                                                    std::function<void()> closed) = 0;
    // A tray message for 2 seconds.
    virtual void showBalloon(const QString& text) = 0;
};

std::unique_ptr<HandlerPresenter> qtPresenter(std::shared_ptr<QSystemTrayIcon> trayIcon);

// The presenter's box: warning icon, only OK, fixed size, no parent, selectable text, closing it
// does not quit; wide enough for a window manager to show its whole title.
std::unique_ptr<QMessageBox> warningBox(const QString& text, const QString& title);

// The sign-in address box of the presenter, not shown yet: "Copy address", the default button,
// copies the address and keeps the box open; "Cancel sign-in" is its escape button.
std::unique_ptr<QMessageBox> signInAddressBox(const QString& text, const QString& title,
                                              const QString& address);

struct HandlerServices {
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using ScheduleOnce = std::function<void(std::chrono::milliseconds, std::function<void()>)>;

    std::unique_ptr<ProcessControl> processes;
    std::unique_ptr<HandlerPresenter> presenter;
    Clock clock;
    // Calls the function once after the delay, unless the handler is gone by then.
    ScheduleOnce scheduleOnce;
    std::function<void()> quit;
    // The width that the tray menu may take: its status line is shortened to fit. Default: the
    // available width of the screen that the tray icon is on.
    std::function<int()> menuRoom;
    // This machine's network interfaces, as a host's zone names them; default: machineInterfaces.
    std::function<NetworkInterfaces()> interfaces;
    std::chrono::milliseconds supervisionPeriod{0}; // zero: the handler's 5 seconds
    QString configPath;                             // default: the shared INI file
    QString programFolder;                          // default: the application's folder
    // The logger whose file the error boxes name; default: the registered controllerLoggerName's
    // of the moment.
    std::shared_ptr<spdlog::logger> log;
    SignInServices signIn;
};
