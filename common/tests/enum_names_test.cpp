/*
 * Tests the enum name and code tables from common/enum_names.h on two enumerations of its own:
 * Shipping, whose values are table indexes from 0, and Priority, whose values start at 1 and reach
 * the tables through the converter PriorityIndex. Each gets its count and name table by
 * specializing the variable templates enumCount and enumNameTable, and Shipping also gets a code
 * table of four characters per entry; these specializations must come before the lookups that read
 * them. The checks cover compile-time use, lookup by value and by index, empty names out of range,
 * exact parsing where failure writes value 0, and how codes pack characters into an integer.
 */
#include "common/enum_names.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string_view>
#include <type_traits>

namespace fixture {
enum class Shipping : std::uint8_t { Ground, Air, Sea, Pickup };
// Values from 1: its tables are indexed through a converter of its own.
enum class Priority : int { Low = 1, Normal, High };
struct PriorityIndex {
    // toIndex maps Low (1) to 0. A value of 0 wraps to the size_t maximum, which falls outside any
    // table.
    static constexpr std::size_t toIndex(Priority p) {
        return static_cast<std::size_t>(static_cast<int>(p) - 1);
    }
    // fromIndex adds 1, so index 0 names Low.
    static constexpr Priority fromIndex(std::size_t i) { return static_cast<Priority>(i + 1); }
};
} // namespace fixture

// The count fixes the table size, and EcArray accepts exactly that many entries.
template <>
inline constexpr std::size_t enumCount<fixture::Shipping> = 4;
template <>
inline constexpr EcArray<std::string_view, fixture::Shipping> enumNameTable<fixture::Shipping> = {
    "ground", "air", "sea", "pickup"};
// Each code literal has exactly four characters; short names are filled out with an embedded \0 or
// a _.
template <>
inline constexpr EcArray<CharN<char, 4, unsigned int>, fixture::Shipping>
    enumCodeTable<fixture::Shipping> = {"grnd", "air\0", "sea_", "pick"};

template <>
inline constexpr std::size_t enumCount<fixture::Priority> = 3;
template <>
inline constexpr EcArray<std::string_view, fixture::Priority, fixture::PriorityIndex>
    enumNameTable<fixture::Priority, fixture::PriorityIndex> = {"low", "normal", "high"};

namespace {

using fixture::Priority;
using fixture::Shipping;
using NameTable = EcArray<std::string_view, Shipping>;

// A table must have exactly one entry per enumerator.
static_assert(!std::is_constructible_v<NameTable, const char*, const char*, const char*>);
static_assert(!std::is_constructible_v<NameTable, const char*, const char*, const char*,
                                       const char*, const char*>);
static_assert(
    std::is_constructible_v<NameTable, const char*, const char*, const char*, const char*>);
// Everything works at compile time.
static_assert(enumName<Shipping>(Shipping::Sea) == "sea");
static_assert(parseEnum<Shipping>("pickup") == Shipping::Pickup);

TEST(EnumNames, TableHoldsTheNamesByValue) {
    const auto& names = enumNames<Shipping>();
    // enumNames returns a reference to the specialized table itself, not a copy.
    EXPECT_EQ(&names, &enumNameTable<Shipping>);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[Shipping::Ground], "ground");
    EXPECT_EQ(names[Shipping::Pickup], "pickup");
    // The table can be indexed by a raw size_t as well as by an enumerator.
    EXPECT_EQ(names[std::size_t{1}], "air");
}

TEST(EnumNames, NameOfValueAndOfIndex) {
    EXPECT_EQ(enumName<Shipping>(Shipping::Air), "air");
    EXPECT_EQ(enumName<Shipping>(Shipping::Pickup), "pickup");
    EXPECT_EQ(enumName<Shipping>(0ull), "ground");
    EXPECT_EQ(enumName<Shipping>(3ull), "pickup");
}

TEST(EnumNames, NameOutsideTheTableIsEmpty) {
    EXPECT_EQ(enumName<Shipping>(4ull), "");
    // A value cast to the enumeration that lies past its last entry also gives an empty name.
    EXPECT_EQ(enumName<Shipping>(static_cast<Shipping>(200)), "");
    // Not cut to the enumeration's width first: 257 would be 1 in one byte.
    EXPECT_EQ(enumName<Shipping>(257ull), "");
    EXPECT_EQ(enumName<Shipping>(~0ull), "");
    // toIndex turns Priority 0 into the size_t maximum, so the lookup is out of range and the name
    // is empty.
    EXPECT_EQ((enumName<Priority, fixture::PriorityIndex>(static_cast<Priority>(0))), "");
}

struct ParseCase {
    std::string_view text;
    bool ok;
    Shipping value;
};

class EnumNamesParse : public testing::TestWithParam<ParseCase> {};

TEST_P(EnumNamesParse, ExactCaseSensitiveMatch) {
    const ParseCase& c = GetParam();
    // out starts as Pickup so that the test can see a failed parse overwrite it.
    Shipping out = Shipping::Pickup;
    EXPECT_EQ(parseEnumOk<Shipping>(c.text, out), c.ok);
    EXPECT_EQ(out, c.value); // Ground (0) on failure

    Shipping general = Shipping::Pickup;
    EXPECT_EQ(parseEnumOk(c.text, enumNames<Shipping>(), general), c.ok);
    EXPECT_EQ(general, c.value);

    const std::optional<Shipping> parsed = parseEnum<Shipping>(c.text);
    EXPECT_EQ(parsed.has_value(), c.ok);
    EXPECT_EQ(parseEnum<Shipping>(c.text, Shipping::Sea), c.ok ? c.value : Shipping::Sea);
}

