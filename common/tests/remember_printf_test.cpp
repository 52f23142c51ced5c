/*
 * Tests RememberPrintf, which holds a message key, a default wide format and a list of typed
 * entries, and renders them on demand. It checks plain rendering, the tech message listing format
 * and entry values, translation through a FakeDictionary by key and by marked text entries,
 * nesting, emptiness, equality, copies and ordering. Every RememberPrintf test runs in a fixture
 * that pins the number signs and afterwards restores both the signs and the English plural rule.
 * The last test covers SafeVector's bounds-checked accessors.
 */
#include "common/u_RememberPrintf.h"
#include "common/u_Strtod.h"
#include "fake_dictionary.h"
#include "plural_test_support.h"

#include <climits>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Entry = RememberPrintf::Entry;
using Keys = std::vector<std::string>;
using namespace std::string_view_literals;

// Doubles are written with the locale's signs; pin them to "." without grouping.
class LocalizeRememberPrintf : public DefaultPluralRuleTest {
protected:
    // Pinned before each test so that doubles such as 0.3 always render with a "." decimal sign.
    void SetUp() override { switchToTestingLocale(); }
    void TearDown() override {
        // The signs are reset first, then the base teardown puts the English rule back.
        resetLocaleSigns();
        DefaultPluralRuleTest::TearDown();
    }
};

TEST_F(LocalizeRememberPrintf, RendersItsEntries) {
    RememberPrintf message("", L"Copied {1} of {2}");
    message.n(3).n(5);
    EXPECT_EQ(message.toString(), L"Copied 3 of 5");
    EXPECT_EQ(message.toQString(), QString("Copied 3 of 5"));
    // The tech message is the raw format followed by the rendered entry values, comma-separated
    // inside brackets.
    EXPECT_EQ(message.techMessage(), L"Copied {1} of {2} [ 3, 5 ]");
}

TEST_F(LocalizeRememberPrintf, EntryKinds) {
    RememberPrintf message("", L"{1}|{2}|{3}|{4}|{5}");
    // The two false flags keep these texts out of any dictionary lookup; 0.1 + 0.2 renders as
    // "0.3".
    message.n(LLONG_MIN).u(ULLONG_MAX).f(0.1 + 0.2).view(L"view", false).str(L"str", false);
    EXPECT_EQ(message.toString(), L"-9223372036854775808|18446744073709551615|0.3|view|str");
    EXPECT_EQ(
        message.techMessage(),
        L"{1}|{2}|{3}|{4}|{5} [ -9223372036854775808, 18446744073709551615, 0.3, view, str ]");
    EXPECT_EQ(Entry::doubleToString(2.5), L"2.5");
}

// Doubles and missing values reach the formatter as texts: a zero double is not "empty".
TEST_F(LocalizeRememberPrintf, DoublesAndNoneAreTexts) {
    RememberPrintf message("", L"{1|0=empty}/{2|0=zero}/{3|q=file:s}");
    // An empty Entry triggers "0=empty", but 0.0 renders as "0" rather than "zero". The double
    // 1.0, passed as text, takes the plural "files".
    message.replaceEntriesPack({Entry(), Entry(0.0), Entry(1.0)});
    EXPECT_EQ(message.toString(), L"empty/0/1 files");
    RememberPrintf counted("", L"{1|0=zero}/{2|q=file:s}");
    // Integer entries keep their numeric kind, so 0 takes "zero" and 1 takes the singular "file".
    counted.n(0).u(1);
    EXPECT_EQ(counted.toString(), L"zero/1 file");
}

TEST_F(LocalizeRememberPrintf, MissingAndExtraEntries) {
    RememberPrintf message("", L"{1} and {2}");
    message.n(1);
    EXPECT_EQ(message.toString(), L"1 and {2}");
    // Entries past the last placeholder are ignored, and each toString renders the entries held at
    // that moment.
    message.n(2).n(3);
    EXPECT_EQ(message.toString(), L"1 and 2");
}

TEST_F(LocalizeRememberPrintf, TechMessageWithoutFormat) {
    RememberPrintf bare;
    bare.n(7);
    EXPECT_EQ(bare.techMessage(), L"??? [ 7 ]");
    EXPECT_EQ(RememberPrintf("", L"Just text").techMessage(), L"Just text");
    RememberPrintf keyed("msg.caf\xC3\xA9", L"");
    // With an empty format the tech message shows the key converted from UTF-8 to wide;
    // techMessageA gives the narrow UTF-8 form.
    EXPECT_EQ(keyed.techMessage(), L"msg.caf\u00E9");
    keyed.view(L"\u20AC", false);
    EXPECT_EQ(keyed.techMessage(), L"msg.caf\u00E9 [ \u20AC ]");
    EXPECT_EQ(keyed.techMessageA(), "msg.caf\xC3\xA9 [ \xE2\x82\xAC ]");
}

