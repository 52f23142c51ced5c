/*
 * Checks sys::splitCommandLine against a table of wide command lines and the UTF-8 arguments each
 * must give, covering runs of blanks, quoted parts, doubled quotes, backslashes before and away
 * from quotes, an unclosed quote, a trailing backslash and characters outside ASCII.
 */
#include "system/command_line.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const wchar_t* text;
    std::vector<std::string> expected;
};

TEST(CommandLineTest, SplitsAsTheMicrosoftRuntimeDoes) {
    const SplitCase cases[] = {
        {L"", {}},
        {L"   \t ", {}},
        {L"a b\tc", {"a", "b", "c"}},
        {L"  lead  trail  ", {"lead", "trail"}},
        {L"\"a b\" c", {"a b", "c"}},
        {L"x\"y z\"w", {"xy zw"}},
        {L"\"\"", {""}},
        {L"a \"\" b", {"a", "", "b"}},
        {L"\"a \"\"b\"\" c\"", {"a \"b\" c"}},
        {L"a\\b c\\\\d", {"a\\b", "c\\\\d"}},
        {L"a\\\"b", {"a\"b"}},
        {L"a\\\\\"b c\"", {"a\\b c"}},
        {L"a\\\\\\\"b", {"a\\\"b"}},
        {L"\"C:\\Program Files\\\\\" next", {"C:\\Program Files\\", "next"}},
        {L"\"unterminated arg", {"unterminated arg"}},
        {L"trailing\\", {"trailing\\"}},
        {L"\u00e9t\u00e9 \U0001F600", {"\xc3\xa9t\xc3\xa9", "\xf0\x9f\x98\x80"}},
    };
    for (const auto& c : cases) {
        // For example the text a, two backslashes, a quote, then b c and a quote: the two
        // backslashes before a quote halve to one and the quote opens a quoted part, so the result
        // is the single argument a\b c.
        EXPECT_EQ(sys::splitCommandLine(c.text), c.expected)
            << "text: " << testing::PrintToString(std::wstring(c.text));
    }
}

} // namespace
