/*
 * Tests the stax string utilities: String, a begin/end byte view; StringMan, a chunked store that
 * builds one string at a time; StringSpace, a reusable byte buffer; StringTrees, ordered
 * name-to-value trees selected by an integer id; and the Accumulator and Stack containers. Most
 * checks compare pointers, not only contents, so they can tell whether a result points into the
 * caller's text, into the store, or at the shared empty location. StringMan is driven as append
 * calls followed by str(), which finishes the pending string. Later tests rely on the chunk sizes
 * that earlier growth produced.
 */
#include "xml/StaxStringMan.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using stax::Accumulator;
using stax::Stack;
using stax::String;
using stax::StringMan;
using stax::StringSpace;
using stax::StringTrees;

// Wraps the std::string's bytes without copying. The view is valid only while `s` is alive and
// unmodified, which lets tests compare result pointers with `s.data()`.
String view(const std::string& s) {
    return {s.data(), s.data() + s.size()};
}

// The shared empty view that StringMan::str() and String::substr give for empty results. Tests
// check that this is a readable zero byte rather than a pointer into the text.
bool isDebugEmpty(String s) {
    return s.begin == StringMan::DEBUG_EMPTY && s.end == StringMan::DEBUG_EMPTY;
}

// String -------------------------------------------------------------------------------------

TEST(StaxString, EqualityAndOrderFollowBytesWithNullAsEmpty) {
    // The first byte of `high` is above 0x7F, so it tests whether bytes compare as unsigned.
    // `empty` is a real zero-length view, unlike the null `String()`.
    const std::string a = "a", ab = "ab", b = "b", empty, high = "\xC3\xA9";
    struct Case {
        String left;
        String right;
        bool equal;
        bool less;
    };
    // The rows show that a null String equals an empty view but sorts before "a", so null behaves
    // like empty. Ordering is bytewise, and a proper prefix sorts first: "a" < "ab" < "b".
    const Case cases[] = {
        {String(), view(empty), true, false},
        {view(empty), String(), true, false},
        {String(), String(), true, false},
        {String(), view(a), false, true},
        {view(a), String(), false, false},
        {view(empty), view(a), false, true},
        {view(a), view(ab), false, true},
        {view(ab), view(b), false, true},
        {view(b), view(ab), false, false},
        {view(a), view(a), true, false},
        // Unsigned bytes: 0xC3 sorts after every ASCII letter.
        {view(b), view(high), false, true},
    };
    for (const Case& c : cases) {
        // Labels each failure with both operands, so a failing row can be found within the table.
        SCOPED_TRACE(c.left.str() + " vs " + c.right.str());
        EXPECT_EQ(c.left == c.right, c.equal);
        EXPECT_EQ(c.left < c.right, c.less);
    }
    // Comparing with a C string or a string_view takes the full length, so "ab" is not equal to
    // "abc" even though it is a prefix.
    EXPECT_TRUE(view(ab) == "ab");
    EXPECT_FALSE(view(ab) == "abc");
    EXPECT_TRUE(view(ab) == std::string_view("ab"));
    EXPECT_TRUE(String() == "");
}

TEST(StaxString, FindAndContainsReturnViewsIntoTheText) {
    const std::string text = "abcabc";
    const String s = view(text);
    // find returns a view into the searched text, so its begin can be compared with addresses in
    // `text`. For example, "ca" first starts at index 2.
    EXPECT_EQ(s.find(String("ca")).begin, text.data() + 2);
    EXPECT_EQ(s.find(String("ca")).size(), 2u);
    EXPECT_EQ(s.find(String("bc")).begin, text.data() + 1);
    EXPECT_EQ(s.find(String("abc")).begin, text.data());
    EXPECT_TRUE(s.find(String("cab")).begin == text.data() + 2);
    // A needle longer than the text, or one that is absent, gives a null String rather than an
    // empty one.
    EXPECT_TRUE(s.find(String("abcabcd")).isNull());
    EXPECT_TRUE(s.find(String("x")).isNull());
    // An empty needle matches at position 0 and gives an empty view that still points into the
    // text.
    const String emptyNeedle = s.find(String(""));
    EXPECT_EQ(emptyNeedle.begin, text.data());
    EXPECT_TRUE(emptyNeedle.empty());
    // The last possible position is searched too.
    EXPECT_EQ(view(text).substr(3).find(String("bc")).begin, text.data() + 4);

    // The char overload of find returns a one-byte view. contains gives only the pointer, and
    // nullptr when the byte is missing or the String is null.
    EXPECT_EQ(s.find('c').begin, text.data() + 2);
    EXPECT_EQ(s.find('c').size(), 1u);
    EXPECT_TRUE(s.find('z').isNull());
    EXPECT_EQ(s.contains('b'), text.data() + 1);
    EXPECT_EQ(s.contains('z'), nullptr);
    EXPECT_EQ(String().contains('a'), nullptr);
}

