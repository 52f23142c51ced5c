/*
 * Exercises the parser's level-based navigation: entering and leaving tags, searching a level for
 * tags and text, and the typed attribute getters. It also covers the Order helper that matches
 * child tags against an expected name list, the AutoLeave guard, and QbParser, which reads closing
 * tags eagerly. Each test opens a Doc, which owns a PieceStream and a parser bound to it, drives
 * the parser with calls such as enterRoot, getTag, enterTag and leaveTag, and compares the current
 * item built by itemOf with expected items. Failures are checked by the exact message that
 * messageOf captures for a given exception type.
 */
#include "xml/StaxMain.h"
#include "xml/tests/parser_test_support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace {

using stax::AutoLeave;
using stax::EntityLib;
using stax::EXmlLogic;
using stax::EXmlRq;
using stax::NsLib;
using stax::Order;
using stax::Parser;
using stax::QbParser;
using stax::String;
using stax::Whitespace;
using namespace stax::test;

// A parser opened on a document; the stream outlives the parser, which may read on in its
// destructor.
template <typename P = Parser>
struct Doc {
    // The members are declared stream first, so the stream is built before the parser and
    // destroyed after it. The namespace registry defaults to the empty one.
    explicit Doc(std::string text, unsigned long long piece = 4096,
                 const NsLib& namespaces = Parser::NO_NS)
        : stream(std::move(text), piece), parser(namespaces, EntityLib::DFLT) {
        parser.open(stream);
    }

    PieceStream stream;
    P parser;
};

// Returns the message of an E thrown by f, or "no exception" if f returns normally. Other
// exception types propagate and fail the test.
template <typename E, typename F>
std::string messageOf(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "no exception";
}

// Levels -------------------------------------------------------------------------------------

TEST(StaxNavigation, FindsATagOnTheLevelSkippingOthers) {
    // rqTag finds b on the root's level, passing over a.
    Doc doc("<r><a/><b>t</b></r>");
    Parser& p = doc.parser;
    p.enterRoot();
    p.rqTag(0, "b");
    p.enterTag();
    ASSERT_TRUE(p.getText());
    EXPECT_EQ(p.current().text.str(), "t");
    p.leaveTag();
    // After leaving b, the next getTag meets the root's closing tag and answers false.
    EXPECT_FALSE(p.getTag()); // the root's closing tag
    EXPECT_EQ(itemOf(p), close(0, "r"));
}

TEST(StaxNavigation, EnteringAnEmptyElementGivesAnEmptyLevel) {
    Doc doc("<r><a/></r>");
    Parser& p = doc.parser;
    p.enterRoot();
    ASSERT_TRUE(p.getTag());
    EXPECT_EQ(p.current().text.str(), "a");
    // Entering a self-closing element opens a level whose only content is its waiting closing
    // half.
    p.enterTag();
    EXPECT_FALSE(p.getTag()); // consumes the waiting closing tag of a
    EXPECT_EQ(itemOf(p), close(1, "a"));
    p.leaveTag();
    EXPECT_FALSE(p.getTag());
    EXPECT_FALSE(p.getTag()); // the document is over: nothing more is read
}

