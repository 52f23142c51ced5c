#include "controller/desktop_checks.h"
#include "webclient/tests/collecting_log.h"

#include <gtest/gtest.h>
#include <map>

namespace {

// Which platform Qt would use, and whether its display is there.
TEST(WhyNoDisplayTest, LooksForTheDisplayOfThePlatformQtWillUse) {
    // One row: the name for the trace, argv as the program gets it, the variables that are set
    // (any key not in the map reads as unset), and the expected reason, nullopt when a display is
    // judged present.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        std::optional<std::string> why;
    };
    // Expected when no platform is chosen and both display variables are unset; an empty value
    // counts as unset, as the second row shows.
    const std::string noneSet = "no display to show the tray menu on (neither DISPLAY nor "
                                "WAYLAND_DISPLAY is set); run it on a desktop with a system tray";
    // Expected once the chosen platform is xcb, with or without options after a colon, and DISPLAY
    // is missing; a set WAYLAND_DISPLAY does not help then.
    const std::string noX = "no display to show the tray menu on (DISPLAY is not set); run it on "
                            "a desktop with a system tray";
    // The last two rows put opposite platforms in the argument and in QT_QPA_PLATFORM, and the
    // argument decides, with one dash or two.
    const Case cases[] = {
        {"nothing set", {"controller"}, {}, noneSet},
        {"empty values", {"controller"}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, noneSet},
        {"X display", {"controller"}, {{"DISPLAY", ":0"}}, std::nullopt},
        {"Wayland display", {"controller"}, {{"WAYLAND_DISPLAY", "wayland-0"}}, std::nullopt},
        {"X asked for without a display",
         {"controller"},
         {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}},
         noX},
        {"X with options", {"controller"}, {{"QT_QPA_PLATFORM", "xcb:foo=1"}}, noX},
        {"offscreen", {"controller"}, {{"QT_QPA_PLATFORM", "offscreen"}}, std::nullopt},
        {"a list with a platform that needs none",
         {"controller"},
         {{"QT_QPA_PLATFORM", "xcb;offscreen"}},
         std::nullopt},
        {"Wayland, whose display has a default",
         {"controller"},
         {{"QT_QPA_PLATFORM", "wayland"}},
         std::nullopt},
        {"the argument before the environment",
         {"controller", "-platform", "offscreen"},
         {{"QT_QPA_PLATFORM", "xcb"}},
         std::nullopt},
        {"the argument with two dashes",
         {"controller", "--platform", "xcb"},
         {{"QT_QPA_PLATFORM", "offscreen"}},
         noX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda returns nullopt for a missing key, which is not the same as a key set to an
        // empty string.
        EXPECT_EQ(whyNoDisplay(c.arguments,
                               [&](const char* name) -> std::optional<std::string> {
                                   const auto found = c.environment.find(name);
                                   if (found == c.environment.end()) {
                                       return std::nullopt;
                                   }
                                   return found->second;
                               }),
                  c.why);
    }
}

// Each change of the tray is told once, in the log as on standard error.
TEST(TrayWatchTest, TellsWhenThereIsNoTrayAndWhenOneRuns) {
    webtest::CollectingLog log(true);
    bool available = false;
    TrayWatch watch([&] { return available; });
    // The first look, with no tray, logs that there is none, though nothing changed before it.
    watch.look();
    available = true;
    watch.look();
    // A second look with no change logs nothing, so the list below has one line per change, three
    // in all.
    watch.look();
    available = false;
    watch.look();
    std::vector<std::string> said;
    for (const webtest::LogLine& line : log.lines()) {
        said.push_back(line.text);
    }
    EXPECT_EQ(said, (std::vector<std::string>{
                        "there is no system tray on this display: the tray menu (Sign in, Edit "
                        "configuration, Start, Stop, Exit) appears once a tray runs; the proxy is "
                        "started and supervised meanwhile",
                        "a system tray runs now: the tray menu is in it (click the icon)",
                        "the system tray has gone: the tray menu appears again once a tray runs"}));

    // A watch built while a tray runs logs nothing at construction; look() is never called on it.
    webtest::CollectingLog quiet(true);
    available = true;
    const TrayWatch withATray([&] { return available; });
    EXPECT_TRUE(quiet.lines().empty());
}

} // namespace