TEST(StaxString, SubstrCutsAtTheEndAndGivesTheSharedEmptyView) {
    const std::string text = "hello";
    const String s = view(text);
    // substr(pos, n) stops at the end: substr(3, 100) on "hello" gives "lo", and substr without a
    // count takes the rest.
    EXPECT_EQ(s.substr(1, 3).str(), "ell");
    EXPECT_EQ(s.substr(3, 100).str(), "lo");
    EXPECT_EQ(s.substr(2).str(), "llo");
    // Any empty result gives the shared empty view, not a pointer into the text. This holds when
    // pos reaches the end, when n is 0, and when pos (9) lies beyond the length (5).
    EXPECT_TRUE(isDebugEmpty(s.substr(5)));
    EXPECT_TRUE(isDebugEmpty(s.substr(0, 0)));
    EXPECT_TRUE(isDebugEmpty(s.substr(9, 2)));
    EXPECT_EQ(*s.substr(5).begin, 0);
}

TEST(StaxString, TrimmingTreatsEveryByteUpToSpaceAsBlank) {
    // The 0x01 byte is removed along with tab and space, because every byte up to 0x20 counts as
    // blank.
    std::string text = "\t\x01 ab c \r\n";
    String s = view(text);
    // trimLeft and trimRight change `s` in place. trimmed() at the end returns a trimmed copy and
    // leaves its source alone.
    s.trimLeft();
    EXPECT_EQ(s.str(), "ab c \r\n");
    s.trimRight();
    EXPECT_EQ(s.str(), "ab c");
    EXPECT_EQ(view(text).trimmed().str(), "ab c");

    std::string blanks = "   ";
    // An all-blank view trims to an empty view placed at the former end (data + 3), not a null
    // one.
    const String allBlank = view(blanks).trimmed();
    EXPECT_TRUE(allBlank.empty());
    EXPECT_EQ(allBlank.begin, blanks.data() + 3); // at the former end

    std::string writable = "xy  ";
    // trimRightNts also writes a zero after the kept bytes in the underlying buffer, so the text
    // must be writable. Only the first removed byte (index 2) is overwritten; index 3 keeps its
    // space.
    String nts = view(writable);
    nts.trimRightNts();
    EXPECT_EQ(nts.str(), "xy");
    EXPECT_EQ(writable[2], '\0');
    EXPECT_EQ(writable[3], ' ');
}

TEST(StaxString, StartsWithAnswersThePositionAfterThePrefix) {
    const std::string text = "xmlns:p";
    const String s = view(text);
    // The result points just past the matched prefix, so a caller can continue parsing from there.
    // An empty prefix gives the start, and a prefix longer than the text gives nullptr.
    EXPECT_EQ(s.startsWith("xmlns"), text.data() + 5);
    EXPECT_EQ(s.startsWith(""), text.data());
    EXPECT_EQ(s.startsWith("xmlns:pq"), nullptr);
    EXPECT_EQ(s.startsWith("xmls"), nullptr);
    // startsWithN compares only the first n bytes of the prefix: n = 3 matches "xml", n = 4 fails
    // on 'X', and n = 8 is longer than the 7-byte text.
    EXPECT_EQ(s.startsWithN(3, "xmlXYZ"), text.data() + 3);
    EXPECT_EQ(s.startsWithN(4, "xmlXYZ"), nullptr);
    EXPECT_EQ(s.startsWithN(8, "xmlns:pq"), nullptr);
}

