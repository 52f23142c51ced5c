/*
 * These tests pin down the escaping helpers declared in common/str_escape.h by comparing each call
 * against an exact expected string. They cover HTML escaping of narrow, wide and QString text,
 * percent-encoding and URL repair, minimal JSON escaping with its separate length counter and
 * writer, quote doubling under each enclose policy, hex dumps, and detection and removal of
 * characters XML cannot carry. The JSON tests also call the width-specific templates in
 * str::detail directly, so 2-byte and 4-byte code-unit handling is checked whatever the platform's
 * wchar_t size is.
 */
#include "common/str_escape.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using str::EnclosePolicy;

// Each case gives the expected output with line breaks as <br> (second argument false) and as
// numeric references (true). A line feed right after a break is dropped, so "\r\n" and "\n\n" give
// one <br>, but "\n\r" and "\r\r" give two. Tabs and other control bytes become numeric references
// in both forms.
TEST(StrEscapeHtml, LineBreaksAndControls) {
    struct Case {
        std::string text;
        std::string brForm;
        std::string numericForm;
    };
    for (const Case& c : {
             Case{"a\r\nb", "a<br>b", "a&#13;&#10;b"},
             Case{"a\r\rb", "a<br><br>b", "a&#13;&#13;b"},
             Case{"a\n\rb", "a<br><br>b", "a&#10;&#13;b"},
             Case{"a\n\nb", "a<br>b", "a&#10;&#10;b"},
             Case{"a\r\n\n\nb", "a<br>b", "a&#13;&#10;&#10;&#10;b"},
             Case{"a\nb\nc", "a<br>b<br>c", "a&#10;b&#10;c"},
             Case{"a\tb", "a&#9;b", "a&#9;b"},
             Case{std::string(1, '\0'), "&#0;", "&#0;"},
             Case{"\x1F", "&#31;", "&#31;"},
             // Anything written after a break ends the run of dropped line feeds.
             Case{"\n&\n", "<br>&amp;<br>", "&#10;&amp;&#10;"},
             Case{"\n\t\n", "<br>&#9;<br>", "&#10;&#9;&#10;"},
         }) {
        EXPECT_EQ(str::s2h(c.text, false), c.brForm) << testing::PrintToString(c.text);
        EXPECT_EQ(str::s2h(c.text, true), c.numericForm) << testing::PrintToString(c.text);
        // Widening byte by byte is enough here because every case text is ASCII. The wide and
        // QString overloads are checked only in the <br> form.
        const std::wstring wide(c.text.begin(), c.text.end());
        EXPECT_EQ(str::s2h(wide, false), std::wstring(c.brForm.begin(), c.brForm.end()));
        EXPECT_EQ(str::s2h(QString::fromStdString(c.text), false),
                  QString::fromStdString(c.brForm));
    }
}

TEST(StrEscapeHtml, Entities) {
    EXPECT_EQ(str::s2h("<a href=\"x\">Tom's & Jerry's</a>", false),
              "&lt;a href=&quot;x&quot;&gt;Tom&#39;s &amp; Jerry&#39;s&lt;/a&gt;");
    // Narrow text copies UTF-8 bytes as they are; the left-to-right mark is escaped only in the
    // wide and QString forms.
    EXPECT_EQ(str::s2h("caf\xC3\xA9 \xE2\x80\x8E", false), "caf\xC3\xA9 \xE2\x80\x8E");
    // The wide form escapes U+200E as a lowercase hex reference but leaves U+00E9 as it is.
    EXPECT_EQ(str::s2h(L"caf\u00E9 \u200E>", false), L"caf\u00E9 &#x200e;&gt;");
    EXPECT_EQ(str::s2h(QString::fromWCharArray(L"\u200E\u0416"), true),
              QString::fromWCharArray(L"&#x200e;\u0416"));
    EXPECT_EQ(str::s2h("", false), "");
    // The count limits the input, so only "a" is read with 1, while 2 also reaches "<" and gives
    // "a&lt;".
    EXPECT_EQ(str::s2h("a<b", 1, false), "a");
    EXPECT_EQ(str::s2h(L"a<b", 2, false), L"a&lt;");
}

