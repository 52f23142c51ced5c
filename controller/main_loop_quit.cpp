/*
 * Defers quitting until the thread's event loop is the outermost one. Until then it closes any
 * modal dialog and retries on a single-shot timer.
 */
#include "controller/main_loop_quit.h"

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <utility>

void quitFromTheMainLoop(std::function<void()> quit, std::chrono::milliseconds retry) {
    // Level 1 is QApplication::exec itself; a higher level means that some nested loop is still
    // running.
    if (QThread::currentThread()->loopLevel() <= 1) {
        quit();
        return;
    }
    if (QWidget* dialog = QApplication::activeModalWidget()) {
        dialog->close();
    }
    QTimer::singleShot(
        retry, QCoreApplication::instance(),
        [quit = std::move(quit), retry]() mutable { quitFromTheMainLoop(std::move(quit), retry); });
}