// Near misses in case, spaces and length all fail. The \0 case is built with an explicit length so
// the embedded \0 stays part of the text and makes it differ from "air".
INSTANTIATE_TEST_SUITE_P(
    EnumNames, EnumNamesParse,
    testing::Values(
        ParseCase{"ground", true, Shipping::Ground}, ParseCase{"air", true, Shipping::Air},
        ParseCase{"sea", true, Shipping::Sea}, ParseCase{"pickup", true, Shipping::Pickup},
        ParseCase{"Air", false, Shipping::Ground}, ParseCase{"AIR", false, Shipping::Ground},
        ParseCase{" air", false, Shipping::Ground}, ParseCase{"air ", false, Shipping::Ground},
        ParseCase{"ai", false, Shipping::Ground}, ParseCase{"airs", false, Shipping::Ground},
        ParseCase{std::string_view("air\0", 4), false, Shipping::Ground},
        ParseCase{"", false, Shipping::Ground}, ParseCase{"1", false, Shipping::Ground}));

TEST(EnumNames, GeneralFormTakesAnyTableAndTheFirstMatchWins) {
    // A second table for the same enumeration, with a name given twice.
    constexpr NameTable aliases = {"land", "sky", "water", "land"};
    Shipping out = Shipping::Air;
    EXPECT_TRUE(parseEnumOk(std::string_view("land"), aliases, out));
    EXPECT_EQ(out, Shipping::Ground);
    EXPECT_TRUE(parseEnumOk(std::string_view("water"), aliases, out));
    EXPECT_EQ(out, Shipping::Sea);
    // ground is not in this table, so the call fails and out takes value 0, Ground.
    EXPECT_FALSE(parseEnumOk(std::string_view("ground"), aliases, out));
    EXPECT_EQ(out, Shipping::Ground);
}

TEST(EnumNames, ConverterMapsValuesToIndexes) {
    using Conv = fixture::PriorityIndex;
    const auto& names = enumNames<Priority, Conv>();
    EXPECT_EQ(names[Priority::Low], "low");
    EXPECT_EQ((enumName<Priority, Conv>(Priority::High)), "high");
    // Index 0 goes through fromIndex and so names Low.
    EXPECT_EQ((enumName<Priority, Conv>(0ull)), "low");

    Priority out = Priority::High;
    EXPECT_TRUE((parseEnumOk<Priority, Conv>("normal", out)));
    EXPECT_EQ(out, Priority::Normal);
    EXPECT_EQ((parseEnum<Priority, Conv>("high")), Priority::High);
    EXPECT_EQ((parseEnum<Priority, Conv>("none", Priority::Low)), Priority::Low);
    // A failed match writes the value 0 itself, not the value at index 0.
    EXPECT_FALSE((parseEnumOk<Priority, Conv>("none", out)));
    // Priority has no enumerator with value 0, so after the failure out holds a value outside the
    // enumeration.
    EXPECT_EQ(static_cast<int>(out), 0);
}

TEST(EnumNamesCodes, CodesPackFirstCharacterLowest) {
    using Code = CharN<char, 4, unsigned int>;
    const auto& codes = enumCodes<Shipping>();
    EXPECT_EQ(&codes, &enumCodeTable<Shipping>);
    EXPECT_EQ(enumCode<Shipping>(Shipping::Ground).value(),
              0x646E7267u); // 'd' 'n' 'r' 'g' from the highest byte down
    EXPECT_EQ(enumCode<Shipping>(Shipping::Ground), Code("grnd"));
    EXPECT_EQ(enumCode<Shipping>(Shipping::Pickup).str(), "pick");
    // Air's code keeps its embedded \0 as its fourth character.
    EXPECT_EQ(enumCode<Shipping>(Shipping::Air)[3], '\0');
    EXPECT_EQ(enumCode<Shipping>(Shipping::Air).str(), std::string("air\0", 4));
    // sea_ and sea\0 differ only in their last byte, and the codes compare unequal.
    EXPECT_NE(enumCode<Shipping>(Shipping::Sea), Code("sea\0"));
    // A value past the table gives a default-constructed Code.
    EXPECT_EQ(enumCode<Shipping>(static_cast<Shipping>(9)), Code{});
}

TEST(EnumNamesCodes, BytesAboveAsciiStayInTheirOwnByte) {
    // A sign-extended char would spill into the higher bytes.
    using Code = CharN<char, 4, unsigned int>;
    // The literal is split because \x80ab would be read as a single hex escape that swallows the a
    // and the b.
    constexpr Code code("\xFF\x80"
                        "ab");
    // code[0] sits in the lowest byte, with each later character one byte higher.
    EXPECT_EQ(code.value(), 0x626180FFu);
    EXPECT_EQ(code[0], '\xFF');
    EXPECT_EQ(code[1], '\x80');
    // Building a code from the packed integer gives back the same code.
    EXPECT_EQ(Code(0x626180FFu), code);
}

} // namespace
