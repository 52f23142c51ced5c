/*
 * Implements the fake tray with Xlib. The constructor opens a connection of its own, creates a 1x1
 * window, takes the screen's _NET_SYSTEM_TRAY_S selection with it and sends a MANAGER message to
 * the root window. runs() checks that the selection is still held, and dockRequested() drains the
 * pending events and remembers any dock request. When the display cannot be opened, both answer
 * false.
 */
#include "controller/tests/fake_system_tray.h"

#include <X11/Xlib.h>

struct FakeSystemTray::X {
    Display* display = nullptr;
    Window window = 0;
    Atom selection = 0;
    Atom opcode = 0;
};

FakeSystemTray::FakeSystemTray(const std::string& display) : x_(std::make_unique<X>()) {
    x_->display = XOpenDisplay(display.c_str());
    if (x_->display == nullptr) {
        return;
    }
    Display* d = x_->display;
    const int screen = DefaultScreen(d);
    const Window root = RootWindow(d, screen);
    x_->window = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    x_->selection = XInternAtom(d, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str(), False);
    x_->opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
    XSetSelectionOwner(d, x_->selection, x_->window, CurrentTime);

    // What a tray sends when it starts, so that the icons waiting for one dock.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = root;
    event.xclient.message_type = XInternAtom(d, "MANAGER", False);
    event.xclient.format = 32;
    // MANAGER carries the timestamp, the selection atom and the owner window, in that order.
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = static_cast<long>(x_->selection);
    event.xclient.data.l[2] = static_cast<long>(x_->window);
    XSendEvent(d, root, False, StructureNotifyMask, &event);
    // Flushed here, since nothing else sends the ownership and the announcement to the server.
    XFlush(d);
}

FakeSystemTray::~FakeSystemTray() {
    if (x_->display != nullptr) {
        XCloseDisplay(x_->display);
    }
}

bool FakeSystemTray::runs() const {
    return x_->display != nullptr && XGetSelectionOwner(x_->display, x_->selection) == x_->window;
}

bool FakeSystemTray::dockRequested() {
    // Opcode 0 in data.l[1] asks to dock; any other opcode is ignored.
    constexpr long requestDock = 0;
    // Reads only events that have already arrived, without blocking; once set, requested_ stays
    // true across later calls.
    while (x_->display != nullptr && XPending(x_->display) > 0) {
        XEvent event;
        XNextEvent(x_->display, &event);
        if (event.type == ClientMessage && event.xclient.message_type == x_->opcode &&
            event.xclient.data.l[1] == requestDock) {
            requested_ = true;
        }
    }
    return requested_;
}
