/*
 * Tests loc::get, the key-composing helpers of loc::Dictionary, and the localisable texts
 * SmallRetString and TinyRetString against FakeDictionary. FakeDictionary answers from a fixed map
 * and records in asked every key it is queried with. A hit returns the dictionary's rule and text.
 * A miss returns the English plural rule with either the key converted to wide text or the given
 * default. Checking asked shows which keys reached the dictionary, how long composed keys may get,
 * and when no lookup happens at all.
 */
#include "common/com_Localize.h"
#include "common/l_Dictionary.h"
#include "fake_dictionary.h"
#include "plural_test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Keys = std::vector<std::string>;

// On a hit the rule pointer comes from the dictionary, so a language's plural rule travels with
// its text, and the default passed to get is ignored.
TEST(LocalizeGet, HitReturnsTheDictionaryAnswer) {
    const ThreeFormRule rule;
    const FakeDictionary dict({{"greet", L"Hallo"}}, &rule);
    const loc::Translation found = loc::get("greet", dict);
    EXPECT_EQ(found.rule, &rule);
    EXPECT_EQ(found.text, L"Hallo");
    const loc::Translation withDefault = loc::get("greet", L"Hello", dict);
    EXPECT_EQ(withDefault.rule, &rule);
    EXPECT_EQ(withDefault.text, L"Hallo");
}

// On a miss the key itself, read as UTF-8, becomes the text, so a two-byte sequence in the key
// turns into one wide character.
TEST(LocalizeGet, MissFallsBackToTheKey) {
    const FakeDictionary dict({});
    const loc::Translation found = loc::get("abc", dict);
    EXPECT_EQ(found.rule, &EnglishPlural::instance);
    EXPECT_EQ(found.text, L"abc");
    EXPECT_EQ(dict.asked, Keys{"abc"});

    EXPECT_EQ(loc::get("caf\xC3\xA9", dict).text, L"caf\u00E9");
}

// The fallback text keeps at most 127 bytes of the key: 200 'k's give 127 wide 'k's.
TEST(LocalizeGet, FallbackKeepsAtMost127Bytes) {
    const FakeDictionary dict({});
    const std::string key(200, 'k');
    EXPECT_EQ(loc::get(key, dict).text, std::wstring(127, L'k'));
    EXPECT_EQ(dict.asked, Keys{key}); // the lookup itself uses the whole key

    // A sequence cut at the limit is dropped, not turned into garbage.
    const std::string split = std::string(126, 'a') + "\xC3\xA9";
    // With 126 'a's followed by a two-byte sequence, the 127-byte cut would fall inside the
    // sequence, so the sequence is dropped and 126 characters remain.
    EXPECT_EQ(loc::get(split, dict).text, std::wstring(126, L'a'));
}

// An embedded NUL ends the key, so "k\0tail" looks up "k".
TEST(LocalizeGet, KeyEndsAtItsFirstNul) {
    const FakeDictionary dict({{"k", L"found"}});
    const std::string key("k\0tail", 6);
    EXPECT_EQ(loc::get(key, dict).text, L"found");
    // A view into a longer text is read by its size, never past it.
    const std::string longer = "kx";
    EXPECT_EQ(loc::get(std::string_view(longer).substr(0, 1), dict).text, L"found");
}

// With a default, a miss returns the default and the English rule. An empty key skips the lookup
// entirely, so only "missing" appears in asked.
TEST(LocalizeGet, MissWithDefaultGivesTheDefault) {
    const FakeDictionary dict({});
    const loc::Translation found = loc::get("missing", L"Default", dict);
    EXPECT_EQ(found.rule, &EnglishPlural::instance);
    EXPECT_EQ(found.text, L"Default");

    const loc::Translation empty = loc::get("", L"", dict);
    EXPECT_EQ(empty.rule, &EnglishPlural::instance);
    EXPECT_TRUE(empty.text.empty());
    EXPECT_EQ(dict.asked, Keys{"missing"}); // an empty key is never looked up
}

// getN joins the key and the number with a dot and keeps a negative sign ("item.-1"). That miss
// returns the fake's empty Translation, whose rule is null. getS joins its parts with a dot,
// getSColonS adds a dot and then a colon, and getSDotS adds two dots.
TEST(LocalizeDictionary, ComposedKeys) {
    const FakeDictionary dict({{"item.3", L"three"}});
    EXPECT_EQ(dict.getN("item", 3).text, L"three");
    EXPECT_EQ(dict.getN("item", -1).rule, nullptr);
    dict.getS("a", "b");
    dict.getSColonS("a", "b", "c");
    dict.getSDotS("a", "b", "c");
    EXPECT_EQ(dict.asked, (Keys{"item.3", "item.-1", "a.b", "a.b:c", "a.b.c"}));
}

