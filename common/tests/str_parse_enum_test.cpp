/*
 * Tests str::parseEnum, which maps text to a table position by matching a name without regard to
 * case or by reading a decimal number, and str::safeIndex, which returns a table entry or an "Unk
 * (n)" text built in a per-thread buffer. Each name and pair case runs once on narrow text and
 * once on the same text widened unit by unit, so the narrow and wide overloads must agree. The
 * cases cover the fallback for empty, unknown, signed and over-32-bit input, the first bound below
 * which nothing is matched, null or empty names, and Pair tables where a number selects by stored
 * value.
 */
#include "common/str_parse_enum.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

// 77 lies outside both tables here (7 names, 5 pairs), so getting it back can only mean that
// nothing matched.
constexpr std::size_t kFallback = 77;

const char* const kPrecisions[] = {"Year", "Quarter", "Month", "Week", "Day", "Minute", "Second"};
// Seven names give positions 0 to 6, so "0006" reads as Second while "7" is one past the end and
// falls back.
constexpr std::size_t kPrecisionCount = std::size(kPrecisions);

struct NamesCase {
    const char* text;
    std::size_t first;
    std::size_t expected;
};

class StrParseEnumNames : public testing::TestWithParam<NamesCase> {};

TEST_P(StrParseEnumNames, NarrowAndWideTextAgree) {
    const NamesCase& c = GetParam();
    // Leading blanks are skipped before a number but not before a name (" Year" fails), a sign or
    // trailing junk after the digits is accepted ("+3", "3x"), and a name must match in full
    // ("Yea" fails).
    EXPECT_EQ(str::parseEnum(c.text, kPrecisionCount, kPrecisions, kFallback, c.first), c.expected);
    const std::string narrow(c.text);
    // Widening byte by byte keeps ASCII unchanged, and every case text here is ASCII.
    const std::wstring wide(narrow.begin(), narrow.end());
    EXPECT_EQ(str::parseEnum(wide.c_str(), kPrecisionCount, kPrecisions, kFallback, c.first),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    StrParseEnum, StrParseEnumNames,
    testing::Values(NamesCase{"YEAR", 0, 0}, NamesCase{"year", 0, 0}, NamesCase{"quarter", 0, 1},
                    NamesCase{"SeCoNd", 0, 6}, NamesCase{"3", 0, 3}, NamesCase{"3x", 0, 3},
                    NamesCase{"  \t3", 0, 3}, NamesCase{"+3", 0, 3}, NamesCase{"0006", 0, 6},
                    NamesCase{"99", 0, kFallback}, NamesCase{"7", 0, kFallback},
                    NamesCase{"", 0, kFallback}, NamesCase{"x3", 0, kFallback},
                    NamesCase{" Year", 0, kFallback}, NamesCase{"Yea", 0, kFallback},
                    // A minus sign is no number; "%u" would wrap -1 round to 4294967295.
                    NamesCase{"-1", 0, kFallback}, NamesCase{"-0", 0, kFallback},
                    // Beyond 32 bits is no index, not the number cut to 32 bits
                    // (4294967298 would wrap to 2).
                    NamesCase{"4294967298", 0, kFallback},
                    NamesCase{"99999999999999999999999", 0, kFallback},
                    // Names and numbers below first are not looked at.
                    NamesCase{"Year", 1, kFallback}, NamesCase{"0", 1, kFallback},
                    NamesCase{"Quarter", 1, 1}, NamesCase{"1", 1, 1}));

// The casts pick the narrow and the wide overload, since a bare nullptr would be ambiguous between
// them.
TEST(StrParseEnum, NullTextGivesFallback) {
    EXPECT_EQ(str::parseEnum(static_cast<const char*>(nullptr), kPrecisionCount, kPrecisions,
                             kFallback, 0),
              kFallback);
    EXPECT_EQ(str::parseEnum(static_cast<const wchar_t*>(nullptr), kPrecisionCount, kPrecisions,
                             kFallback, 0),
              kFallback);
}

TEST(StrParseEnum, NullAndEmptyNamesArePassedOver) {
    const char* const names[] = {"", nullptr, "Third"};
    // The empty and null entries are passed over while names are compared, yet they keep their
    // positions, so "third" still gives 2.
    EXPECT_EQ(str::parseEnum("third", 3, names, kFallback, 0), 2u);
    // Numbers still reach the holes.
    EXPECT_EQ(str::parseEnum("1", 3, names, kFallback, 0), 1u);
    EXPECT_EQ(str::parseEnum(L"1", 3, names, kFallback, 0), 1u);
}

TEST(StrParseEnum, WideUnitsBeyondAsciiDoNotMatchNarrowNames) {
    // U+0159 has 0x59 ('Y') as its low byte.
    EXPECT_EQ(str::parseEnum(L"\u0159ear", kPrecisionCount, kPrecisions, kFallback, 0), kFallback);
}

using NarrowPair = str::Pair<unsigned long long, const char*>;
using WidePair = str::Pair<unsigned long long, const wchar_t*>;

// The value 10 appears at positions 0 and 3, the marker sits at 1, and value 7 at position 4 has
// no name, so it can only be reached by number.
const NarrowPair kPairs[] = {
    {10, "Ten"}, {str::noPairValue, "Nothing"}, {20, "Twenty"}, {10, "TenAgain"}, {7, nullptr},
};
// Same order as kPairs, so the narrow and wide runs expect the same positions.
const WidePair kWidePairs[] = {
    {10, L"Ten"}, {str::noPairValue, L"Nothing"}, {20, L"Twenty"}, {10, L"TenAgain"}, {7, nullptr},
};
constexpr std::size_t kPairCount = std::size(kPairs);

struct PairsCase {
    const char* text;
    std::size_t first;
    std::size_t expected;
};

class StrParseEnumPairs : public testing::TestWithParam<PairsCase> {};

TEST_P(StrParseEnumPairs, NarrowAndWideAgree) {
    const PairsCase& c = GetParam();
    EXPECT_EQ(str::parseEnum(c.text, kPairCount, kPairs, kFallback, c.first), c.expected);
    const std::string narrow(c.text);
    const std::wstring wide(narrow.begin(), narrow.end());
    EXPECT_EQ(str::parseEnum(wide.c_str(), kPairCount, kWidePairs, kFallback, c.first), c.expected);
}

// With first 1, "10" skips pair 0 and gives 3, and "Ten" finds nothing because "TenAgain" is not a
// full match.
INSTANTIATE_TEST_SUITE_P(
    StrParseEnum, StrParseEnumPairs,
    testing::Values(PairsCase{"twenty", 0, 2}, PairsCase{"NOTHING", 0, 1},
                    PairsCase{"tenagain", 0, 3},
                    // A number selects by value, giving the position of the first pair with it.
                    PairsCase{"10", 0, 0}, PairsCase{"20", 0, 2}, PairsCase{" 7 apples", 0, 4},
                    PairsCase{"10", 1, 3}, PairsCase{"2", 0, kFallback},
                    // The all-ones marker is selected by no number, not even by a wrapped one.
                    PairsCase{"18446744073709551615", 0, kFallback},
                    PairsCase{"4294967295", 0, kFallback}, PairsCase{"-1", 0, kFallback},
                    PairsCase{"Ten", 1, kFallback}, PairsCase{"", 0, kFallback}));

// The arguments read as table, value, last, first with both bounds inclusive, and the entry
// returned is table[value - first]; for -5 in [-5, -3] that is table[0].
TEST(StrParseEnum, SafeIndexInsideTheTable) {
    const char* table[] = {"one", "two", "three"};
    EXPECT_STREQ(str::safeIndex(table, 1, 3, 1), "one");
    EXPECT_STREQ(str::safeIndex(table, 3, 3, 1), "three");
    EXPECT_STREQ(str::safeIndex(table, -5, -3, -5), "one");
}

TEST(StrParseEnum, SafeIndexOutsideTheTableNamesTheOffset) {
    const char* table[] = {"one", "two", "three"};
    // The text carries value - first: 5 - 1 = 4, 0 - 1 wraps to 4294967295, and 1 + 2^32 - 1 =
    // 2^32 is cut to 0.
    EXPECT_STREQ(str::safeIndex(table, 5, 3, 1), "Unk (4)");
    // Below first the offset wraps round as an unsigned 32-bit number.
    EXPECT_STREQ(str::safeIndex(table, 0, 3, 1), "Unk (4294967295)");
    // A value 2^32 away from a valid one is not that one.
    EXPECT_STREQ(str::safeIndex(table, 1 + (1ll << 32), 3, 1), "Unk (0)");
    // An empty range (last below first) holds nothing.
    EXPECT_STREQ(str::safeIndex(table, 1, 0, 1), "Unk (0)");
    // 4 - 1 = 3 lies past last - first = 2, so the value is one beyond the table.
    EXPECT_STREQ(str::safeIndex(table, 4, 3, 1), "Unk (3)");
}

TEST(StrParseEnum, SafeIndexBufferBelongsToTheCallingThread) {
    const char* table[] = {"one"};
    // mine keeps pointing into this thread's buffer, which the other thread's call must not
    // overwrite.
    const char* mine = str::safeIndex(table, 8, 0, 0);
    std::string theirs;
    // The text is copied inside the thread because the pointer leads into that thread's own
    // buffer, which ends with it.
    std::thread([&] { theirs = str::safeIndex(table, 9, 0, 0); }).join();
    EXPECT_EQ(theirs, "Unk (9)");
    EXPECT_STREQ(mine, "Unk (8)");
}

} // namespace
