/*
 * Checks the code-page tables and conversions against glibc's iconv, byte by byte, for three code
 * pages. A parameterised suite compares every byte's table entry with iconv's decoding and
 * round-trips all 256 bytes. Separate tests cover embedded nulls, the '?' written for characters a
 * code page lacks, and the process-wide ANSI and OEM code pages. The last test changes that shared
 * state, so it resets it both before and after.
 */
#include "platform/win/code_page.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <optional>
#include <set>

namespace {

using win::CodePage;

// Decodes one byte with glibc's converter; nullopt when it rejects the byte.
std::optional<char32_t> iconvDecode(const char* charset, unsigned char byte) {
    // A failed iconv_open marks the test failed but still returns nullopt, so the caller treats
    // the byte as rejected and the set comparison fails as well.
    const iconv_t cd = iconv_open("UTF-32LE", charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv cannot open " << charset;
        return std::nullopt;
    }
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[8] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = sizeof in;
    size_t outLeft = sizeof out;
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // A rejected or incomplete byte makes iconv return -1. Anything other than exactly 4 output
    // bytes, one UTF-32 code point, also counts as no decoding.
    if (rc == static_cast<size_t>(-1) || sizeof out - outLeft != 4) {
        return std::nullopt;
    }
    // UTF-32LE puts the low byte first: output bytes 0x34, 0x12, 0, 0 give 0x1234.
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

// undefinedBytes lists the bytes iconv is expected to reject. For those bytes the table must hold
// the byte's own value.
struct PublishedTable {
    CodePage cp;
    const char* iconvName;
    std::set<unsigned> undefinedBytes;
};

// GoogleTest uses this overload to print the parameter in failure messages instead of dumping the
// struct's raw bytes.
void PrintTo(const PublishedTable& table, std::ostream* os) {
    *os << table.iconvName;
}

class CodePageTableTest : public testing::TestWithParam<PublishedTable> {};

TEST_P(CodePageTableTest, AgreesWithIconv) {
    const auto& [cp, iconvName, undefinedBytes] = GetParam();
    const auto& table = win::codePageTable(cp);
    std::set<unsigned> rejected;
    for (unsigned byte = 0; byte < 256; ++byte) {
        const auto decoded = iconvDecode(iconvName, static_cast<unsigned char>(byte));
        if (decoded) {
            // Only bytes that iconv decodes are compared with the table. The rest are collected
            // for the exact set comparison below.
            EXPECT_EQ(table[byte], *decoded) << iconvName << " byte 0x" << std::hex << byte;
        } else {
            rejected.insert(byte);
        }
    }
    // The comparison fails both when iconv rejects an unlisted byte and when a listed byte decodes
    // after all.
    EXPECT_EQ(rejected, undefinedBytes);
    for (const unsigned byte : undefinedBytes) {
        EXPECT_EQ(table[byte], byte) << "undefined byte 0x" << std::hex << byte;
    }
}

// Every byte must decode to one wide unit and encode back to itself. Two bytes sharing one code
// point, or a unit written back as the default '?', would break the round trip.
TEST_P(CodePageTableTest, EveryByteRoundTrips) {
    const CodePage cp = GetParam().cp;
    std::string all;
    for (unsigned byte = 0; byte < 256; ++byte) {
        all.push_back(static_cast<char>(byte));
    }
    const std::wstring wide = win::multiByteToWide(cp, all);
    // ASSERT stops here, because a length mismatch would make the next comparison meaningless.
    ASSERT_EQ(wide.size(), all.size());
    EXPECT_EQ(win::wideToMultiByte(cp, wide), all);
}

INSTANTIATE_TEST_SUITE_P(
    Published, CodePageTableTest,
    testing::Values(PublishedTable{CodePage::Windows1252, "CP1252", {0x81, 0x8D, 0x8F, 0x90, 0x9D}},
                    PublishedTable{CodePage::Dos437, "IBM437", {}},
                    PublishedTable{CodePage::Dos866, "IBM866", {}}),
    [](const auto& info) { return std::string(info.param.iconvName); });

TEST(CodePageTest, ConvertsOneWideCharacterPerByte) {
    EXPECT_EQ(win::multiByteToWide(CodePage::Windows1252, "\x80 caf\xE9"), L"\u20AC caf\u00E9");
    EXPECT_EQ(win::multiByteToWide(CodePage::Dos437, "\x80\xE1\xFF"), L"\u00C7\u00DF\u00A0");
    EXPECT_EQ(win::multiByteToWide(CodePage::Dos866, "\x8F\xE0\xFC"), L"\u041F\u0440\u2116");
    // The explicit length keeps the null inside the input; the converter must pass it through as a
    // wide null.
    EXPECT_EQ(win::multiByteToWide(CodePage::Windows1252, std::string_view("a\0b", 3)),
              std::wstring(L"a\0b", 3));
    EXPECT_EQ(win::multiByteToWide(CodePage::Windows1252, ""), L"");
}

TEST(CodePageTest, WritesDefaultCharForWhatTheCodePageLacks) {
    struct Case {
        CodePage cp;
        std::wstring text;
        std::string expected;
    };
    const Case cases[] = {
        {CodePage::Windows1252, L"a\u4E2Db", "a?b"},
        {CodePage::Windows1252, L"\u20AC\u0416", "\x80?"},
        {CodePage::Dos437, L"\u20AC\u00E9", "?\x82"},
        {CodePage::Dos866, L"\u0416\u00E9", "\x86?"},
        // A code point beyond Unicode and one outside the BMP each take one byte per unit.
        {CodePage::Windows1252, std::wstring(1, static_cast<wchar_t>(0x110000)), "?"},
        {CodePage::Windows1252, std::wstring(1, static_cast<wchar_t>(-1)), "?"},
        {CodePage::Dos437, L"x\U0001F600", sizeof(wchar_t) == 4 ? "x?" : "x??"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(win::wideToMultiByte(c.cp, c.text), c.expected)
            << "code page " << static_cast<unsigned>(c.cp);
    }
}

TEST(CodePageTest, AnsiAndOemCodePagesAreSettableAndReset) {
    // Resets first, because an earlier test may have left other code pages set.
    win::resetCodePages();
    EXPECT_EQ(win::ansiCodePage(), CodePage::Windows1252);
    EXPECT_EQ(win::oemCodePage(), CodePage::Dos437);

    win::setAnsiCodePage(CodePage::Dos866);
    EXPECT_EQ(win::ansiCodePage(), CodePage::Dos866);
    EXPECT_EQ(win::oemCodePage(), CodePage::Dos437);
    // The same character gives a byte under Dos866 here and '?' under the reset Windows1252 below.
    // This shows that ansiCodePage() really selects the table.
    EXPECT_EQ(win::wideToMultiByte(win::ansiCodePage(), L"\u0416"), "\x86");

    win::setOemCodePage(CodePage::Windows1252);
    EXPECT_EQ(win::oemCodePage(), CodePage::Windows1252);

    win::resetCodePages();
    EXPECT_EQ(win::ansiCodePage(), CodePage::Windows1252);
    EXPECT_EQ(win::oemCodePage(), CodePage::Dos437);
    EXPECT_EQ(win::wideToMultiByte(win::ansiCodePage(), L"\u0416"), "?");
}

} // namespace
