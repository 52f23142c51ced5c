/*
 * Checks parseCommaListV and parseCommaList, which split text on one separator unit and trim each
 * item, and buildCommaList and buildCommaListOfOne, which join items back together. One
 * parameterised table drives the narrow overload and, once widened, the wide-view,
 * pointer-and-length and string_view-output overloads, so every form meets the same cases. The
 * other tests cover appending to a filled vector, reading only a given length, views that alias
 * the input, the raw callback with its context pointer, units above 0x20, and a round trip through
 * build and parse.
 */
#include "common/u_CommaList.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
using WStrings = std::vector<std::wstring>;

// One split row: the input, the separator, whether empty items are dropped, and the items
// expected.
struct SplitCase {
    std::string_view text;
    char sep;
    bool skipEmpty;
    Strings expected;
};

class CommaListSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(CommaListSplit, NarrowItemsAreTrimmedAndSplit) {
    const SplitCase& c = GetParam();
    Strings out;
    parseCommaListV(c.text, c.sep, c.skipEmpty, out);
    EXPECT_EQ(out, c.expected);
}

// The wide forms follow the same rules; the cases are ASCII, so they widen unit by unit.
TEST_P(CommaListSplit, WideFormsAgreeWithNarrow) {
    const SplitCase& c = GetParam();
    // The cases are ASCII, so copying each byte into a wchar_t gives the same text, separator and
    // expected items in wide form.
    const std::wstring text(c.text.begin(), c.text.end());
    WStrings expected;
    for (const std::string& item : c.expected) {
        expected.emplace_back(item.begin(), item.end());
    }
    const auto sep = static_cast<wchar_t>(c.sep);

    WStrings fromView;
    parseCommaListV(std::wstring_view(text), sep, c.skipEmpty, fromView);
    EXPECT_EQ(fromView, expected);

    WStrings fromPointer;
    parseCommaListV(text.data(), text.size(), sep, c.skipEmpty, fromPointer);
    EXPECT_EQ(fromPointer, expected);

    std::vector<std::wstring_view> views;
    parseCommaListV(std::wstring_view(text), sep, c.skipEmpty, views);
    EXPECT_EQ(WStrings(views.begin(), views.end()), expected);
}

// Trimming removes units up to 0x20 at each end of an item, so " a , b ,, c " gives a, b, an empty
// item and c, and skipEmpty drops the empty one. An input that trims to nothing gives no items at
// all, yet a lone separator gives two empty items.
INSTANTIATE_TEST_SUITE_P(
    CommaList, CommaListSplit,
    testing::Values(
        SplitCase{" a , b ,, c ", ',', false, {"a", "b", "", "c"}},
        SplitCase{" a , b ,, c ", ',', true, {"a", "b", "c"}},
        SplitCase{"a,", ',', false, {"a", ""}}, SplitCase{"a,", ',', true, {"a"}},
        SplitCase{",a", ',', false, {"", "a"}}, SplitCase{",", ',', false, {"", ""}},
        SplitCase{",", ',', true, {}}, SplitCase{"", ',', false, {}}, SplitCase{"", ',', true, {}},
        SplitCase{" \t\r\n ", ',', false, {}}, SplitCase{"single", ',', false, {"single"}},
        SplitCase{"Parent:Child", ':', true, {"Parent", "Child"}},
        SplitCase{"A: :B:", ':', true, {"A", "B"}},
        // Only the chosen separator splits.
        SplitCase{"a,b;c", ';', false, {"a,b", "c"}},
        // Inner blanks stay; control characters and NUL count as blanks at the ends.
        SplitCase{std::string_view("\x01 two words\0,x", 14), ',', false, {"two words", "x"}}));

TEST(CommaList, VectorKeepsWhatItHeld) {
    // New items are appended after what the vector already holds.
    Strings out{"before"};
    parseCommaListV("Parent:Child", ':', true, out);
    EXPECT_EQ(out, (Strings{"before", "Parent", "Child"}));

    WStrings wout{L"before"};
    parseCommaListV(std::wstring_view(L"x,y"), L',', false, wout);
    EXPECT_EQ(wout, (WStrings{L"before", L"x", L"y"}));
}

TEST(CommaList, PointerAndLengthReadsOnlyThatManyUnits) {
    const char text[] = "a,b,c";
    Strings out;
    // With a length of 3 only "a,b" is read, so "c" never appears. A null pointer with length 0
    // gives no items.
    parseCommaListV(text, 3, ',', false, out);
    EXPECT_EQ(out, (Strings{"a", "b"}));

    Strings none;
    parseCommaListV(nullptr, 0, ',', false, none);
    EXPECT_TRUE(none.empty());
}

