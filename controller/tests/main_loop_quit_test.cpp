/*
 * Checks quitFromTheMainLoop: each test runs an outer event loop at level 1 and passes it a
 * callback that quits that loop, called from a nested wait, from a modal dialog, or directly. The
 * Quit record keeps how often the callback ran and the thread's loop level at that moment, which
 * is expected to be once, at level 1. A 30 s guard closes any modal widget and quits the outer
 * loop, so that a failure cannot hang.
 */
#include "controller/main_loop_quit.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

struct Quit {
    int calls = 0;
    // Stays -1 when the callback never runs.
    int loopLevel = -1;
};

// Runs `nested` from within an outer loop that the quit ends; the outer loop's level is 1.
Quit runOuterLoop(const std::function<void(std::function<void()>)>& nested) {
    Quit quit;
    QEventLoop outer;
    QTimer guard;
    guard.setSingleShot(true);
    // Ends a nested loop that was never ended, so that a failure does not hang.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            dialog->close();
        }
        outer.quit();
    });
    // Posted with a zero delay so that the nested code runs only once outer.exec() has started.
    QTimer::singleShot(0, &outer, [&] {
        nested([&] {
            ++quit.calls;
            quit.loopLevel = QThread::currentThread()->loopLevel();
            outer.quit();
        });
    });
    guard.start(30s);
    outer.exec();
    return quit;
}

TEST(QuitFromTheMainLoopTest, AWaitThatRepeatsIsNotCutShort) {
    bool waitEndedOnItsOwn = false;
    const Quit quit = runOuterLoop([&](std::function<void()> quitOuter) {
        QEventLoop wait;
        QTimer::singleShot(0, &wait, [&] { quitFromTheMainLoop(quitOuter, 5ms); });
        // The wait ends itself after 300 ms; the flag shows that the quit did not cut the wait
        // short but waited until control was back at level 1.
        QTimer::singleShot(300ms, &wait, [&] {
            waitEndedOnItsOwn = true;
            wait.quit();
        });
        wait.exec();
    });
    EXPECT_TRUE(waitEndedOnItsOwn);
    EXPECT_EQ(quit.calls, 1);
    EXPECT_EQ(quit.loopLevel, 1);
}

TEST(QuitFromTheMainLoopTest, ADialogRunningItsOwnLoopIsClosed) {
    int result = -1;
    const Quit quit = runOuterLoop([&](std::function<void()> quitOuter) {
        QDialog dialog;
        QTimer::singleShot(0, &dialog, [&] { quitFromTheMainLoop(quitOuter, 5ms); });
        result = dialog.exec();
    });
    // The dialog's own loop ends as rejected, and the outer quit still happens once, at level 1.
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(quit.calls, 1);
    EXPECT_EQ(quit.loopLevel, 1);
}

TEST(QuitFromTheMainLoopTest, QuitsAtOnceFromTheMainLoop) {
    const Quit quit = runOuterLoop(
        [](std::function<void()> quitOuter) { quitFromTheMainLoop(std::move(quitOuter), 5ms); });
    EXPECT_EQ(quit.calls, 1);
    EXPECT_EQ(quit.loopLevel, 1);
}

} // namespace
