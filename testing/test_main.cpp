// Shared main of every test executable: a Qt core application, the C numeric locale for wire
// data, and the process-wide platform settings reset before each test.

#include "platform/win/code_page.h"
#include "platform/win/user_locale.h"

#include <QCoreApplication>
#include <clocale>
#include <gtest/gtest.h>

namespace {

class ResetPlatformSettings : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        win::resetCodePages();
        win::resetUserLocale();
    }
};

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    testing::UnitTest::GetInstance()->listeners().Append(new ResetPlatformSettings);
    return RUN_ALL_TESTS();
}