TEST_F(LocalizeRememberPrintf, NestedMessages) {
    RememberPrintf inner("inner", L"{1} files");
    inner.n(2);
    RememberPrintf outer("outer", L"Done: {1}");
    outer.rpf(inner);
    EXPECT_EQ(outer.toString(), L"Done: 2 files");
    // A nested message appears in the tech message with its own format and brackets.
    EXPECT_EQ(outer.techMessage(), L"Done: {1} [ {1} files [ 2 ] ]");

    const FakeDictionary dict({{"inner", L"{1} Dateien"}, {"outer", L"Fertig: {1}"}});
    // Each level is looked up by its own key, so both the outer and the inner format are
    // translated.
    EXPECT_EQ(outer.toString(dict), L"Fertig: 2 Dateien");
}

TEST_F(LocalizeRememberPrintf, TranslatedByKey) {
    RememberPrintf message("copy", L"Copied {1} of {2}");
    message.n(3).n(5);
    const FakeDictionary lacking({});
    EXPECT_EQ(message.toString(lacking), L"Copied 3 of 5");
    const FakeDictionary having({{"copy", L"{2}: {1} kopiert"}});
    EXPECT_EQ(message.toString(having), L"5: 3 kopiert");
    // formattedFallback renders the message's own format even when the dictionary has the key, and
    // it accepts a null dictionary.
    EXPECT_EQ(message.formattedFallback(&having), L"Copied 3 of 5");
    EXPECT_EQ(message.formattedFallback(nullptr), L"Copied 3 of 5");
}

// With no entries the translation is final, doubled braces and all.
TEST_F(LocalizeRememberPrintf, TranslationWithoutEntriesIsNotFormatted) {
    const RememberPrintf message("k", L"Own {{text}");
    const FakeDictionary dict({{"k", L"Translated {{1} {1}"}});
    EXPECT_EQ(message.toString(dict), L"Translated {{1} {1}");
    // The message's own format is still formatted, so its doubled brace becomes a single one.
    EXPECT_EQ(message.toString(), L"Own {text}");
}

TEST_F(LocalizeRememberPrintf, EmptyKeyIsNotLookedUp) {
    RememberPrintf message("", L"{1}");
    message.view(L"word", true);
    const FakeDictionary dict({{"word", L"Wort"}});
    EXPECT_EQ(message.toString(dict), L"Wort");
    // The empty key is never asked for; only the marked entry's text is looked up.
    EXPECT_EQ(dict.asked, Keys{"word"});
}

TEST_F(LocalizeRememberPrintf, TextEntriesMarkedForTheDictionary) {
    const std::wstring longText(300, L'x');
    RememberPrintf message("", L"{1}/{2}/{3}");
    message.view(L"caf\u00E9", true).str(std::wstring(longText), true).view(L"caf\u00E9", false);
    const FakeDictionary dict({{"caf\xC3\xA9", L"coffee"}});
    // Marked entries are looked up by the UTF-8 form of their text. The long text has no entry and
    // the third entry is unmarked, so both stay as they are.
    EXPECT_EQ(message.toString(dict), L"coffee/" + longText + L"/caf\u00E9");
    EXPECT_EQ(message.toString(), L"caf\u00E9/" + longText + L"/caf\u00E9");
    EXPECT_EQ(RememberPrintf::tryLocalize(longText, &dict), longText);
    // tryLocalize returns the text unchanged when it has no translation or the dictionary is null.
    EXPECT_EQ(RememberPrintf::tryLocalize(L"caf\u00E9", nullptr), L"caf\u00E9");
}

TEST_F(LocalizeRememberPrintf, RendersUnderTheDefaultRule) {
    setDefaultPluralRule(std::make_shared<ThreeFormRule>());
    RememberPrintf message("", L"{1|Q=one,few,many}");
    message.n(3);
    // Under the three-form rule, 3 is form 1, so "few" is chosen.
    EXPECT_EQ(message.toString(), L"few");
}

TEST_F(LocalizeRememberPrintf, EmptinessAndClear) {
    RememberPrintf message;
    message.n(1);
    // Entries alone do not make a message non-empty; a key or a format does.
    EXPECT_TRUE(message.isEmpty());
    EXPECT_FALSE(RememberPrintf("k", L"").isEmpty());
    EXPECT_FALSE(RememberPrintf("", L"f").isEmpty());
    RememberPrintf full("k", L"{1}");
    full.n(1);
    full.clear();
    EXPECT_TRUE(full.isEmpty());
    // clear drops the key, format and entries, leaving a message equal to a default-constructed
    // one.
    EXPECT_EQ(full, RememberPrintf());
}

TEST_F(LocalizeRememberPrintf, FromSmallRetString) {
    // The key and the default text carry over into the new message.
    const RememberPrintf message = toRememberPrintf(TinyRetString("k", L"Default"));
    EXPECT_EQ(message, RememberPrintf("k", L"Default"));
    const FakeDictionary dict({{"k", L"Translated"}});
    EXPECT_EQ(message.toString(dict), L"Translated");
}

// ---- equality, order, copies

RememberPrintf withEntries(std::vector<Entry> entries) {
    // Fixes the key and format so that comparisons differ only in their entries.
    RememberPrintf message("k", L"f");
    message.replaceEntriesPack(std::move(entries));
    return message;
}

