// Starts the proxy at the path given as the tray does, once, and says what the start found:
// "started", or the fault's number and why on two lines. Run by the tests where the controller
// cannot see every process of the machine (in a pid namespace of its own).
#include "common/str_encoding.h"
#include "controller/proxy_process_control.h"

#include <csignal>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <program file>\n";
        return 2;
    }
    const auto control = systemProcessControl();
    try {
        auto started = control->findOrCreateProcess(str::u2w(argv[1]));
        std::cout << "started\n";
        ::kill(started->pid(), SIGKILL);
        return 0;
    } catch (const ProxyStartError& e) {
        std::cout << static_cast<int>(e.cause().fault) << '\n' << e.cause().why << '\n';
        return 1;
    }
}