// Only A-Z, a-z, 0-9 and "-._~" pass unchanged. Space, slash and each byte of UTF-8 text become an
// uppercase %XX.
TEST(StrEscapeUrl, PercentEncoding) {
    EXPECT_EQ(str::s2url("a /~\xC3\xA9"), "a%20%2F~%C3%A9");
    EXPECT_EQ(str::s2url("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(str::s2url("?&=+%"), "%3F%26%3D%2B%25");
    EXPECT_EQ(str::s2url(std::string_view("\0\xFF", 2)), "%00%FF");
    EXPECT_EQ(str::s2url("abc", 1), "a");

    // The wide input is encoded to UTF-8 first, so U+1F600 becomes the four escapes %F0%9F%98%80.
    EXPECT_EQ(str::w2url(L"\u00E9"), "%C3%A9");
    EXPECT_EQ(str::w2url(std::wstring(L"a b\U0001F600")), "a%20b%F0%9F%98%80");
    EXPECT_EQ(str::w2url(std::wstring_view(L"x/y")), "x%2Fy");
    EXPECT_EQ(str::w2url(L"a b", 1), "a");

    // w2urlw escapes a character only up to 0xFF, using its code value, so U+00E9 gives %E9 and
    // U+0416 passes through.
    EXPECT_EQ(str::w2urlw(L"\u00E9"), L"%E9");
    EXPECT_EQ(str::w2urlw(L"\u0416"), L"\u0416");
    EXPECT_EQ(str::w2urlw(std::wstring(L"a b/~\u00FF\u0100")), L"a%20b%2F~%FF\u0100");
    EXPECT_EQ(str::w2urlw(L"a b", 2), L"a%20");
}

// A percent sign stays only when two hex digits of either case follow; any other becomes %25. In
// "%%41" the first sign is followed by "%4" and is escaped, while "%41" is kept. Reserved URL
// characters stay, and space, the listed unsafe ASCII, DEL and bytes from 0x80 are encoded.
TEST(StrEscapeUrl, FixupKeepsValidEscapes) {
    struct Case {
        std::string text;
        std::string expected;
    };
    for (const Case& c : {
             Case{"a%20", "a%20"},
             Case{"a%7a%7A", "a%7a%7A"},
             Case{"a%z", "a%25z"},
             Case{"a b", "a%20b"},
             Case{"%A", "%25A"},
             Case{"%", "%25"},
             Case{"%%41", "%25%41"},
             Case{"%4G", "%254G"},
             Case{"http://h/p?q=[1]&r=@!$'()*+,;#f", "http://h/p?q=[1]&r=@!$'()*+,;#f"},
             Case{"\"<>\\^`{|}\x7F", "%22%3C%3E%5C%5E%60%7B%7C%7D%7F"},
             Case{"caf\xC3\xA9", "caf%C3%A9"},
         }) {
        EXPECT_EQ(str::fixupUrl(c.text), c.expected) << c.text;
    }
    // Read by its length: a percent sign near the end of the range is not an escape.
    EXPECT_EQ(str::fixupUrl("a%41", 3), "a%254");
}

TEST(StrEscapeJson, EscapesAndUtf8) {
    // The apostrophe needs no escape in JSON and "\'" would be invalid there.
    EXPECT_EQ(str::jsonEscapeMin(L"\"'\\\x0B\u20AC"), "\\\"'\\\\\\u000B\xE2\x82\xAC");
    EXPECT_EQ(str::jsonEscapeMin(L"\b\t\n\f\r"), "\\b\\t\\n\\f\\r");
    EXPECT_EQ(str::jsonEscapeMin(std::wstring_view(L"\0\x1F/", 3)), "\\u0000\\u001F/");
    EXPECT_EQ(str::jsonEscapeMin(L"\x7F\u00E9\U0001F600"), "\x7F\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(str::jsonEscapeMin(L""), "");
    EXPECT_EQ(str::jsonEscapeMin(L"abc", 2), "ab");
}

// The inputs cross the UTF-8 length limits: U+07FF takes 2 bytes, U+0800 and U+FFFF take 3, and
// U+10000 takes 4. The writer must fill exactly the counted bytes, and the four '#' sentinels
// after them must stay untouched.
TEST(StrEscapeJson, LengthMatchesOutput) {
    for (const std::wstring& text :
         {std::wstring(L"plain"), std::wstring(L"'\"\\"),
          std::wstring(L"\x01\u07FF\u0800\uFFFF\U00010000"), std::wstring(L"\n\r\t")}) {
        const std::size_t len = str::jsonEscapeMinLen(text.data(), text.data() + text.size());
        std::string buffer(len + 4, '#');
        str::doJsonEscapeMin(text.data(), text.data() + text.size(), buffer.data());
        EXPECT_EQ(buffer.substr(len), "####") << "wrote past the computed length";
        EXPECT_EQ(buffer.substr(0, len), str::jsonEscapeMin(text));
    }
    // The apostrophe is not escaped, so it counts as one byte.
    EXPECT_EQ(str::jsonEscapeMinLen(L"'", L"'" + 1), 1u);
}

// With 4-byte units, each surrogate value, each value above 0x10FFFF and -1 is dropped, so only
// 'a' and 'b' remain and the count is 2.
TEST(StrEscapeJson, InvalidUnitsOfFourByteTextAreDropped) {
    const std::wstring text = {L'a',
                               static_cast<wchar_t>(0xD83D),
                               static_cast<wchar_t>(0xDE00),
                               static_cast<wchar_t>(0x110000),
                               static_cast<wchar_t>(-1),
                               L'b'};
    EXPECT_EQ(str::detail::jsonEscapeMinLenT<4>(text.data(), text.data() + text.size()), 2u);
    std::string out(2, '\0');
    str::detail::doJsonEscapeMinT<4>(text.data(), text.data() + text.size(), out.data());
    EXPECT_EQ(out, "ab");
    // On a platform with 2-byte wchar_t, the wide overload would read these units as UTF-16, so
    // the result is compared only where wchar_t is 4 bytes.
    if constexpr (sizeof(wchar_t) == 4) {
        EXPECT_EQ(str::jsonEscapeMin(text), "ab");
    }
}

// With 2-byte units, a high surrogate followed by a low one joins into one code point: D83D DE00
// gives U+1F600 as F0 9F 98 80. A lone or reversed surrogate is dropped, and the unit after it is
// still escaped normally.
TEST(StrEscapeJson, SurrogatesOfTwoByteTextArePairedOrDropped) {
    const auto escape = [](std::initializer_list<wchar_t> units) {
        const std::wstring text(units);
        std::string out(str::detail::jsonEscapeMinLenT<2>(text.data(), text.data() + text.size()),
                        '\0');
        str::detail::doJsonEscapeMinT<2>(text.data(), text.data() + text.size(), out.data());
        return out;
    };
    EXPECT_EQ(escape({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80");
    EXPECT_EQ(escape({L'a', 0xD83D, L'"'}), "a\\\"");
    EXPECT_EQ(escape({0xDE00, L'b', 0xD83D}), "b");
    EXPECT_EQ(escape({0xDE00, 0xD83D}), "");
}

// IfNeeded encloses the text when it has a leading or trailing blank, any control character, or
// the quote character. An inner space alone does not trigger enclosing. Every policy doubles the
// quote character.
TEST(StrEscapeDoubleChar, Policies) {
    using str::escapeWithDoubleChar;
    EXPECT_EQ(escapeWithDoubleChar<EnclosePolicy::IfNeeded>(L"abc", L'"'), L"abc");
    EXPECT_EQ(escapeWithDoubleChar<EnclosePolicy::IfNeeded>(L" abc", L'"'), L"\" abc\"");
    EXPECT_EQ(escapeWithDoubleChar<EnclosePolicy::IfNeeded>(L"abc\t", L'"'), L"\"abc\t\"");
    EXPECT_EQ(escapeWithDoubleChar<EnclosePolicy::IfNeeded>(L"a\nb", L'"'), L"\"a\nb\"");
    EXPECT_EQ(escapeWithDoubleChar<EnclosePolicy::IfNeeded>(L"a\"b", L'"'), L"\"a\"\"b\"");
    EXPECT_EQ(escapeWithDoubleChar<EnclosePolicy::IfNeeded>(L"a b", L'"'), L"a b");
    EXPECT_EQ(escapeWithDoubleChar<EnclosePolicy::IfNeeded>(L"", L'"'), L"");
    EXPECT_EQ(escapeWithDoubleChar<EnclosePolicy::Never>(L"a\"b", L'"'), L"a\"\"b");
    EXPECT_EQ(escapeWithDoubleChar<EnclosePolicy::Never>(L" x ", L'"'), L" x ");
    EXPECT_EQ(escapeWithDoubleChar<EnclosePolicy::Always>(L"", L'"'), L"\"\"");
    // Both apostrophes are doubled to four, and Always then adds one on each side, giving six.
    EXPECT_EQ(escapeWithDoubleChar<EnclosePolicy::Always>(L"''", L'\''), L"''''''");

    EXPECT_EQ(escapeWithDoubleChar<EnclosePolicy::IfNeeded>("a;b", ';'), ";a;;b;");
    EXPECT_EQ(escapeWithDoubleChar<EnclosePolicy::IfNeeded>("abc", '"'), "abc");
    // Bytes from 0x80 are neither blank nor control bytes.
    EXPECT_EQ(escapeWithDoubleChar<EnclosePolicy::IfNeeded>("\xE9t\xE9", '"'), "\xE9t\xE9");
    EXPECT_EQ(escapeWithDoubleChar<EnclosePolicy::IfNeeded>("a\x01", '"'), "\"a\x01\"");
    EXPECT_EQ(escapeWithDoubleChar<EnclosePolicy::Always>("x", '"'), "\"x\"");
    EXPECT_EQ(escapeWithDoubleChar<EnclosePolicy::Never>("\"\"", '"'), "\"\"\"\"");
}

// Each byte becomes two uppercase hex digits, with single spaces between bytes and none at the
// end. A zero count gives an empty string even with a null pointer.
TEST(StrEscapeHex, Dumps) {
    const unsigned char bytes[] = {0x00, 0x0A, 0xFF};
    EXPECT_EQ(str::BIN(3, bytes), "00 0A FF");
    EXPECT_EQ(str::BIN(1, bytes + 2), "FF");
    EXPECT_EQ(str::BIN(0, bytes), "");
    EXPECT_EQ(str::BIN(0, nullptr), "");
    EXPECT_EQ(str::wBIN(3, bytes), L"00 0A FF");
    EXPECT_EQ(str::wBIN(0, bytes), L"");
}

// Tab, line feed and carriage return are allowed, and every other character below 0x20, including
// NUL, is flagged. The filter removes only the flagged characters and keeps everything else in
// order.
TEST(StrEscapeXml, UnsupportableCharacters) {
    EXPECT_FALSE(str::containsXmlUnsupportableChars(L"a\tb\nc\rd"));
    EXPECT_FALSE(str::containsXmlUnsupportableChars(L""));
    EXPECT_TRUE(str::containsXmlUnsupportableChars(L"a\x1F"));
    EXPECT_TRUE(str::containsXmlUnsupportableChars(std::wstring_view(L"a\0", 2)));
    EXPECT_FALSE(str::containsXmlUnsupportableChars(L"\u00E9\uFFFD "));

    EXPECT_EQ(str::filterOutXmlUnsupportableChars(L"a\x01"
                                                  L"b\n"),
              L"ab\n");
    EXPECT_EQ(str::filterOutXmlUnsupportableChars(std::wstring(L"\0\x08\x0B\x0C\x1F", 5)), L"");
    EXPECT_EQ(str::filterOutXmlUnsupportableChars(L"\tkeep\r\n"), L"\tkeep\r\n");
}

} // namespace