// Composed keys are cut. getN yields 59 'x's with the number gone. getS stops at 79 bytes and
// drops its suffix. The three-part forms also stop at 79 bytes, counting the leading "a." or
// "a.b." (2 + 77 and 4 + 75).
TEST(LocalizeDictionary, ComposedKeysAreCut) {
    const FakeDictionary dict({});
    const std::string longKey(100, 'x');
    dict.getN(longKey.c_str(), 1);
    dict.getS(longKey.c_str(), "s");
    dict.getSColonS("a", longKey.c_str(), "b");
    dict.getSDotS("a", "b", longKey.c_str());
    ASSERT_EQ(dict.asked.size(), 4u);
    EXPECT_EQ(dict.asked[0], std::string(59, 'x'));
    EXPECT_EQ(dict.asked[1], std::string(79, 'x'));
    EXPECT_EQ(dict.asked[2], "a." + std::string(77, 'x'));
    EXPECT_EQ(dict.asked[3], "a.b." + std::string(75, 'x'));
}

// ---- localisable texts

TEST(LocalizeSmallRetString, RendersThroughTheDictionary) {
    // TinyRetString carries a key and a default. Without a dictionary, or with one lacking the
    // key, toString gives the default, and toQString converts that same default.
    const SmallRetString text = TinyRetString("k", L"Hello");
    EXPECT_EQ(text.toString(), L"Hello");
    const FakeDictionary lacking({});
    EXPECT_EQ(text.toString(lacking), L"Hello");
    const FakeDictionary having({{"k", L"Bonjour"}});
    EXPECT_EQ(text.toString(having), L"Bonjour");
    EXPECT_EQ(text.toQString(), QString("Hello"));
}

TEST(LocalizeSmallRetString, WithoutKeyTheDictionaryIsNotAsked) {
    // With NoValue as key the dictionary is never asked, even though it has an entry under the
    // empty key.
    const SmallRetString text(NoValue{}, L"Plain");
    const FakeDictionary dict({{"", L"never"}});
    EXPECT_EQ(text.toString(dict), L"Plain");
    EXPECT_TRUE(dict.asked.empty());
}

TEST(LocalizeSmallRetString, KeyAndTextEndAtTheirFirstNul) {
    // The key is cut at its first NUL before the lookup, so only "k" is asked.
    SmallRetString text(std::string_view("k\0x", 3));
    const FakeDictionary dict({{"k", L"yes"}});
    EXPECT_EQ(text.toString(dict), L"yes");
    EXPECT_EQ(dict.asked, Keys{"k"});

    const SmallRetString noKey(NoValue{}, std::wstring(L"ab\0cd", 5));
    // For a text with no key, the NUL cut applies when a dictionary is passed, while toString()
    // without one returns all five characters.
    EXPECT_EQ(noKey.toString(dict), L"ab");
    EXPECT_EQ(noKey.toString(), std::wstring(L"ab\0cd", 5));
}

TEST(LocalizeSmallRetString, Emptiness) {
    // A string counts as empty when it has neither a non-empty key nor a text. clear() removes
    // both and leaves an empty key.
    EXPECT_FALSE(SmallRetString(NoValue{}, L"t").isEmpty());
    EXPECT_FALSE(SmallRetString("key").isEmpty());
    EXPECT_TRUE(SmallRetString("").isEmpty());
    EXPECT_TRUE(SmallRetString().isEmpty());
    SmallRetString text = TinyRetString("k", L"v");
    text.clear();
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(text.key(), "");
}

TEST(LocalizeSmallRetString, OrdersByTextInUtf16Units) {
    // Comparison uses the text alone, unit by unit, so upper-case "B" sorts before "a".
    const auto less = [](std::wstring a, std::wstring b) {
        return SmallRetString(NoValue{}, std::move(a)) < SmallRetString(NoValue{}, std::move(b));
    };
    EXPECT_TRUE(less(L"ab", L"abc"));
    EXPECT_FALSE(less(L"abc", L"ab"));
    EXPECT_FALSE(less(L"ab", L"ab"));
    EXPECT_TRUE(less(L"B", L"a"));
    // A character beyond U+FFFF is a surrogate pair, which sorts below U+E000..U+FFFF.
    EXPECT_TRUE(less(L"\U0001F600", L"\uFFFD"));
    EXPECT_FALSE(less(L"\uFFFD", L"\U0001F600"));
    // Keys play no part.
    EXPECT_FALSE(SmallRetString(TinyRetString("a", L"x")) <
                 SmallRetString(TinyRetString("b", L"x")));
}

TEST(LocalizeTinyRetString, ViewsItsTexts) {
    // TinyRetString can be built at compile time from literals, and it renders like
    // SmallRetString: translated on a hit, the default otherwise.
    constexpr TinyRetString tiny("t.key", L"Default");
    EXPECT_EQ(tiny.toString(), L"Default");
    const FakeDictionary having({{"t.key", L"Translated"}});
    EXPECT_EQ(tiny.toString(having), L"Translated");
    const FakeDictionary lacking({});
    EXPECT_EQ(tiny.toString(lacking), L"Default");
}

} // namespace
