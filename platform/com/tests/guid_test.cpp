/*
 * Checks parsing of GUID text in the registry form with braces, formatting back to that text, and
 * equality and hashing of GUIDs. com::guid parses at compile time, which is why the test constants
 * are constexpr; com::parseGuid returns an empty optional for malformed text.
 */
#include "platform/com/guid.h"

#include <gtest/gtest.h>
#include <string_view>
#include <unordered_set>

namespace {

constexpr GUID sessionManager = com::guid("{51271FB0-43CE-46C0-97E0-F1205E99C594}");

TEST(GuidTest, ParsesEveryFieldInOrder) {
    // Data1 comes from the first 8 hex digits, and Data2 and Data3 from the next two groups of 4.
    EXPECT_EQ(sessionManager.Data1, 0x51271FB0U);
    EXPECT_EQ(sessionManager.Data2, 0x43CE);
    EXPECT_EQ(sessionManager.Data3, 0x46C0);
    // Data4 holds the last two groups byte by byte: 97E0 gives bytes 0 and 1, and the 12 digits
    // after the last dash give bytes 2 to 7.
    const std::uint8_t data4[8] = {0x97, 0xE0, 0xF1, 0x20, 0x5E, 0x99, 0xC5, 0x94};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(sessionManager.Data4[i], data4[i]) << "byte " << i;
    }
}

TEST(GuidTest, HexDigitsInEitherCase) {
    EXPECT_EQ(com::parseGuid("{51271fb0-43ce-46c0-97e0-f1205e99c594}"), sessionManager);
}

TEST(GuidTest, RejectsMalformedText) {
    // Each text breaks exactly one rule: braces, length, the position of a dash or the hex digits.
    const std::string_view cases[] = {
        "",
        "51271FB0-43CE-46C0-97E0-F1205E99C594",    // no braces
        "{51271FB0-43CE-46C0-97E0-F1205E99C594",   // no closing brace
        "(51271FB0-43CE-46C0-97E0-F1205E99C594)",  // wrong brackets
        "{51271FB0-43CE-46C0-97E0-F1205E99C59}",   // one digit short
        "{51271FB0-43CE-46C0-97E0-F1205E99C5944}", // one digit long
        "{51271FB0043CE-46C0-97E0-F1205E99C594}",  // dash replaced
        "{51271FB-043CE-46C0-97E0-F1205E99C594}",  // dash misplaced
        "{51271FB0-43CE-46C0-97E0F-1205E99C594}",  // last dash misplaced
        "{51271FG0-43CE-46C0-97E0-F1205E99C594}",  // not hex in Data1
        "{51271FB0-43CE-46C0-97E0-F1205E99C59 }",  // blank in Data4
        "{51271FB0-+3CE-46C0-97E0-F1205E99C594}",  // sign
    };
    for (const auto text : cases) {
        EXPECT_FALSE(com::parseGuid(text).has_value()) << text;
    }
}

TEST(GuidTest, TextRoundTrip) {
    // Formatting uses uppercase digits and zero-pads each field, so Data1 = 1 prints as 00000001.
    EXPECT_EQ(com::toString(sessionManager), "{51271FB0-43CE-46C0-97E0-F1205E99C594}");
    const GUID small = com::guid("{00000001-0002-0003-0405-060708090A0B}");
    EXPECT_EQ(com::toString(small), "{00000001-0002-0003-0405-060708090A0B}");
    EXPECT_EQ(com::parseGuid(com::toString(small)), small);
}

TEST(GuidTest, EqualityAndHashSeeEveryByte) {
    GUID other = sessionManager;
    // Flipping the lowest bit of the last byte must make the GUIDs unequal and hash them as two
    // distinct keys.
    other.Data4[7] ^= 1;
    EXPECT_NE(other, sessionManager);
    const std::unordered_set<GUID, com::GuidHash> set{sessionManager, other};
    EXPECT_EQ(set.size(), 2U);
    // A GUID parsed separately is found, so the hash follows the value and not the object.
    EXPECT_TRUE(set.contains(com::guid("{51271FB0-43CE-46C0-97E0-F1205E99C594}")));
}

} // namespace
