/*
 * Appends a GoogleTest listener whose OnTestStart restores the code pages and user locale before
 * each test.
 */
#include "testing/platform_reset.h"

#include "platform/win/code_page.h"
#include "platform/win/user_locale.h"

#include <gtest/gtest.h>

namespace testing_support {

namespace {

class ResetPlatformSettings : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        win::resetCodePages();
        win::resetUserLocale();
    }
};

} // namespace

void resetPlatformSettingsBeforeEachTest() {
    // GoogleTest's listener list takes ownership of the new listener.
    testing::UnitTest::GetInstance()->listeners().Append(new ResetPlatformSettings);
}

} // namespace testing_support
