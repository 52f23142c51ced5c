// The program's COM support hooks: how failed calls are reported and how texts convert.

#include "platform/com/com.h"
#include "platform/win/code_page.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// ConvertBSTRToString returns a new[] buffer that the unique_ptr frees. Copying it into
// std::string stops at the first null character.
std::string narrowOf(BSTR text) {
    const std::unique_ptr<char[]> narrow(_com_util::ConvertBSTRToString(text));
    return narrow.get();
}

TEST(ComIssueErrorex, PrintsTheSignedCodeAndReturns) {
    testing::internal::CaptureStderr();
    // The HRESULT 0x80040408 is printed as the signed -2147220472, and the hook returns instead of
    // throwing.
    EXPECT_NO_THROW(_com_issue_errorex(static_cast<HRESULT>(0x80040408), nullptr, IUnknown::iid()));
    // A success code such as S_FALSE is reported the same way, printed as 1.
    _com_issue_errorex(S_FALSE, nullptr, IUnknown::iid());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "_com_issue_error() called with parameter HRESULT = -2147220472\n"
              "_com_issue_error() called with parameter HRESULT = 1\n");
}

TEST(ConvertBSTRToString, ConvertsTheWholeTextThroughTheAnsiCodePage) {
    EXPECT_EQ(narrowOf(nullptr), "");

    const _bstr_t number(L"12.50");
    EXPECT_EQ(narrowOf(number.GetBSTR()), "12.50");

    // Windows-1252 has é and the no-break space; what it lacks becomes '?'.
    const _bstr_t accented(L"caf\u00E9\u00A01 \u4E2D");
    // é becomes byte E9, the no-break space becomes A0, and the CJK character has no byte in the
    // code page, so it becomes '?'.
    EXPECT_EQ(narrowOf(accented.GetBSTR()), "caf\xE9\xA0"
                                            "1 ?");

    // Changing the ANSI code page changes the bytes produced: Ж comes out as 86 under Dos866.
    win::setAnsiCodePage(win::CodePage::Dos866);
    const _bstr_t cyrillic(L"\u0416");
    EXPECT_EQ(narrowOf(cyrillic.GetBSTR()), "\x86");
}

TEST(ConvertBSTRToString, BufferHoldsEveryCharacterAndTheTerminator) {
    // A long text, and one with an embedded null: the buffer is sized for the whole text and
    // terminated after its last character.
    const std::wstring longText(5000, L'7');
    const _bstr_t long1(longText.c_str());
    const std::unique_ptr<char[]> narrow(_com_util::ConvertBSTRToString(long1.GetBSTR()));
    // All 5000 characters reach the buffer, so the conversion is not cut at any fixed size.
    EXPECT_EQ(std::strlen(narrow.get()), 5000U);

    const wchar_t withNull[] = {L'1', L'\0', L'2'};
    BSTR raw = SysAllocStringLen(withNull, 3);
    const std::unique_ptr<char[]> parts(_com_util::ConvertBSTRToString(raw));
    SysFreeString(raw);
    // Four bytes are read directly because strlen would stop at the embedded null. They must be
    // '1', null, '2' and the terminator.
    EXPECT_EQ(std::string(parts.get(), 4), std::string("1\0"
                                                       "2\0",
                                                       4));
}

TEST(ConvertStringToBSTR, MakesATextOfTheSameLength) {
    BSTR empty = _com_util::ConvertStringToBSTR(nullptr);
    // A null input still gives a BSTR that callers can measure and free.
    ASSERT_NE(empty, nullptr) << "a null text gives an empty BSTR, not a null one";
    EXPECT_EQ(SysStringLen(empty), 0U);
    SysFreeString(empty);

    BSTR country = _com_util::ConvertStringToBSTR("US");
    EXPECT_EQ(std::wstring(country, SysStringLen(country)), L"US");
    SysFreeString(country);

    // The byte E9 converts back to é through the same code page.
    BSTR accented = _com_util::ConvertStringToBSTR("caf\xE9");
    EXPECT_EQ(std::wstring(accented, SysStringLen(accented)), L"caf\u00E9");
    SysFreeString(accented);
}

// _bstr_t's narrow constructor and its char* conversion both go through the hooks tested above.
TEST(ComSupportHooks, BstrTUsesThem) {
    const _bstr_t fromNarrow("Norvik Plandeck");
    EXPECT_EQ(std::wstring(fromNarrow.GetBSTR(), fromNarrow.length()), L"Norvik Plandeck");
    const _bstr_t wide(L"d\u00E9j\u00E0");
    EXPECT_STREQ(static_cast<const char*>(wide), "d\xE9j\xE0");
}

} // namespace
