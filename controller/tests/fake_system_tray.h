#pragma once
// A system tray of the tests' own on an X display: it takes the tray's selection, announces
// itself as a tray starting up does, and notes the icons that ask to be docked.

#include <memory>
#include <string>

class FakeSystemTray {
public:
    // Starts at once on the display (":<number>").
    explicit FakeSystemTray(const std::string& display);
    ~FakeSystemTray();
    FakeSystemTray(const FakeSystemTray&) = delete;
    FakeSystemTray& operator=(const FakeSystemTray&) = delete;

    // Whether it holds the tray's selection of the display's screen.
    bool runs() const;
    // Whether an icon has asked to be docked, by what has arrived so far.
    bool dockRequested();

private:
    struct X;
    std::unique_ptr<X> x_;
    bool requested_ = false;
};
