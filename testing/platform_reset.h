#pragma once
// The process-wide platform settings (code pages, user locale) put back before every test, so
// that a test that changes them cannot leak into the next one.

namespace testing_support {

// Registers the listener with GoogleTest; call once from a test main.
void resetPlatformSettingsBeforeEachTest();

} // namespace testing_support