TEST(StaxString, ConstructedFromNullIsNull) {
    // A null C string gives a null String; otherwise the size is the length up to the terminating
    // zero.
    EXPECT_TRUE(String(static_cast<const char*>(nullptr)).isNull());
    EXPECT_EQ(String("abc").size(), 3u);
}

// StringMan ----------------------------------------------------------------------------------

TEST(StaxStringMan, EmptyStringPointsAtAZeroByteAndUsesNoRoom) {
    // The constructor argument is the chunk size. str() with nothing appended gives the shared
    // empty view and stores no terminator, which is why the 16-byte string that follows still fits
    // in the first chunk.
    StringMan store(16);
    const String empty = store.str();
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(isDebugEmpty(empty));
    EXPECT_EQ(*empty.begin, 0);
    // Nothing was written: a 16-byte string still fits the first chunk.
    store.append("0123456789abcdef");
    EXPECT_EQ(store.str().str(), "0123456789abcdef");
    EXPECT_EQ(store.chunkCount(), 1u);
}

TEST(StaxStringMan, FinishedStringsAreTerminatedAndNeverMove) {
    StringMan store(8);
    std::vector<String> views;
    std::vector<std::string> expected;
    // 200 strings of lengths 0 to 12 in chunks of 8 force many new chunks. Each earlier view must
    // keep its bytes and a zero right after its end, which shows that finished strings are neither
    // moved nor overwritten. Every 13th string is empty and comes back as the shared empty view,
    // whose end also reads a zero.
    for (int i = 0; i < 200; ++i) {
        const std::string s(static_cast<std::size_t>(i % 13), static_cast<char>('a' + i % 26));
        for (char c : s) {
            store.append(c);
        }
        views.push_back(store.str());
        expected.push_back(s);
    }
    EXPECT_GT(store.chunkCount(), 1u);
    for (std::size_t i = 0; i < views.size(); ++i) {
        ASSERT_EQ(views[i].str(), expected[i]) << i;
        ASSERT_EQ(*views[i].end, 0) << i;
    }
}

TEST(StaxStringMan, StringFillingAChunkIsTerminatedInItsExtraByte) {
    // A chunk of 4 holds "abcd" plus its terminator, so each chunk has one byte beyond its nominal
    // size. The next string, "e", then needs a second chunk.
    StringMan store(4);
    store.append("abcd");
    const String full = store.str();
    EXPECT_EQ(full.str(), "abcd");
    EXPECT_EQ(*full.end, 0);
    EXPECT_EQ(store.chunkCount(), 1u);
    store.append("e");
    EXPECT_EQ(store.chunkCount(), 2u);
    EXPECT_EQ(store.str().str(), "e");
    EXPECT_EQ(full.str(), "abcd");
}

// Growth picks twice the larger of the current chunk size and the space needed. Appending 1000
// bytes to a 512 store gives 2 * 1000 = 2000.
TEST(StaxStringMan, GrowthDoublesTheLargerOfChunkSizeAndNeed) {
    StringMan store(512);
    const std::string big(1000, 'x');
    store.append(big.data(), big.data() + big.size());
    EXPECT_EQ(store.currentChunkSize(), 2000u);
    EXPECT_EQ(store.str().str(), big);

    // With "ab" pending, reserve(600) needs 2 + 600 = 602 bytes, so the new chunk is 2 * 602 =
    // 1204. The pending "ab" is copied into it.
    StringMan small(512);
    small.append("ab");
    small.reserve(600); // the string under construction moves along
    EXPECT_EQ(small.currentChunkSize(), 2 * 602u);
    EXPECT_EQ(small.length(), 2u);
    EXPECT_EQ(small.str().str(), "ab");
}

TEST(StaxStringMan, StringUnderConstructionMovesWholeWhenItOutgrowsItsChunk) {
    StringMan store(8);
    store.append("12");
    const String first = store.str();
    store.append("abc");
    EXPECT_EQ(store.chunkCount(), 1u);
    // The chunk of 8 already holds "12", its terminator and "abc". Adding "defgh" would make the
    // pending string 8 bytes, so it moves whole into a new chunk of 2 * max(8, 8) = 16, while "12"
    // stays behind.
    store.append("defgh"); // does not fit behind "12\0abc"
    EXPECT_EQ(store.chunkCount(), 2u);
    EXPECT_EQ(store.currentChunkSize(), 16u);
    const String moved = store.str();
    EXPECT_EQ(moved.str(), "abcdefgh");
    EXPECT_EQ(first.str(), "12");
}

