/*
 * Tests the BSTR allocation functions: the byte count stored just before the text, and embedded
 * nulls with a terminating null. It also covers zero-filled allocation from a null source, null
 * versus empty text, and lengths too large to allocate.
 */
#include "platform/com/bstr.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string_view>

namespace {

std::uint32_t storedByteCount(BSTR text) {
    std::uint32_t bytes = 0;
    // Reads the four bytes just before the first character; memcpy avoids an unaligned read.
    std::memcpy(&bytes, reinterpret_cast<const char*>(text) - sizeof bytes, sizeof bytes);
    return bytes;
}

TEST(BstrTest, LengthIsStoredBeforeTheText) {
    BSTR text = SysAllocString(L"Info");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 4U);
    // The stored count is in bytes, not characters: 4 characters times sizeof(wchar_t).
    EXPECT_EQ(storedByteCount(text), 4 * sizeof(wchar_t));
    EXPECT_EQ(std::wstring_view(text), L"Info");
    SysFreeString(text);
}

TEST(BstrTest, ExplicitLengthKeepsEmbeddedNulls) {
    const wchar_t source[] = L"a\0b\xE9";
    BSTR text = SysAllocStringLen(source, 4);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 4U);
    EXPECT_EQ(std::wstring_view(text, 4), std::wstring_view(source, 4));
    // One terminating null follows the stated length, beyond the embedded ones.
    EXPECT_EQ(text[4], L'\0');
    SysFreeString(text);
}

TEST(BstrTest, NullSourceGivesZeroFilledText) {
    BSTR text = SysAllocStringLen(nullptr, 3);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 3U);
    // A view of 4 covers the three zeroed characters plus the terminator.
    EXPECT_EQ(std::wstring_view(text, 4), std::wstring_view(L"\0\0\0\0", 4));
    SysFreeString(text);
}

TEST(BstrTest, EmptyTextIsNotNull) {
    BSTR text = SysAllocString(L"");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 0U);
    SysFreeString(text);
}

TEST(BstrTest, NullBstrIsAnEmptyText) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0U);
    // A null BSTR has length 0, and freeing it is expected to return without effect.
    SysFreeString(nullptr);
}

TEST(BstrTest, LengthBeyondTheByteCountFails) {
    EXPECT_EQ(SysAllocStringLen(nullptr, std::numeric_limits<UINT>::max()), nullptr);
    // In the second case the characters' bytes alone, (max/size)*size, still fit in 32 bits; the
    // test expects null anyway.
    EXPECT_EQ(SysAllocStringLen(L"x", std::numeric_limits<std::uint32_t>::max() / sizeof(wchar_t)),
              nullptr);
}

} // namespace