TEST(CommaList, ViewsPointIntoTheCallersText) {
    const std::wstring text = L" one , two ";
    std::vector<std::wstring_view> views;
    parseCommaListV(text.data(), text.size(), L',', false, views);
    ASSERT_EQ(views.size(), 2u);
    // Each view starts at the trimmed item inside text. Offset 1 skips the leading blank of " one
    // ", and offset 7 is the first letter after ", ".
    EXPECT_EQ(views[0].data(), text.data() + 1);
    EXPECT_EQ(views[1].data(), text.data() + 7);
    EXPECT_EQ(views[1], L"two");
}

TEST(CommaList, CallbackGetsItemRangesInOrderWithItsContext) {
    struct Seen {
        const char* base;
        std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>> ranges;
    };
    const std::string text = "ab, ,c";
    Seen seen{text.data(), {}};
    // The callback gets begin and end pointers for each trimmed item, plus the context pointer
    // passed last. It records them as offsets from the start of text: "ab" is 0 to 2 and "c" is 5
    // to 6.
    parseCommaList(
        text.data(), text.data() + text.size(), ',', false,
        [](const char* b, const char* e, void* ctx) {
            auto* s = static_cast<Seen*>(ctx);
            s->ranges.emplace_back(b - s->base, e - s->base);
        },
        &seen);
    // The blank item is an empty range inside the text.
    ASSERT_EQ(seen.ranges.size(), 3u);
    EXPECT_EQ(seen.ranges[0], std::make_pair(std::ptrdiff_t{0}, std::ptrdiff_t{2}));
    EXPECT_EQ(seen.ranges[1].first, seen.ranges[1].second);
    EXPECT_EQ(seen.ranges[2], std::make_pair(std::ptrdiff_t{5}, std::ptrdiff_t{6}));
}

TEST(CommaList, WideCallbackAndNonAsciiUnits) {
    // A unit above 0x20 is never blank, whatever its value (U+00A0 included).
    const std::wstring text = L"\u00e9t\u00e9 ; \u00a0x\u00a0";
    WStrings out;
    // parseCommaListVWCallback appends each range it receives to the std::vector<std::wstring>
    // passed as context.
    parseCommaList(text.data(), text.data() + text.size(), L';', false, parseCommaListVWCallback,
                   &out);
    EXPECT_EQ(out, (WStrings{L"\u00e9t\u00e9", L"\u00a0x\u00a0"}));
}

TEST(CommaList, NarrowBytesAboveAsciiAreNotBlank) {
    // UTF-8 of "é" is C3 A9; a signed-char comparison would take both bytes for blanks.
    Strings out;
    parseCommaListV("\xC3\xA9,\xA0", ',', false, out);
    EXPECT_EQ(out, (Strings{"\xC3\xA9", "\xA0"}));
}

TEST(CommaListBuild, JoinsItems) {
    const char* const items[] = {"a", "b", "c"};
    // Items are joined with the separator and nothing at either end. Zero items give an empty
    // string, and so does a single empty item.
    EXPECT_EQ(buildCommaList(3, items, ','), "a,b,c");
    EXPECT_EQ(buildCommaList(1, items, ','), "a");
    EXPECT_EQ(buildCommaList(0, nullptr, ','), "");
    EXPECT_EQ(buildCommaList(Strings{"x", "", "z"}, ';'), "x;;z");
    EXPECT_EQ(buildCommaList(Strings{}, ','), "");
    EXPECT_EQ(buildCommaList(Strings{""}, ','), "");

    const char* const withNull[] = {"a", nullptr, "c"};
    // A null entry in the pointer array is written as an empty item.
    EXPECT_EQ(buildCommaList(3, withNull, ','), "a,,c");
}

TEST(CommaListBuild, RoundTripsThroughParse) {
    const Strings items{"one", "two", "", "four"};
    Strings back;
    // Empty items survive the round trip because skipEmpty is false.
    parseCommaListV(buildCommaList(items, ','), ',', false, back);
    EXPECT_EQ(back, items);
}

TEST(CommaListBuild, OfOneRepeatsTheItem) {
    // The item is repeated count times with count − 1 separators between, so three empty items
    // leave just two separators.
    EXPECT_EQ(buildCommaListOfOne(3, "?", ','), "?,?,?");
    EXPECT_EQ(buildCommaListOfOne(1, "?", ','), "?");
    EXPECT_EQ(buildCommaListOfOne(0, "?", ','), "");
    EXPECT_EQ(buildCommaListOfOne(2, "ab", ';'), "ab;ab");
    EXPECT_EQ(buildCommaListOfOne(3, "", ','), ",,");
}

} // namespace