// The first fill creates chunks of 4, 16 (2 * max(4, 8)) and 40 (2 * max(16, 20)). After clear
// they are refilled in that order: "wxyz" fits the 4-byte chunk, the 10-byte string moves to the
// 16, and the 36-byte string moves to the 40.
TEST(StaxStringMan, ClearReusesChunksInOrderBeforeAllocating) {
    StringMan store(4);
    store.append("abcd");
    store.str();
    store.append("efghijkl"); // a second chunk of 16
    store.str();
    store.append("0123456789abcdefghij"); // a third of 40
    store.str();
    ASSERT_EQ(store.chunkCount(), 3u);

    store.clear();
    store.append("wxyz");
    const String again = store.str();
    EXPECT_EQ(again.str(), "wxyz");
    EXPECT_EQ(store.chunkCount(), 3u);
    EXPECT_EQ(store.currentChunkSize(), 4u);
    store.append("0123456789");
    store.str();
    EXPECT_EQ(store.currentChunkSize(), 16u);
    store.append("0123456789abcdefghijklmnopqrstuvwxyz");
    store.str();
    EXPECT_EQ(store.currentChunkSize(), 40u);
    EXPECT_EQ(store.chunkCount(), 3u);
    // The third chunk now holds 36 bytes plus a terminator, leaving too little room for 10 more,
    // so only now is a fourth chunk allocated.
    store.append("0123456789"); // the third chunk is full now
    EXPECT_EQ(store.chunkCount(), 4u);
}

TEST(StaxStringMan, RelocationTakesTheFirstLaterChunkThatFits) {
    StringMan store(4);
    store.append("abcd");
    store.str();
    // The 27-byte string outgrows the 4-byte chunk, and a new chunk of 2 * max(4, 27) = 54 is
    // made.
    store.append("0123456789abcdefghijklmnopq"); // skips nothing: a new chunk of 54
    store.str();
    store.clear();
    // The 10 bytes outgrow chunk 1 and move to the first later chunk with room, the 54, instead of
    // causing an allocation.
    store.append("0123456789"); // chunk 1 (4 bytes) is too small, chunk 2 fits
    EXPECT_EQ(store.currentChunkSize(), 54u);
    EXPECT_EQ(store.chunkCount(), 2u);
    EXPECT_EQ(store.str().str(), "0123456789");
}

TEST(StaxStringMan, TempStrHandsBytesBackForTheNextAppend) {
    StringMan store(64);
    store.append("text&");
    // The offset marks where the entity name starts within the pending string.
    const unsigned long long offset = store.length();
    store.append("amp");
    // tempStr returns the pending bytes from `offset` onward and cuts the pending length back to
    // `offset`. The returned bytes then lie in space that the next append reuses, which is why
    // `name` reads "&mp" afterwards.
    const String name = store.tempStr(offset);
    EXPECT_EQ(name.str(), "amp");
    EXPECT_EQ(store.length(), offset);
    store.append("&");
    EXPECT_EQ(name.str(), "&mp"); // overwritten
    EXPECT_EQ(store.str().str(), "text&&");
}

TEST(StaxStringMan, DropCurrentDiscardsTheStringUnderConstruction) {
    StringMan store(64);
    store.append("keep");
    const String kept = store.str();
    store.append("drop");
    // Discards the pending bytes; the finished "keep" is unaffected.
    store.dropCurrent();
    store.append("new");
    EXPECT_EQ(store.str().str(), "new");
    EXPECT_EQ(kept.str(), "keep");
}

// StringSpace --------------------------------------------------------------------------------

