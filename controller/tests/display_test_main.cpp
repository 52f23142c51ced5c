// Main of the controller's tests on a real display: an X server of their own with a window
// manager, so that input reaches the windows through the window system as a person's does.

#include "testing/platform_reset.h"
#include "testing/test_selection.h"

#include <QApplication>
#include <QEvent>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Starts the program with its arguments; -1 when it cannot be started.
pid_t spawn(const std::vector<std::string>& arguments, int keepOpen = -1) {
    const pid_t pid = ::fork();
    if (pid != 0) {
        return pid;
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // Their chatter does not belong in the test output.
    if (FILE* null = std::fopen("/dev/null", "w")) {
        ::dup2(::fileno(null), STDERR_FILENO);
        if (keepOpen != STDOUT_FILENO) {
            ::dup2(::fileno(null), STDOUT_FILENO);
        }
    }
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

void end(pid_t pid) {
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
}

// The X server's display name, read from the number it writes once it accepts clients.
std::string startXServer(pid_t& server) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return {};
    }
    server = spawn({"Xvfb", "-displayfd", std::to_string(pipeEnds[1]), "-screen", "0",
                    "1024x768x24", "-nolisten", "tcp"});
    ::close(pipeEnds[1]);
    std::string number;
    char c = 0;
    while (::read(pipeEnds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    ::close(pipeEnds[0]);
    return number.empty() ? std::string() : ":" + number;
}

// True once a window manager runs on the display: it announces the current desktop.
bool windowManagerRuns() {
    for (int i = 0; i < 3000; ++i) {
        if (std::system("xdotool get_desktop >/dev/null 2>&1") == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!testing_support::checkTestSelection(argv[0])) {
        return 1;
    }
    pid_t server = -1;
    pid_t manager = -1;
    const std::string display = startXServer(server);
    if (display.empty()) {
        std::fprintf(stderr, "No X server could be started (scripts/setup installs Xvfb).\n");
        end(server);
        return 1;
    }
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The windows need no OpenGL. Loaded, Mesa's software driver is unloaded at exit with an
    // allocation of its own still held, which the leak check reports with no library to name.
    setenv("QT_XCB_GL_INTEGRATION", "none", 1);
    manager = spawn({"openbox"});
    if (!windowManagerRuns()) {
        std::fprintf(stderr,
                     "No window manager runs on %s (scripts/setup installs openbox and "
                     "xdotool).\n",
                     display.c_str());
        end(manager);
        end(server);
        return 1;
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        testing_support::resetPlatformSettingsBeforeEachTest();
        result = RUN_ALL_TESTS();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    end(manager);
    end(server);
    return result;
}