TEST(StaxNavigation, DeeperContentIsSkippedAndTheLevelEndsAtItsClosingTag) {
    // getTag returns only tags directly on the root level. The subtree of a, the text and the
    // instruction are skipped.
    Doc doc("<r><a><x><y/>deep</x></a>text<b/><?pi?><c/></r>");
    Parser& p = doc.parser;
    p.enterRoot();
    std::vector<std::string> names;
    while (p.getTag()) {
        names.push_back(p.current().text.str());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(itemOf(p), close(0, "r"));
}

TEST(StaxNavigation, GetThingDeliversEveryThingOfTheLevel) {
    // getThing returns texts, both halves of b at the level's depth, and instructions as meta
    // items. The root's own closing tag ends the loop without being returned.
    Doc doc("<r>a<b>x</b><?p?>c</r>");
    Parser& p = doc.parser;
    p.enterRoot();
    std::vector<Item> items;
    while (p.getThing(Whitespace::Trim)) {
        items.push_back(itemOf(p));
    }
    EXPECT_EQ(items, (std::vector<Item>{text(1, "a"), open(1, "b"), close(1, "b"), meta(1, "p"),
                                        text(1, "c")}));
}

TEST(StaxNavigation, TagSearchesByNamespaceAndName) {
    NsLib lib;
    const int x = lib.add("urn:x");
    // getTag(x) skips the unprefixed a. getTag(0, "b") then skips x:b, whose namespace differs,
    // and the last getTag(x) finds only the level's end.
    Doc doc("<r xmlns:x='urn:x'><a/><x:a/><x:b/><b/></r>", 4096, lib);
    Parser& p = doc.parser;
    p.enterRoot();
    ASSERT_TRUE(p.getTag(x));
    EXPECT_EQ(itemOf(p), open(1, "a", x));
    ASSERT_TRUE(p.getTag(0, String("b")));
    EXPECT_EQ(itemOf(p), open(1, "b"));
    EXPECT_FALSE(p.getTag(x));
}

TEST(StaxNavigation, RequiredTagsFailWithTheirName) {
    Doc doc("<r><a/></r>");
    Parser& p = doc.parser;
    p.enterRoot();
    // rqTag throws EXmlRq naming the wanted tag, and without a name it reports that no tag was
    // there at all.
    EXPECT_EQ(messageOf<EXmlRq>([&] { p.rqTag(0, "b"); }), "Wanted tag 'b', but not found.");
    Doc empty("<r></r>");
    empty.parser.enterRoot();
    EXPECT_EQ(messageOf<EXmlRq>([&] { empty.parser.rqTag(); }), "Wanted a tag, nothing found.");
}

TEST(StaxNavigation, MisuseFailsWithFixedMessages) {
    // Each misuse throws with a fixed message. The cases are leaving at depth 0, entering twice,
    // raising to a deeper depth, concatenating inside an entered level, textWithin on a tag not
    // just entered, and rqRoot below depth 0.
    Doc doc("<r><a/></r>");
    Parser& p = doc.parser;
    EXPECT_EQ(messageOf<EXmlLogic>([&] { p.leaveTag(); }),
              "[Parser.leaveTag] All tags are already left");
    p.enterRoot();
    EXPECT_EQ(messageOf<EXmlLogic>([&] { p.enterTag(); }),
              "[Parser.enterTag] You already entered the tag");
    EXPECT_EQ(messageOf<EXmlLogic>([&] { p.raiseToDepth(2); }),
              "[Parser.raiseToDepth] Current depth is more shallow");
    EXPECT_EQ(messageOf<EXmlLogic>([&] { p.concatTextWithinTag(0, String("a")); }),
              "[Parser.concatTextWithinTag] You should not enter the tag");
    ASSERT_TRUE(p.getTag());
    EXPECT_EQ(messageOf<EXmlLogic>([&] { p.textWithin(); }),
              "[Parser.textWithin] You should have just entered the tag");
    EXPECT_EQ(messageOf<std::logic_error>([&] { p.rqRoot(); }),
              "[Parser.rqRoot] Something went wrong: should use at depth 0 only.");
    // raiseToDepth leaves levels until the entered depth equals its argument, here from 1 to 0.
    p.raiseToDepth(0);
    EXPECT_EQ(p.enteredDepth(), 0);
}

TEST(StaxNavigation, DocumentWithoutRootHasNoRootTag) {
    // A prolog and a comment without any element leave rqRoot no root tag to find.
    Doc doc("<?xml version='1.0'?><!-- nothing -->");
    EXPECT_EQ(messageOf<std::logic_error>([&] { doc.parser.rqRoot(); }),
              "[Parser.rqRoot] Something went wrong: XML has no root tag");
}

TEST(StaxNavigation, ClosingTagBeforeAnyRootIsASyntaxError) {
    // The closing tag appears before any opening tag, so enterRoot fails with a syntax error.
    Doc doc("<?xml version='1.0'?>\n</a>");
    EXPECT_EQ(messageOf<stax::EXmlSyntax>([&] { doc.parser.enterRoot(); }),
              "XML parsing: closing tag outside root tag");
}

// Texts --------------------------------------------------------------------------------------

TEST(StaxNavigation, TextOrTagPrefersATagOverBlanks) {
    // getTextOrTag answers 2 for a tag and 1 for text. Blanks before a tag give way to the tag,
    // but they are kept when the level ends or an instruction follows instead, and an empty
    // element gives empty text.
    Doc blanksThenTag("<a>  <b/></a>");
    blanksThenTag.parser.enterRoot();
    EXPECT_EQ(blanksThenTag.parser.getTextOrTag(), 2);
    EXPECT_EQ(itemOf(blanksThenTag.parser), open(1, "b"));

    Doc onlyBlanks("<a>  </a>");
    onlyBlanks.parser.enterRoot();
    EXPECT_EQ(onlyBlanks.parser.getTextOrTag(), 1);
    EXPECT_EQ(onlyBlanks.parser.current().text.str(), "  ");

    Doc text("<a> x <b/></a>");
    text.parser.enterRoot();
    EXPECT_EQ(text.parser.getTextOrTag(), 1);
    EXPECT_EQ(text.parser.current().text.str(), " x ");

    Doc blanksThenInstruction("<a>  <?p?>  </a>");
    blanksThenInstruction.parser.enterRoot();
    EXPECT_EQ(blanksThenInstruction.parser.getTextOrTag(), 1);
    EXPECT_EQ(blanksThenInstruction.parser.current().text.str(), "  ");

    Doc empty("<a/>");
    empty.parser.enterRoot();
    EXPECT_EQ(empty.parser.getTextOrTag(), 1);
    EXPECT_EQ(empty.parser.current().text.str(), "");
}

TEST(StaxNavigation, GetTextLeavesATagFoundInsteadForTheNextRead) {
    Doc doc("<r><b k='1'>x</b><c/></r>");
    Parser& p = doc.parser;
    p.enterRoot();
    // getText fails on b but keeps the tag pending, so the next getTag returns it together with
    // its attributes.
    EXPECT_FALSE(p.getText());
    ASSERT_TRUE(p.getTag());
    EXPECT_EQ(itemOf(p), open(1, "b"));
    EXPECT_EQ(p.paramSv("k"), "1");
    p.enterTag();
    ASSERT_TRUE(p.getText());
    EXPECT_EQ(p.current().text.str(), "x");
    p.leaveTag();
    ASSERT_TRUE(p.getTag());
    EXPECT_EQ(itemOf(p), open(1, "c"));

    Doc empty("<r><c k='2'/></r>");
    empty.parser.enterRoot();
    // The self-closing c stays pending as a whole, so getTag returns its opening half and the next
    // getTag ends the root level.
    EXPECT_FALSE(empty.parser.getText()); // an empty element waits with both halves
    ASSERT_TRUE(empty.parser.getTag());
    EXPECT_EQ(itemOf(empty.parser), open(1, "c"));
    EXPECT_EQ(empty.parser.paramSv("k"), "2");
    EXPECT_FALSE(empty.parser.getTag());
    EXPECT_EQ(itemOf(empty.parser), close(0, "r"));
}

TEST(StaxNavigation, TextWithinReadsTheTextRightInsideTheEnteredTag) {
    Doc doc("<r><a> x </a><b/><c><d/></c></r>");
    Parser& p = doc.parser;
    p.enterRoot();
    // getTagEnter finds and enters the tag. textWithin then gives the text right inside, which is
    // empty for an empty element or when a child comes first.
    ASSERT_TRUE(p.getTagEnter(0, "a"));
    EXPECT_EQ(p.textWithin().str(), " x ");
    p.leaveTag();
    ASSERT_TRUE(p.getTagEnter(0, "b"));
    EXPECT_EQ(p.textWithin().str(), "");
    p.leaveTag();
    ASSERT_TRUE(p.getTagEnter(0, "c"));
    EXPECT_EQ(p.textWithin().str(), ""); // d comes first
}

TEST(StaxNavigation, ConcatenatesTextsOfNamedElementsExceptSkippedOnes) {
    const std::string document = "<d><p>a</p><x><p>b</p></x><p>c</p></d>";
    Doc all(document);
    // From depth 0 the text of every p in the whole document is joined in document order.
    EXPECT_EQ(all.parser.concatTextWithinTag(0, String("p")), "abc");
    Doc skipping(document);
    const std::set<String> skip{String("x")};
    // Elements named in the skip set are passed over with all their content, so the p inside x
    // contributes nothing.
    EXPECT_EQ(skipping.parser.concatTextWithinTag(0, String("p"), skip), "ac");
}

TEST(StaxNavigation, ConcatenationKeepsBlanksInsideAndStopsAtTheLevelsEnd) {
    Doc doc("<d><s><p> a <i>b</i></p></s><p>z</p></d>");
    Parser& p = doc.parser;
    p.enterRoot();
    ASSERT_TRUE(p.getTag(0, String("s")));
    // Collection ends at the first closing tag that is not deeper than the level: here s's.
    EXPECT_EQ(p.concatTextWithinTag(0, String("p")), " a b");
}

TEST(StaxNavigation, TraverseEntersElementsDepthFirst) {
    Doc found("<r><a><z/></a></r>");
    // traverseToTag descends into elements until it meets the name and leaves the found tag
    // entered: r, a and z give depth 3, while the item reports z at its parent level's depth 2.
    ASSERT_TRUE(found.parser.traverseToTag("z"));
    EXPECT_EQ(itemOf(found.parser), open(2, "z"));
    EXPECT_EQ(found.parser.enteredDepth(), 3);
    EXPECT_TRUE(found.parser.entered());

    Doc missing("<r><a/><b><c/></b></r>");
    // A name that never occurs makes the call consume the whole document.
    EXPECT_FALSE(missing.parser.traverseToTag("z"));
    EXPECT_FALSE(missing.parser.getTag()); // the whole document was read

    Doc twice("<r><a><z/></a><b><z>2</z></b></r>");
    ASSERT_TRUE(twice.parser.traverseToTag("z"));
    // The second call continues after the first match and finds the z inside b, whose text is then
    // right inside.
    ASSERT_TRUE(twice.parser.traverseToTag("z"));
    EXPECT_EQ(twice.parser.textWithin().str(), "2");
}

// Attributes ---------------------------------------------------------------------------------

// A parser whose current thing is the root tag <r v="..."/>.
struct OnValue : Doc<> {
    // The value is pasted between double quotes, so it must contain none. Reading the first raw
    // thing makes the root tag current for the getters.
    explicit OnValue(const std::string& value) : Doc<>("<r v=\"" + value + "\"/>") {
        parser.getRawThing(Whitespace::Trim);
    }
};

TEST(StaxAttributes, IntegerGettersReadWholeDecimalNumbers) {
    const long long llMax = std::numeric_limits<long long>::max();
    const unsigned long long ullMax = std::numeric_limits<unsigned long long>::max();
    struct Case {
        std::string value;
        int i;
        unsigned u;
        long long ll;
        unsigned long long ull;
    };
    // Leading blanks and a plus sign are accepted, while trailing bytes, hex, fractions and empty
    // values give the default 7. Signed results clamp to their bounds, and the long getters clamp
    // like int. Unsigned results wrap negatives: "-4294967295" gives 1 in 32 bits, but
    // "-99999999999" exceeds 32 bits and clamps to the maximum.
    const Case cases[] = {
        {" 12", 12, 12, 12, 12},
        {"\t+5", 5, 5, 5, 5},
        {"12 ", 7, 7, 7, 7},
        {"0x10", 7, 7, 7, 7},
        {"1.5", 7, 7, 7, 7},
        {"abc", 7, 7, 7, 7},
        {"", 7, 7, 7, 7},
        {"-1", -1, 4294967295u, -1, ullMax},
        {"99999999999", 2147483647, 4294967295u, 99999999999, 99999999999},
        {"-99999999999", -2147483647 - 1, 4294967295u, -99999999999, ullMax - 99999999999 + 1},
        {"-4294967295", -2147483647 - 1, 1u, -4294967295, ullMax - 4294967295 + 1},
        {"99999999999999999999", 2147483647, 4294967295u, llMax, ullMax},
        // A zero byte (the parser passes it as it is) does not end the value.
        {std::string("1\0"
                     "2",
                     3),
         7, 7, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        OnValue on(c.value);
        const Parser& p = on.parser;
        EXPECT_EQ(p.paramIntDefIn(0, String("v"), 7), c.i);
        EXPECT_EQ(p.paramLongDef(0, "v", 7), c.i);
        EXPECT_EQ(p.paramUintDefIn(0, String("v"), 7), c.u);
        EXPECT_EQ(p.paramUlongDef(0, "v", 7), c.u);
        EXPECT_EQ(p.paramLLDef(0, "v", 7), c.ll);
        EXPECT_EQ(p.paramUllDef(0, "v", 7), c.ull);
    }
    OnValue on("1");
    // A missing attribute gives the default.
    EXPECT_EQ(on.parser.paramIntDefIn(0, String("w"), -3), -3);
    EXPECT_EQ(on.parser.paramUllDef(1, "v", 9), 9u); // no such namespace tree
}

TEST(StaxAttributes, FloatingGettersRejectInfinityAndNaN) {
    struct Case {
        const char* value;
        double d; // 99 = the default
    };
    // Decimal, exponent and hex float forms are accepted. Trailing bytes, an empty value and any
    // infinite or NaN result, including the overflow of "1e999", give the default 99.
    const Case cases[] = {
        {" 1.5", 1.5}, {"-0.25", -0.25}, {"1e3", 1000}, {"0x1p3", 8}, {"1.5x", 99},
        {"inf", 99},   {"nan", 99},      {"1e999", 99}, {"", 99},     {"1,5", 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        OnValue on(c.value);
        EXPECT_EQ(on.parser.paramDoubleDef(0, "v", 99), c.d);
        EXPECT_EQ(on.parser.paramFloatDefIn(0, String("v"), 99.f), static_cast<float>(c.d));
    }
    OnValue big("1e300"); // finite as a double, infinite as a float
    EXPECT_EQ(big.parser.paramDoubleDef(0, "v", 0), 1e300);
    // The float getter falls back to its default when the value overflows float.
    EXPECT_EQ(big.parser.paramFloatDefIn(0, String("v"), 2.f), 2.f);
}

TEST(StaxAttributes, BooleanGetterLooksAtTheFirstByte) {
    struct Case {
        const char* value;
        int expected; // -1: the default
    };
    // Only the first byte decides. Among these cases 1, t, T, y and Y mean true, and 0, f, F, n
    // and N-free forms like "no" mean false; a blank or any other first byte falls back to the
    // default.
    const Case cases[] = {{"yes", 1}, {"True", 1},   {"1x", 1}, {"t", 1}, {"Y", 1},
                          {"no", 0},  {"0", 0},      {"F", 0},  {"n", 0}, {"false", 0},
                          {"", -1},   {"maybe", -1}, {" 1", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        OnValue on(c.value);
        for (bool def : {false, true}) {
            // Checking both defaults shows the default is used only for an unrecognised value.
            const bool expected = c.expected < 0 ? def : c.expected == 1;
            EXPECT_EQ(on.parser.paramBoolDef(0, "v", def), expected);
            EXPECT_EQ(on.parser.paramBoolDef(0, std::string_view("v"), def), expected);
        }
    }
    OnValue on("1");
    EXPECT_TRUE(on.parser.paramBoolDef(0, "missing", true));
}

TEST(StaxAttributes, TextGettersGiveTheValueOrTheirFallback) {
    OnValue on("caf\xC3\xA9");
    const Parser& p = on.parser;
    EXPECT_TRUE(p.paramIs(0, "v", "caf\xC3\xA9"));
    EXPECT_FALSE(p.paramIs(0, "v", "cafe"));
    // A missing attribute matches no value, not even the empty one.
    EXPECT_FALSE(p.paramIs(0, "w", ""));
    EXPECT_TRUE(p.paramIs(0, std::string("v"), std::string("caf\xC3\xA9")));

    String s;
    EXPECT_TRUE(p.queryParam(0, "v", s));
    EXPECT_EQ(s.str(), "caf\xC3\xA9");
    String untouched("keep");
    // On a miss, queryParam leaves its output as it was.
    EXPECT_FALSE(p.queryParam(0, "w", untouched));
    EXPECT_EQ(untouched.str(), "keep");

    std::string storage;
    String copy;
    EXPECT_TRUE(p.queryParam(0, "v", copy, storage));
    // This overload copies the value into storage and points the String at storage's bytes.
    EXPECT_EQ(copy.begin, storage.data());
    EXPECT_EQ(copy.str(), "caf\xC3\xA9");

    std::string narrow;
    EXPECT_TRUE(p.queryParam(0, "v", narrow));
    EXPECT_EQ(narrow, "caf\xC3\xA9");
    std::wstring wide;
    EXPECT_TRUE(p.queryParam(0, "v", wide));
    // The wide overload converts the multi-byte value to the matching wide characters.
    EXPECT_EQ(wide, L"caf\u00E9");
    EXPECT_FALSE(p.queryParam(0, "w", wide));

    EXPECT_EQ(p.paramDef(0, "v", "d").str(), "caf\xC3\xA9");
    EXPECT_EQ(p.paramDef(0, "w", "d").str(), "d");
    EXPECT_EQ(p.paramDef(0, std::string_view("w"), "d").str(), "d");
    EXPECT_EQ(p.paramDefSv(0, "w", "sv"), "sv");
    EXPECT_EQ(p.param("v").str(), "caf\xC3\xA9");
    EXPECT_EQ(p.paramSv(0, "v"), "caf\xC3\xA9");
}

TEST(StaxAttributes, RequiredAttributeFailsWithItsName) {
    OnValue on("1");
    // Getters without a default throw EXmlRq naming the attribute.
    EXPECT_EQ(messageOf<EXmlRq>([&] { on.parser.param("missing"); }),
              "Expected 'missing' parameter, but not found.");
    EXPECT_EQ(messageOf<EXmlRq>([&] { on.parser.paramSv(0, "missing"); }),
              "Expected 'missing' parameter, but not found.");
}

TEST(StaxAttributes, NoThingButAnOpeningTagHasAttributes) {
    Doc doc("<r v='1'>text</r>");
    Parser& p = doc.parser;
    ASSERT_TRUE(p.getRawThing(Whitespace::Trim));
    EXPECT_EQ(p.paramSv("v"), "1");
    ASSERT_TRUE(p.getRawThing(Whitespace::Trim));
    EXPECT_EQ(p.current().kind, Parser::Text);
    // Once the current thing is text, there are no attributes: paramOrNull gives null, getters
    // with a default return it, and required ones throw.
    EXPECT_EQ(p.paramOrNull(0, "v"), nullptr);
    EXPECT_EQ(p.paramIntDefIn(0, String("v"), 5), 5);
    EXPECT_EQ(messageOf<EXmlRq>([&] { p.param("v"); }), "Expected 'v' parameter, but not found.");
}

// Expected order -----------------------------------------------------------------------------

const char* const abc[] = {"a", "b", "c", nullptr};

TEST(StaxOrder, MissingTagsAnswerFalseAndLaterOnesWait) {
    Doc doc("<r><a/><c/></r>");
    doc.parser.enterRoot();
    // Order walks the entered level expecting a, b and c at positions 0, 1 and 2.
    Order order(doc.parser, abc);
    EXPECT_TRUE(order.next("a"));
    // Reading on for b meets c, which belongs to a later position, so the answer is false and c
    // waits for next("c").
    EXPECT_FALSE(order.next("b")); // it has read c
    EXPECT_EQ(itemOf(doc.parser), open(1, "c"));
    EXPECT_TRUE(order.next("c"));
    // A fourth request goes beyond the three listed positions.
    EXPECT_EQ(messageOf<std::logic_error>([&] { order.next("d"); }),
              "[Order.next] Something went wrong: count exceeded.");
}

TEST(StaxOrder, NamesMustComeInTheirOrder) {
    Doc doc("<r><a/><c/></r>");
    doc.parser.enterRoot();
    Order order(doc.parser, abc);
    // next must be asked for the name at the current position, so b before a breaks the order.
    EXPECT_EQ(messageOf<std::logic_error>([&] { order.next("b"); }),
              "[Order.next] Something went wrong: order broken.");
    // ahead may jump to a later listed name, skipping the positions before it.
    EXPECT_TRUE(order.ahead("c"));
    EXPECT_EQ(messageOf<std::logic_error>([&] { order.ahead("c"); }),
              "[Order.ahead] Something went wrong: count exceeded.");

    Doc again("<r><a/></r>");
    again.parser.enterRoot();
    Order other(again.parser, abc);
    // A name that is not in the list breaks the order for ahead.
    EXPECT_EQ(messageOf<std::logic_error>([&] { other.ahead("z"); }),
              "[Order.ahead] Something went wrong: order broken.");
}

TEST(StaxOrder, UnknownTagsAreSkipped) {
    Doc doc("<r><x/><a k='1'/><x/><b k='2'/><c><i/></c></r>");
    doc.parser.enterRoot();
    Order order(doc.parser, abc);
    // Tags whose names are not listed, here x, are skipped while searching.
    ASSERT_TRUE(order.next("a"));
    EXPECT_EQ(doc.parser.paramSv("k"), "1");
    ASSERT_TRUE(order.next("b"));
    EXPECT_EQ(doc.parser.paramSv("k"), "2");
    // nextEnter enters c, so its children can be read before the test leaves it again.
    ASSERT_TRUE(order.nextEnter("c"));
    EXPECT_TRUE(doc.parser.getTag(0, String("i")));
    doc.parser.leaveTag();
}

TEST(StaxOrder, TagForALaterPositionWaitsForIt) {
    Doc doc("<r><b k='1'/><a/><b k='2'/></r>");
    doc.parser.enterRoot();
    Order order(doc.parser, abc);
    // A b met while asking for a is kept for b, and the a that follows belongs to an earlier
    // position and is skipped.
    EXPECT_FALSE(order.next("a")); // a after b is out of order: skipped
    EXPECT_TRUE(order.next("b"));
    EXPECT_EQ(doc.parser.paramSv("k"), "1");
    // The second b is also an earlier position than c and is skipped until the level ends.
    EXPECT_FALSE(order.next("c"));
}

TEST(StaxOrder, AheadSkipsPositionsAndTheirTags) {
    Doc doc("<r><a/><b/><c k='1'/></r>");
    doc.parser.enterRoot();
    Order order(doc.parser, abc);
    // ahead skips the positions of a and b together with their tags and stops on c.
    ASSERT_TRUE(order.ahead("c"));
    EXPECT_EQ(itemOf(doc.parser), open(1, "c"));
    EXPECT_EQ(doc.parser.paramSv("k"), "1");
}

TEST(StaxOrder, LevelEndAnswersFalseForTheRest) {
    // Once the root's closing tag is read, every remaining position answers false, and nothing
    // after the root is read.
    Doc doc("<r><a/></r><!-- nothing after the root is read -->");
    doc.parser.enterRoot();
    Order order(doc.parser, abc);
    EXPECT_TRUE(order.next("a"));
    EXPECT_FALSE(order.next("b"));
    EXPECT_FALSE(order.next("c"));
    EXPECT_EQ(itemOf(doc.parser), close(0, "r"));
}

TEST(StaxOrder, RequiredNextFailsWithTheTagsName) {
    Doc doc("<r><a><x>1</x></a></r>");
    doc.parser.enterRoot();
    Order order(doc.parser, abc);
    // rqNextEnter returns the parser with a entered. The two leaveTag calls below leave x and then
    // a.
    Parser& inA = order.rqNextEnter("a");
    ASSERT_TRUE(inA.getTagEnter(0, "x"));
    EXPECT_EQ(inA.textWithin().str(), "1");
    inA.leaveTag();
    inA.leaveTag();
    // The level ends without b, so rqNext throws with the tag's name.
    EXPECT_EQ(messageOf<std::logic_error>([&] { order.rqNext("b"); }),
              "Something went wrong: Wrong XML format, should have b tag.");
}

TEST(StaxOrder, RepeatedNamesAndRepeatTo) {
    const char* const names[] = {"a", "b", "a", nullptr};
    Doc doc("<r><a/><b/><a/></r>");
    doc.parser.enterRoot();
    Order order(doc.parser, names);
    // The first index of a name counts: a second a cannot be matched after b.
    EXPECT_TRUE(order.next("a"));
    EXPECT_TRUE(order.next("b"));
    EXPECT_FALSE(order.next("a"));
    // repeatTo cannot rewind an order that has reached its end.
    EXPECT_EQ(messageOf<std::logic_error>([&] { order.repeatTo(3); }),
              "[Order.repeatTo] Something went wrong: Order exhausted, no point in repeating.");
}

TEST(StaxOrder, RepeatToReadsTheNextGroup) {
    Doc doc("<r><a k='1'/><b/><a k='2'/><b/></r>");
    doc.parser.enterRoot();
    const char* const names[] = {"a", "b", nullptr};
    Order order(doc.parser, names);
    ASSERT_TRUE(order.next("a"));
    EXPECT_EQ(doc.parser.paramSv("k"), "1");
    ASSERT_TRUE(order.next("b"));
    // repeatTo(0) rewinds to position 0, so the second a and b pair is matched as a new group.
    order.repeatTo(0);
    ASSERT_TRUE(order.next("a"));
    EXPECT_EQ(doc.parser.paramSv("k"), "2");
    ASSERT_TRUE(order.next("b"));
}

TEST(StaxOrder, ReadsInItsNamespace) {
    NsLib lib;
    const int x = lib.add("urn:x");
    Doc doc("<r xmlns:x='urn:x'><a/><x:a/><x:b/></r>", 4096, lib);
    doc.parser.enterRoot();
    const char* const names[] = {"a", "b", nullptr};
    // An Order built with namespace id x matches only tags in x, so the unprefixed a is skipped.
    Order order(doc.parser, x, names);
    ASSERT_TRUE(order.next("a"));
    EXPECT_EQ(itemOf(doc.parser), open(1, "a", x));
    EXPECT_TRUE(order.next("b"));
}

// Guards -------------------------------------------------------------------------------------

TEST(StaxAutoLeave, LeavesOnScopeExitButNotDuringUnwinding) {
    Doc doc("<r><a><b/></a></r>");
    Parser& p = doc.parser;
    p.enterRoot();
    ASSERT_TRUE(p.getTag());
    {
        // The guard leaves the entered level of a when its scope ends.
        AutoLeave guard = p.enterTagAuto();
        EXPECT_EQ(p.enteredDepth(), 2);
    }
    EXPECT_EQ(p.enteredDepth(), 1);

    // The root level is exhausted, so the next guard receives nothing to hold and leaves nothing.
    ASSERT_FALSE(p.getTag());
    { AutoLeave none = p.getTagEnterAuto(0, "missing"); }
    EXPECT_EQ(p.enteredDepth(), 1);

    Doc other("<r><a/></r>");
    other.parser.enterRoot();
    try {
        // While an exception unwinds, the guard does not leave, so the depth stays at 2
        // afterwards.
        AutoLeave guard = other.parser.getTagEnterAuto(0, "a");
        ASSERT_EQ(other.parser.enteredDepth(), 2);
        throw std::runtime_error("fails");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(other.parser.enteredDepth(), 2);
}

TEST(StaxAutoLeave, MovingHandsOverAndAssignmentLeavesFirst) {
    Doc doc("<r><a><b/></a></r>");
    Parser& p = doc.parser;
    // A default-constructed guard holds nothing.
    AutoLeave outer;
    {
        p.enterRoot();
        AutoLeave root(&p);
        // The hold moves to outer, so the end of this scope leaves no level.
        outer = std::move(root);
    }
    EXPECT_EQ(p.enteredDepth(), 1);
    ASSERT_TRUE(p.getTag());
    AutoLeave inner = p.enterTagAuto();
    EXPECT_EQ(p.enteredDepth(), 2);
    outer = std::move(inner); // leaves the root level's hold first: one level up
    EXPECT_EQ(p.enteredDepth(), 1);
    outer.leave();
    EXPECT_EQ(p.enteredDepth(), 0);
    outer.leave(); // holds nothing now
    EXPECT_EQ(p.enteredDepth(), 0);
}

TEST(StaxAutoLeave, DestructorDropsTheFailureThatLeaveReports) {
    // The guard's destructor may not throw, so a failing leave must be swallowed there.
    static_assert(std::is_nothrow_destructible_v<AutoLeave>);
    // Leaving a QbParser's level reads its closing tag, here past the end of the input.
    Doc<QbParser> dropped("<r><a>");
    dropped.parser.enterRoot();
    ASSERT_TRUE(dropped.parser.getTag());
    // The destructor meets end of input while reading a's closing tag and drops the error.
    EXPECT_NO_THROW({ AutoLeave guard = dropped.parser.enterTagAuto(); });

    Doc<QbParser> reported("<r><a>");
    reported.parser.enterRoot();
    ASSERT_TRUE(reported.parser.getTag());
    AutoLeave guard = reported.parser.enterTagAuto();
    // An explicit leave lets the same failure through.
    EXPECT_EQ(messageOf<stax::EXmlSyntax>([&] { guard.leave(); }), "XML parsing: unexpected EOF");

    // Misuse as well: a guard over a parser with no level entered.
    Doc<> misuse("<r/>");
    EXPECT_NO_THROW({ AutoLeave none(&misuse.parser); });
}

TEST(StaxOrder, NextEnterAutoGuardsTheLevel) {
    Doc doc("<r><a><i/></a><b/></r>");
    doc.parser.enterRoot();
    const char* const names[] = {"a", "b", nullptr};
    Order order(doc.parser, names);
    {
        // nextEnterAuto enters a and returns a guard that leaves it at scope end, after which the
        // Order goes on with b.
        AutoLeave inA = order.nextEnterAuto("a");
        EXPECT_EQ(doc.parser.enteredDepth(), 2);
    }
    EXPECT_EQ(doc.parser.enteredDepth(), 1);
    EXPECT_TRUE(order.next("b"));
}

// QbParser -----------------------------------------------------------------------------------

TEST(StaxQbParser, LeavingReadsTheClosingTagEagerly) {
    Doc<QbParser> doc("<r><a><b>t</b></a><c/></r>");
    Parser& p = doc.parser;
    p.enterRoot();
    // r is entered at depth 1, a at 2 and b at 3, and items report a tag at the depth of the level
    // that contains it.
    ASSERT_TRUE(p.getTagEnter(0, "a"));
    ASSERT_TRUE(p.getTagEnter(0, "b"));
    ASSERT_TRUE(p.getText());
    p.leaveTag(); // reads </b> at once
    EXPECT_EQ(itemOf(p), close(2, "b"));
    EXPECT_FALSE(p.getTag()); // </a> ends the level of a
    p.leaveTag();             // and counts as its closing tag: nothing is read
    EXPECT_EQ(itemOf(p), close(1, "a"));
    ASSERT_TRUE(p.getTag());
    EXPECT_EQ(itemOf(p), open(1, "c"));
}

TEST(StaxQbParser, LeavingTheDocumentLevelFailsAfterReading) {
    Doc<QbParser> doc("<r/>");
    // The root's opening tag is already read when the misuse is reported, so it is the current
    // item.
    EXPECT_EQ(messageOf<EXmlLogic>([&] { doc.parser.leaveTag(); }),
              "[Parser.leaveTag] All tags are already left");
    EXPECT_EQ(itemOf(doc.parser), open(0, "r"));
}

TEST(StaxQbParser, DestructionReadsOnToTheRootsClosingTag) {
    const std::string document = "<r><a>x</a><b/></r>";
    // The trailing tag marks where reading must stop. The parser is fed one byte at a time, and
    // its destructor reads on to the root's closing tag and no further, leaving the position at
    // the document's size.
    PieceStream stream(document + "<trailing>", 1);
    {
        QbParser parser(Parser::NO_NS, EntityLib::DFLT);
        parser.open(stream);
        parser.enterRoot();
        ASSERT_TRUE(parser.getTag());
    }
    EXPECT_EQ(stream.pos(), document.size());

    // The input ends inside "<b", so the destructor consumes all 13 bytes and then stops without
    // throwing.
    PieceStream broken("<r><a>x</a><b", 1);
    {
        QbParser parser(Parser::NO_NS, EntityLib::DFLT);
        parser.open(broken);
        parser.enterRoot();
        ASSERT_TRUE(parser.getTag());
    } // the broken rest ends the draining quietly
    EXPECT_EQ(broken.pos(), 13u);
}

} // namespace