TEST(StaxStringSpace, ReuseOverwritesLeftOversAndTerminatorIsNotCounted) {
    StringSpace space;
    for (char c : std::string("abcdef")) {
        space.append(static_cast<unsigned char>(c));
    }
    // reset sets the length to zero but keeps the buffer, so "xy" overwrites the old bytes.
    // append0 writes a zero that length() does not count. The later 300 appends show the buffer
    // grows as needed.
    space.reset();
    space.append('x');
    space.append('y');
    space.append0();
    EXPECT_EQ(space.length(), 2u);
    EXPECT_EQ(space.view().str(), "xy");
    EXPECT_EQ(space.data()[2], '\0');
    for (int i = 0; i < 300; ++i) {
        space.append('z');
    }
    EXPECT_EQ(space.length(), 302u);
}

// StringTrees --------------------------------------------------------------------------------

TEST(StaxStringTrees, AddReplacesAnExistingNameAndIteratesInByteOrder) {
    // Two trees, for ids 0 and 1. add returns the item and whether it was newly inserted.
    StringTrees trees(2);
    const char* names[] = {"b", "ab", "a", "c", "abc", "B"};
    for (const char* name : names) {
        EXPECT_TRUE(trees.add(0, String(name), String("v")).second) << name;
    }
    // Adding an existing name replaces its value in the same item and reports false.
    const auto [item, inserted] = trees.add(0, String("ab"), String("new"));
    EXPECT_FALSE(inserted);
    EXPECT_EQ(item->value.str(), "new");
    EXPECT_EQ(trees.find(0, String("ab"))->str(), "new");

    std::vector<std::string> order;
    // first and next walk the names in byte order, so "B" (0x42) comes before every lowercase
    // name, and "ab" comes before "abc".
    for (const StringTrees::Item* i = trees.first(0); i; i = i->next()) {
        order.push_back(i->name.str());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"B", "a", "ab", "abc", "b", "c"}));

    EXPECT_EQ(trees.first(1), nullptr);
    EXPECT_EQ(trees.find(1, String("ab")), nullptr);
    EXPECT_EQ(trees.findItem(0, String("zz")), nullptr);
}

TEST(StaxStringTrees, TreesAreSeparatePerNamespace) {
    StringTrees trees(3);
    trees.add(1, String("k"), String("one"));
    trees.add(2, String("k"), String("two"));
    EXPECT_EQ(trees.find(1, String("k"))->str(), "one");
    EXPECT_EQ(trees.find(2, String("k"))->str(), "two");
    EXPECT_EQ(trees.find(0, String("k")), nullptr);
}

// find and first treat any id outside [0, count), including negative ones, as an empty tree, but
// add throws std::out_of_range.
TEST(StaxStringTrees, IdsOutsideTheTreesHoldNothingAndCannotBeFilled) {
    StringTrees trees(1);
    EXPECT_EQ(trees.find(1, String("k")), nullptr);
    EXPECT_EQ(trees.find(-1, String("k")), nullptr);
    EXPECT_EQ(trees.first(5), nullptr);
    EXPECT_THROW(trees.add(1, String("k"), String("v")), std::out_of_range);
}

TEST(StaxStringTrees, ClearReusesPoolItemsAcrossBlocks) {
    StringTrees trees(1);
    std::vector<std::string> names;
    // 70 items spread over more than one pool block.
    for (int i = 0; i < 70; ++i) {
        names.push_back("n" + std::to_string(i));
    }
    std::vector<const StringTrees::Item*> first;
    for (const std::string& n : names) {
        first.push_back(trees.add(0, view(n), view(n)).first);
    }
    // clear empties every tree but keeps the pool, so adding the same names in the same order
    // returns the same Item addresses.
    trees.clear();
    EXPECT_EQ(trees.first(0), nullptr);
    EXPECT_EQ(trees.find(0, view(names[0])), nullptr);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(trees.add(0, view(names[i]), String("again")).first, first[i]);
    }
    int count = 0;
    for (const StringTrees::Item* i = trees.first(0); i; i = i->next()) {
        EXPECT_EQ(i->value.str(), "again");
        ++count;
    }
    EXPECT_EQ(count, 70);
}