TEST_F(LocalizeRememberPrintf, Equality) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(withEntries({Entry(1LL), Entry(L"a"sv, true)}),
              withEntries({Entry(1LL), Entry(L"a"sv, true)}));
    // Entries compare by kind and value: 0.0 equals -0.0 and NaN equals nothing. Signed and
    // unsigned integers of equal value differ, and so do integers and doubles.
    EXPECT_EQ(withEntries({Entry(0.0)}), withEntries({Entry(-0.0)}));
    EXPECT_NE(withEntries({Entry(nan)}), withEntries({Entry(nan)}));
    EXPECT_NE(withEntries({Entry(1LL)}), withEntries({Entry(1ULL)}));
    EXPECT_NE(withEntries({Entry(1LL)}), withEntries({Entry(1.0)}));
    // The dictionary flag takes part in equality, and a trailing empty entry counts as an entry.
    EXPECT_NE(withEntries({Entry(L"a"sv, true)}), withEntries({Entry(L"a"sv, false)}));
    EXPECT_NE(withEntries({Entry(1LL)}), withEntries({Entry(1LL), Entry()}));
    EXPECT_NE(RememberPrintf("k", L"f"), RememberPrintf("j", L"f"));
    EXPECT_NE(RememberPrintf("k", L"f"), RememberPrintf("k", L"g"));
    // Nested messages compare by their contents.
    EXPECT_EQ(withEntries({Entry(RememberPrintf("n", L"x"))}),
              withEntries({Entry(RememberPrintf("n", L"x"))}));
    EXPECT_NE(withEntries({Entry(RememberPrintf("n", L"x"))}),
              withEntries({Entry(RememberPrintf("n", L"y"))}));
}

TEST_F(LocalizeRememberPrintf, EntryAssignmentKeepsTheFlag) {
    Entry entry(std::wstring_view(L"text"), true);
    entry = 5LL;
    EXPECT_EQ(entry.toString(), L"5");
    // Assigning a value keeps the flag set on the entry, so it differs from a fresh unflagged
    // Entry(5LL) but equals another flagged entry assigned 5.
    EXPECT_NE(entry, Entry(5LL));
    Entry flagged(std::wstring(L"other"), true);
    flagged = 5LL;
    EXPECT_EQ(entry, flagged);
    entry = RememberPrintf("", L"nested");
    EXPECT_EQ(entry.toString(), L"nested");
    entry = std::wstring_view(L"view");
    EXPECT_EQ(entry.toString(), L"view");
}

TEST_F(LocalizeRememberPrintf, CopiesAreDeep) {
    RememberPrintf copy;
    {
        RememberPrintf inner("", L"inner {1}");
        inner.n(1);
        RememberPrintf outer("", L"outer {1}");
        outer.rpf(std::move(inner));
        copy = outer;
        outer.clear();
    }
    // The copy still renders after the original was cleared and its nested message destroyed, so
    // it holds its own nested message.
    EXPECT_EQ(copy.toString(), L"outer inner 1");
    RememberPrintf moved = std::move(copy);
    EXPECT_EQ(moved.toString(), L"outer inner 1");
}

TEST_F(LocalizeRememberPrintf, OrderByRenderedText) {
    RememberPrintf a("z", L"a{1}");
    a.n(9);
    const RememberPrintf b("a", L"b");
    // Order follows the rendered text, not the key: "a9" sorts before "b" even though key "z"
    // sorts after "a".
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(a <= b);
    EXPECT_TRUE(a <= a);
    EXPECT_FALSE(b <= a);
    // This order matches comparing UTF-16 units, where the first unit of the surrogate pair lies
    // below U+FFFD, rather than comparing code points.
    EXPECT_TRUE(RememberPrintf("", L"\U0001F600") < RememberPrintf("", L"\uFFFD"));
}

// ---- index-safe vector

TEST(LocalizeSafeVector, AccessOutsideTheSizeIsHarmless) {
    SafeVector<int> v{1, 2, 3};
    // Out-of-range reads return nullptr, the given default, or a reference to the fallback object
    // itself.
    EXPECT_EQ(v.safeGetP(5), nullptr);
    ASSERT_NE(v.safeGetP(2), nullptr);
    EXPECT_EQ(*v.safeGetP(2), 3);
    EXPECT_EQ(v.safeGetV(5, -1), -1);
    EXPECT_EQ(v.safeGetV(0, -1), 1);
    const int fallback = 42;
    EXPECT_EQ(&v.safeGetC(3, fallback), &fallback);
    EXPECT_EQ(v.safeGetC(1, fallback), 2);
    // Writing past the end is ignored, while in-range writes replace the element.
    v.safeSetV(5, 9);
    v.safeSetV(1, 7);
    EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{1, 7, 3}));

    const std::vector<int> source{4, 5};
    const SafeVector<int> copied(source);
    EXPECT_EQ(copied.size(), 2u);
    std::vector<int> owned{6};
    const int* storage = owned.data();
    const SafeVector<int> taken(std::move(owned));
    // Building from a moved vector keeps the source storage rather than copying it.
    EXPECT_EQ(taken.safeGetP(0), storage);
}

} // namespace
