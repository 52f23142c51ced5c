// Shared main of every test executable: a Qt core application, the C numeric locale for wire
// data, and the process-wide platform settings reset before each test.

#include "testing/platform_reset.h"
#include "testing/test_selection.h"

#include <QCoreApplication>
#include <QEvent>
#include <clocale>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!testing_support::checkTestSelection(argv[0])) {
        return 1;
    }
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    testing_support::resetPlatformSettingsBeforeEachTest();
    const int result = RUN_ALL_TESTS();
    // Objects whose deletion was deferred (sockets handed back by Qt, deleteLater()) would
    // otherwise still be allocated when the leak check runs at exit.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