TEST(StaxStringTrees, DepthStaysLogarithmicWhateverTheOrderOfNames) {
    constexpr int n = 5000;
    std::vector<std::string> sorted;
    for (int i = 0; i < n; ++i) {
        std::string digits = std::to_string(i);
        // Zero-padding to five digits makes byte order equal numeric order, so `sorted` is also
        // the expected iteration order.
        sorted.push_back("a" + std::string(5 - digits.size(), '0') + digits);
    }
    std::vector<std::string> zigzag;
    // Alternates the smallest and largest remaining names, one more order that unbalances a plain
    // binary search tree.
    for (int low = 0, high = n - 1; low <= high; ++low, --high) {
        zigzag.push_back(sorted[static_cast<std::size_t>(low)]);
        if (low != high) {
            zigzag.push_back(sorted[static_cast<std::size_t>(high)]);
        }
    }
    std::vector<std::string> shuffled = sorted;
    // The fixed seed keeps the shuffled order the same on every run.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    const std::vector<std::pair<const char*, std::vector<std::string>>> orders = {
        {"ascending", sorted},
        {"descending", {sorted.rbegin(), sorted.rend()}},
        {"zigzag", zigzag},
        {"shuffled", shuffled},
    };
    // A red-black tree of n items is at most 2 log2(n + 1) deep.
    const int bound = static_cast<int>(2 * std::log2(n + 1));
    // For n = 5000 the bound is (int)(2 * log2(5001)) = 24. Each order fills a fresh tree; the
    // walk then checks child-to-parent links and measures each item's depth by climbing its
    // parents.
    for (const auto& [label, names] : orders) {
        StringTrees trees(1);
        for (const std::string& name : names) {
            ASSERT_TRUE(trees.add(0, view(name), view(name)).second) << label;
        }
        std::vector<std::string> visited;
        int deepest = 0;
        for (const StringTrees::Item* i = trees.first(0); i; i = i->next()) {
            visited.push_back(i->name.str());
            for (const StringTrees::Item* child : {i->left, i->right}) {
                EXPECT_TRUE(!child || child->parent == i) << label << " " << i->name.str();
            }
            int depth = 0;
            for (const StringTrees::Item* up = i->parent; up; up = up->parent) {
                ++depth;
            }
            deepest = std::max(deepest, depth);
        }
        EXPECT_EQ(visited, sorted) << label;
        EXPECT_LE(deepest, bound) << label;
        EXPECT_EQ(trees.find(0, view(names[n / 2]))->str(), names[n / 2]) << label;
        // The name is already present, so add replaces its value and reports false, and find shows
        // the new value.
        EXPECT_FALSE(trees.add(0, view(names[0]), String("v")).second) << label;
        EXPECT_EQ(trees.find(0, view(names[0]))->str(), "v") << label;
    }
}

// Accumulator and Stack ----------------------------------------------------------------------

TEST(StaxAccumulator, SlotsNeverMoveAndStartZeroed) {
    Accumulator<int> pool(4);
    std::vector<int*> slots;
    for (int i = 0; i < 10; ++i) {
        // Each new slot reads 0 even though earlier slots were written. The saved pointers stay
        // valid as more slots are added.
        int* slot = pool.add();
        EXPECT_EQ(*slot, 0);
        *slot = i;
        slots.push_back(slot);
    }
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(&pool.at(static_cast<unsigned long long>(i)), slots[static_cast<std::size_t>(i)]);
        EXPECT_EQ(*slots[static_cast<std::size_t>(i)], i);
    }
    // at past the last slot throws std::out_of_range, with the index and count in its message.
    try {
        pool.at(10);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Accumulator<>::at: index out of bounds, 10/10");
    }
}

TEST(StaxStack, KeepsSlotsForReuse) {
    Stack<std::pair<int, int>> stack;
    stack.push({1, 2});
    stack.push({3, 4});
    EXPECT_EQ(stack.count(), 2u);
    EXPECT_EQ(stack.top().first, 3);
    // pop followed by push reuses index 1. stack[i] counts from the bottom, so stack[0] is the
    // first value pushed.
    stack.pop();
    stack.push({5, 6});
    EXPECT_EQ(stack[1].first, 5);
    stack.clear();
    EXPECT_TRUE(stack.empty());
    stack.push({7, 8});
    EXPECT_EQ(stack[0].second, 8);
}

} // namespace
