// Main of the controller's tests: a widgets application (dialogs and menus need one), the C
// numeric locale for wire data, and the process-wide platform settings reset before each test.

#include "testing/platform_reset.h"
#include "testing/test_selection.h"

#include <QApplication>
#include <QEvent>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

// The offscreen platform plugin never frees its screen; only those allocations are excused.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libqoffscreen.so\n"
           "leak:QScreen::QScreen\n"
           "leak:QPlatformScreen::QPlatformScreen\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n"
           "leak:QtSharedPointer::ExternalRefCountData::getAndRef\n"
           "leak:QObject::QObject\n";
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!testing_support::checkTestSelection(argv[0])) {
        return 1;
    }
    // No display in the test run, test discovery included; a platform chosen outside wins.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    testing_support::resetPlatformSettingsBeforeEachTest();
    const int result = RUN_ALL_TESTS();
    // Objects whose deletion was deferred (sockets handed back by Qt, deleteLater()) would
    // otherwise still be allocated when the leak check runs at exit.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
