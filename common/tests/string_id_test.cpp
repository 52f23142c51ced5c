/*
 * Tests StringId, a string key typed by unit type and tag: it takes over a moved-in string,
 * compares equal only when every unit matches, orders by unsigned unit value with a prefix before
 * the longer text, and works as a std::set key. Static asserts check that ids with different tags
 * do not convert into each other and that a std::string does not become an id without a visible
 * construction.
 */
#include "common/string_id.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using TenantId = StringId<char, TenantIdTag>;
using UserId = StringId<char, UserIdTag>;

// Ids of different kinds do not mix, and a plain string is not silently an id.
static_assert(!std::is_convertible_v<TenantId, UserId>);
// Without this, a plain std::string could be passed wherever an id is expected.
static_assert(!std::is_convertible_v<std::string, TenantId>);

TEST(StringId, HoldsTheMovedInText) {
    // The buffer pointer is read before the move so the test can check that the id keeps the very
    // same storage.
    std::string text(100, 'x'); // beyond the short-string buffer, so the move is observable
    const char* storage = text.data();
    const TenantId id(std::move(text));
    EXPECT_EQ(id.view(), std::string(100, 'x'));
    EXPECT_EQ(id.str().data(), storage);
    EXPECT_EQ(id.view().data(), id.str().data());
    EXPECT_EQ(id.view().size(), 100u);
}

TEST(StringId, EqualityIsByteForByte) {
    EXPECT_EQ(UserId("abc"), UserId("abc"));
    EXPECT_NE(UserId("abc"), UserId("ABC"));
    EXPECT_NE(UserId("abc"), UserId("abc "));
    EXPECT_NE(UserId(std::string("a\0b", 3)), UserId(std::string("a\0c", 3)));
    // A default id equals one made from the empty string.
    EXPECT_EQ(UserId(), UserId(""));
}

TEST(StringId, OrderIsByUnsignedBytesWithPrefixFirst) {
    struct Case {
        std::string less;
        std::string greater;
    };
    // "B" < "a" because 0x42 < 0x61, so there is no case folding; the embedded NUL in "a\0" counts
    // as a unit valued 0.
    const std::vector<Case> cases{
        {"", "a"},
        {"ab", "abc"},
        {"B", "a"},
        {"abc", "abd"},
        {"z", "\x80"}, // bytes above 0x7F sort after ASCII, not before it as signed chars would
        {std::string("a\0", 2), "a\x01"},
    };
    for (const Case& c : cases) {
        EXPECT_LT(TenantId(c.less), TenantId(c.greater)) << c.less << " < " << c.greater;
        EXPECT_FALSE(TenantId(c.greater) < TenantId(c.less)) << c.greater;
    }
    EXPECT_FALSE(TenantId("same") < TenantId("same"));
}

TEST(StringId, KeysAnOrderedSetOnceEach) {
    std::set<TenantId> ids;
    // "t-2" is inserted twice but stored once, and "t-10" sorts before "t-2" because comparison is
    // by unit, not by number.
    for (const char* text : {"t-2", "t-10", "t-1", "t-2", "T-9"}) {
        ids.emplace(std::string(text));
    }
    std::vector<std::string> order;
    for (const TenantId& id : ids) {
        order.emplace_back(id.view());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"T-9", "t-1", "t-10", "t-2"}));
    EXPECT_TRUE(ids.contains(TenantId("t-10")));
    EXPECT_FALSE(ids.contains(TenantId("t-3")));
}

TEST(StringId, WideIdsCompareByUnitValue) {
    using WideId = StringId<wchar_t, UserIdTag>;
    // 'a' (0x61) sorts before é (0xE9) by unit value.
    EXPECT_LT(WideId(L"a"), WideId(L"\u00e9"));
    EXPECT_LT(WideId(L"ab"), WideId(L"abc"));
    EXPECT_EQ(WideId(L"x").view(), L"x");
}

} // namespace
