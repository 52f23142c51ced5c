// The conversions that the program's _com_util hooks make: through the ANSI code page, over the
// whole text.

#include "platform/com/ansi_conversion.h"
#include "platform/win/code_page.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

std::string narrowOf(BSTR text) {
    const std::unique_ptr<char[]> narrow(com::bstrToAnsi(text));
    // The length comes from the BSTR, not from a null search, so an embedded null in the narrow
    // result is compared too.
    return std::string(narrow.get(), SysStringLen(text));
}

std::wstring wideOf(const char* text) {
    BSTR wide = com::ansiToBstr(text);
    std::wstring result(wide, SysStringLen(wide));
    SysFreeString(wide);
    return result;
}

TEST(AnsiConversion, GoesThroughTheAnsiCodePageOverTheWholeText) {
    const std::unique_ptr<char[]> empty(com::bstrToAnsi(nullptr));
    EXPECT_STREQ(empty.get(), "");
    BSTR parts = SysAllocStringLen(L"a\0\xE9\x4E2D", 4);
    // The expected narrow text keeps the embedded null, so the conversion runs over all four
    // characters rather than stopping at the first null.
    EXPECT_EQ(narrowOf(parts), std::string("a\0\xE9?", 4));
    SysFreeString(parts);

    EXPECT_EQ(wideOf(nullptr), L"");
    EXPECT_EQ(wideOf("caf\xE9 \x80"), L"caf\xE9 \x20AC");
    // After the code page changes, later conversions in this test map bytes through the new page.
    win::setAnsiCodePage(win::CodePage::Dos866);
    EXPECT_EQ(wideOf("\x86"), L"\x0416");
}

} // namespace
