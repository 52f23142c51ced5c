/*
 * Tests the streaming XML parser against exact expectations. A table of well-formed documents is
 * checked against the full sequence of things the parser delivers, and a table of malformed
 * documents against the exact text of the syntax error. Further tests cover attributes, namespace
 * resolution, reading in blocks, restarting after an error, and unget. Most tests build a Parser,
 * call open on a PieceStream, then call getRawThing with a whitespace mode and inspect current(),
 * paramSv or paramOrNull after each call. PieceStream's piece size sets where each read ends, so
 * constructs can be placed across the parser's 4096-byte block edge. The Probe subclass at the end
 * exposes protected helpers of Parser so that they can be driven on raw streams.
 */
#include "xml/StaxMain.h"
#include "xml/tests/parser_test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using stax::EntityLib;
using stax::EXmlLogic;
using stax::NsLib;
using stax::Parser;
using stax::String;
using stax::Whitespace;
using namespace stax::test;
using Items = std::vector<Item>;

// One row of the well-formed table. The name doubles as the gtest instance name, so it must be
// unique and made of letters, digits and underscores only. Items is the whole expected sequence,
// compared with Item's defaulted equality, so kind, depth, namespace and text must all match.
struct DocumentCase {
    const char* name;
    std::string document;
    Whitespace ws;
    Items items;
};

// gtest calls this overload to print a parameter in failure output; printing only the name keeps
// the message short, instead of dumping the document and its expected items.
void PrintTo(const DocumentCase& c, std::ostream* out) {
    *out << c.name;
}

class ParserDocuments : public testing::TestWithParam<DocumentCase> {};

// readAll builds a fresh parser without known namespaces and reads in one large piece, so these
// rows test content rules, not block edges. The stream must yield exactly the listed items, with
// nothing after them.
TEST_P(ParserDocuments, DeliverTheirThingsInOrder) {
    const DocumentCase& c = GetParam();
    EXPECT_EQ(readAll(c.document, c.ws), c.items);
}

const Whitespace Keep = Whitespace::Keep;
const Whitespace Trim = Whitespace::Trim;
// Neither Keep nor Trim. The OtherModeTrimsLeadingOnly row expects this mode to drop a text's
// leading blanks and keep its trailing ones, so "  x  y  " becomes "x  y  ".
const Whitespace LeadingOnly = static_cast<Whitespace>(2);

// One depth rule holds in every row: an element's open and close share its depth and its content
// sits one deeper, so in "<a><b/></a>" a is at 0 and b at 1. Blanks split only by comments join
// into one text, and comments and CDATA merge into the surrounding text. A DOCTYPE yields its
// content up to the first '>' with blanks trimmed. Closing names are not checked against opening
// names, and nothing after the root's end is read.
INSTANTIATE_TEST_SUITE_P(
    WellFormed, ParserDocuments,
    testing::Values(
        DocumentCase{"EmptyStream", "", Trim, {}},
        DocumentCase{"OnlyBomAndBlanks", "\xEF\xBB\xBF \r\n\t", Keep, {}},
        DocumentCase{"RootWithText", "<a>x</a>", Trim, {open(0, "a"), text(1, "x"), close(0, "a")}},
        DocumentCase{"EmptyChild",
                     "<a><b/></a>",
                     Trim,
                     {open(0, "a"), open(1, "b"), close(1, "b"), close(0, "a")}},
        DocumentCase{"EmptyRoot", "<a />", Trim, {open(0, "a"), close(0, "a")}},
        DocumentCase{
            "BlanksKept",
            "<a> <b/> </a>",
            Keep,
            {open(0, "a"), text(1, " "), open(1, "b"), close(1, "b"), text(1, " "), close(0, "a")}},
        DocumentCase{"BlanksTrimmed",
                     "<a> <b/> </a>",
                     Trim,
                     {open(0, "a"), open(1, "b"), close(1, "b"), close(0, "a")}},
        DocumentCase{"BlankBeforeClosingTagIsInsideTheElement",
                     "<a><b>x</b>\n</a>",
                     Keep,
                     {open(0, "a"), open(1, "b"), text(2, "x"), close(1, "b"), text(1, "\n"),
                      close(0, "a")}},
        DocumentCase{"BlanksAccumulateAcrossComments",
                     "<a> <!-- c --> </a>",
                     Keep,
                     {open(0, "a"), text(1, "  "), close(0, "a")}},
        DocumentCase{"TextKeepsItsBlanks",
                     "<a>  x  y  </a>",
                     Keep,
                     {open(0, "a"), text(1, "  x  y  "), close(0, "a")}},
        DocumentCase{"TextTrimmed",
                     "<a>  x  y \t</a>",
                     Trim,
                     {open(0, "a"), text(1, "x  y"), close(0, "a")}},
        DocumentCase{"OtherModeTrimsLeadingOnly",
                     "<a>  x  y  </a>",
                     LeadingOnly,
                     {open(0, "a"), text(1, "x  y  "), close(0, "a")}},
        DocumentCase{"CommentInsideTextJoinsIt",
                     "<a>x<!--c-->y</a>",
                     Trim,
                     {open(0, "a"), text(1, "xy"), close(0, "a")}},
        DocumentCase{"CdataJoinsTheText",
                     "<a>x<![CDATA[<&>]]>y</a>",
                     Trim,
                     {open(0, "a"), text(1, "x<&>y"), close(0, "a")}},
        DocumentCase{"BlankBeforeCdataStartsTheText",
                     "<a> <![CDATA[z]]></a>",
                     Keep,
                     {open(0, "a"), text(1, " z"), close(0, "a")}},
        DocumentCase{"BlanksAcrossCommentsStartTheCdataText",
                     "<a>\n<!--c--> <![CDATA[z]]> y<![CDATA[]]></a>",
                     Keep,
                     {open(0, "a"), text(1, "\n z y"), close(0, "a")}},
        DocumentCase{"BlankBeforeCdataIsTrimmed",
                     "<a> <![CDATA[z]]></a>",
                     Trim,
                     {open(0, "a"), text(1, "z"), close(0, "a")}},
        DocumentCase{"CdataTextThenMore",
                     "<a><![CDATA[ x ]]> y </a>",
                     Trim,
                     {open(0, "a"), text(1, " x  y"), close(0, "a")}},
        DocumentCase{"CdataTerminatorAfterBrackets",
                     "<a><![CDATA[x]]]]></a>",
                     Trim,
                     {open(0, "a"), text(1, "x]]"), close(0, "a")}},
        DocumentCase{"CommentEndAfterDashes",
                     "<a><!-- a --->x</a>",
                     Trim,
                     {open(0, "a"), text(1, "x"), close(0, "a")}},
        DocumentCase{"References",
                     "<a>&lt;&#65;&#x42;&unknown;&quot;&apos;&gt;&amp;</a>",
                     Trim,
                     {open(0, "a"), text(1, "<AB?\"'>&"), close(0, "a")}},
        DocumentCase{
            "ReferencesToMultiByteCharacters",
            "<a>&#xe9;&#8364;&#x1F600;</a>",
            Trim,
            {open(0, "a"), text(1, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), close(0, "a")}},
        DocumentCase{"ReferencesAtTheEdgesOfTheAllowedCharacters",
                     "<a>&#9;&#xA;&#xd;&#x20;&#xD7FF;&#xE000;&#xFFFD;&#x10000;&#x10FFFF;</a>",
                     Keep,
                     {open(0, "a"),
                      text(1, "\t\n\r \xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xF0\x90\x80\x80"
                              "\xF4\x8F\xBF\xBF"),
                      close(0, "a")}},
        DocumentCase{"Declaration",
                     "<?xml version=\"1.0\"?><r/>",
                     Trim,
                     {meta(0, "xml"), open(0, "r"), close(0, "r")}},
        DocumentCase{"DocumentType",
                     "<!DOCTYPE note>\n<note/>",
                     Trim,
                     {special(0, "note"), open(0, "note"), close(0, "note")}},
        DocumentCase{"DocumentTypeContentUpToFirstGreaterThan",
                     "<!DOCTYPE  r SYSTEM \"r.dtd\"  ><r/>",
                     Trim,
                     {special(0, "r SYSTEM \"r.dtd\""), open(0, "r"), close(0, "r")}},
        DocumentCase{
            "CommentsAroundTheRoot", "<!--a--><r/><!--b-->", Trim, {open(0, "r"), close(0, "r")}},
        DocumentCase{"ProcessingInstructionInContent",
                     "<a><?pi k='v'?></a>",
                     Trim,
                     {open(0, "a"), meta(1, "pi"), close(0, "a")}},
        DocumentCase{"BlankBeforeProcessingInstruction",
                     "<a> <?pi?></a>",
                     Keep,
                     {open(0, "a"), text(1, " "), meta(1, "pi"), close(0, "a")}},
        DocumentCase{"DeclarationInContentKeepsThePlace",
                     "<a>x<!FOO bar>y</a>",
                     Trim,
                     {open(0, "a"), text(1, "x"), special(1, "bar"), text(1, "y"), close(0, "a")}},
        DocumentCase{"Nesting",
                     "<a><b><c>t</c></b></a>",
                     Trim,
                     {open(0, "a"), open(1, "b"), open(2, "c"), text(3, "t"), close(2, "c"),
                      close(1, "b"), close(0, "a")}},
        DocumentCase{"ClosingNameIsNotCompared", "<a></b>", Trim, {open(0, "a"), close(0, "b")}},
        DocumentCase{
            "AfterTheRootNothingIsRead", "<a/>junk <<", Trim, {open(0, "a"), close(0, "a")}},
        DocumentCase{
            "BlanksInsideTags", "< a  k = 'v' ></ a >", Trim, {open(0, "a"), close(0, "a")}},
        DocumentCase{"BomThenRoot", "\xEF\xBB\xBF<r/>", Trim, {open(0, "r"), close(0, "r")}}),
    [](const testing::TestParamInfo<DocumentCase>& info) { return info.param.name; });

// A document and the exact message its EXmlSyntax carries. Messages are compared whole, so
// wording, spacing and any closing period all matter.
struct ErrorCase {
    const char* document;
    std::string message;
};

// The rows cover each place where reading can fail. These are EOF inside an element, tag, comment,
// CDATA or reference; text or a lone closing tag outside the root; a partial byte order mark,
// which counts as text; a missing name after '<', '<?' or '<!'; malformed attributes; and
// character references that overflow, lack digits, or name a character outside XML's allowed set.
// Where a mark is required, the message shows the byte found instead, or EOF.
TEST(StaxParser, SyntaxErrorsSayWhatIsWrong) {
    // "&#X41;" has an upper-case X, so it is read as decimal and fails on the X. "&lt" without ';'
    // reports '<', the next byte. In "<?php echo 1?>" the instruction's content is read as
    // attributes, so "echo" followed by '1' fails for the missing '='.
    const ErrorCase cases[] = {
        {"<a>", "XML parsing: unexpected EOF"},
        {"<a><b>x</b>", "XML parsing: unexpected EOF"},
        {"x<a/>", "XML parsing: text outside root tag"},
        {"\xEF\xBB", "XML parsing: text outside root tag"},
        {"<a><", "XML parsing: EOF after <"},
        {"<a></>", "XML parsing: identifier required"},
        {"<>", "XML parsing: identifier required"},
        {"< ", "XML parsing: identifier required"},
        {"<? ?><a/>", "XML parsing: identifier required"},
        {"<!><a/>", "XML parsing: identifier required"},
        {"<![CDAx><r/>", "XML parsing: identifier required"},
        {"<a><!-- x", "XML parsing: EOF found in the middle of comment"},
        {"<a><![CDATA[x]]", "XML parsing: EOF found in the middle of CDATA"},
        {"<a", "XML parsing: EOF in tag"},
        {"<a b='1'", "XML parsing: EOF in tag"},
        {"<a b='1", "XML parsing: EOF in tag"},
        {"<a !>", "XML parsing: Unknown character in tag"},
        {"<a></a/>", "XML parsing: tag was closed twice"},
        {"<a>x</a/>", "XML parsing: tag was closed twice"},
        {"<a></a b>", "XML parsing: found attributes in closing tag"},
        {"<a b=1/>", "XML parsing: Quote required, 1 found."},
        {"<a b=", "XML parsing: Quote required, EOF found."},
        {"<a b c='1'/>", "XML parsing: = required, c found"},
        {"<a>&#x110000000;</a>", "XML parsing: overflow in hex entity"},
        {"<a>&#x4G;</a>", "XML parsing: wrong character in hex entity"},
        {"<a>&#x41", "XML parsing: EOF in hex entity"},
        {"<a>&#4294967296;</a>", "XML parsing: overflow in decimal entity"},
        {"<a>&#X41;</a>", "XML parsing: wrong character in decimal entity"},
        {"<a>&#12a;</a>", "XML parsing: wrong character in decimal entity"},
        {"<a>&#", "XML parsing: EOF in decimal entity"},
        {"<a>&#12", "XML parsing: EOF in decimal entity"},
        {"<a>&#;</a>", "XML parsing: character reference without digits"},
        {"<a>&#x;</a>", "XML parsing: character reference without digits"},
        {"<a k='&#;'/>", "XML parsing: character reference without digits"},
        {"<a>&#0;</a>", "XML parsing: character reference to a character XML does not allow"},
        {"<a>&#1;</a>", "XML parsing: character reference to a character XML does not allow"},
        {"<a>&#x1F;</a>", "XML parsing: character reference to a character XML does not allow"},
        {"<a>&#xD800;</a>", "XML parsing: character reference to a character XML does not allow"},
        {"<a>&#xDFFF;</a>", "XML parsing: character reference to a character XML does not allow"},
        {"<a>&#xFFFE;</a>", "XML parsing: character reference to a character XML does not allow"},
        {"<a>&#65535;</a>", "XML parsing: character reference to a character XML does not allow"},
        {"<a>&#1114112;</a>", "XML parsing: character reference to a character XML does not allow"},
        {"<a k='x&#2;'/>", "XML parsing: character reference to a character XML does not allow"},
        {"</a>", "XML parsing: closing tag outside root tag"},
        {"<?xml version='1.0'?>\n</a>", "XML parsing: closing tag outside root tag"},
        // The declaration ends at the first '>', inside the entity's text.
        {"<!DOCTYPE a [<!ENTITY e '<b></b>'>]><a/>", "XML parsing: closing tag outside root tag"},
        {"<a>&lt</a>", "XML parsing: ; required, < found"},
        {"<a>& b</a>", "XML parsing: ; required,   found"},
        {"<a>&", "XML parsing: ; required, EOF found"},
        {"<a k='&x'/>", "XML parsing: ; required, ' found"},
        {"<?php echo 1?><a/>", "XML parsing: = required, 1 found"},
        {"<?xml version=1?><a/>", "XML parsing: Quote required, 1 found."},
        {"<?xml version='1.0'><a/>", "XML parsing: ? required, > found"},
        {"<?xml version='1.0'? ><a/>", "XML parsing: > required,   found"},
    };
    // The document goes into the failure message so that a failing row can be told apart from the
    // others.
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(syntaxErrorOf(c.document), c.message) << c.document;
    }
}

// As the expectations require, the decimal value wraps at 32 bits and overflow is reported only
// when a step makes it smaller. For &#4294967296; the last step turns 429496729 into 4294967296,
// which wraps to 0, lower, so it overflows. For 10000000000 the step from 1000000000 wraps to
// 1410065408, higher, so no overflow is seen. That value is far above 0x10FFFF and is refused as a
// character.
TEST(StaxParser, DecimalOverflowIsCaughtAtTheWrappingStep) {
    const std::string noCharacter =
        "XML parsing: character reference to a character XML does not allow";
    // 4294967295 still fits 32 bits: no overflow, but no character either.
    EXPECT_EQ(syntaxErrorOf("<a>x&#4294967295;</a>"), noCharacter);
    // The last step takes 4294967295 to 42949672950, which wraps to 4294967286, lower than before,
    // so it is an overflow.
    EXPECT_EQ(syntaxErrorOf("<a>&#42949672950;</a>"), "XML parsing: overflow in decimal entity");
    // A step that wraps without going down is no overflow; the value stays above U+10FFFF, so
    // it never turns into another character.
    EXPECT_EQ(syntaxErrorOf("<a>x&#10000000000;y</a>"), noCharacter);
    // The hex step from 0x1FFFFFFF gives 0x1FFFFFFF0, which wraps to 0xFFFFFFF0, higher, so there
    // is no overflow, only a character out of range. By contrast, &#x110000000; in the error table
    // goes from 0x11000000 to 0x10000000 and overflows.
    EXPECT_EQ(syntaxErrorOf("<a>x&#x1FFFFFFF0;y</a>"), noCharacter);
}

// Attributes ---------------------------------------------------------------------------------

TEST(StaxParser, AttributesBelongToTheOpeningTagOnly) {
    Parser parser(Parser::NO_NS, EntityLib::DFLT);
    PieceStream stream("<a k='1' q=\"x'y\" e=''><b/>t</a>", 64);
    parser.open(stream);
    ASSERT_TRUE(parser.getRawThing(Trim));
    // Single quotes, double quotes holding a single quote, and an empty value all read back
    // exactly as written.
    EXPECT_EQ(parser.paramSv("k"), "1");
    EXPECT_EQ(parser.paramSv("q"), "x'y");
    EXPECT_EQ(parser.paramSv("e"), "");
    ASSERT_TRUE(parser.getRawThing(Trim)); // b
    // At the next opening tag the previous tag's attributes are gone; b has none of its own, so k
    // is absent.
    EXPECT_EQ(parser.paramOrNull(0, "k"), nullptr);
    ASSERT_TRUE(parser.getRawThing(Trim)); // close b
    EXPECT_EQ(parser.current().kind, Parser::Close);
    ASSERT_TRUE(parser.getRawThing(Trim)); // t
    EXPECT_EQ(parser.current().kind, Parser::Text);
    // Closing tags and texts expose no attributes either, although a's k was read earlier.
    EXPECT_EQ(parser.paramOrNull(0, "k"), nullptr);
}

TEST(StaxParser, AttributeValuesDecodeReferencesAndKeepEverythingElse) {
    Parser parser(Parser::NO_NS, EntityLib::DFLT);
    // Inside a quoted value '<', '>' and a newline pass through as written, while references are
    // decoded. The repeated name b is accepted rather than refused.
    PieceStream stream("<a v='&amp;&#x20AC;&lt;' w='a<b\nc>' b='1' b='2'/>", 64);
    parser.open(stream);
    ASSERT_TRUE(parser.getRawThing(Trim));
    EXPECT_EQ(parser.paramSv("v"), "&\xE2\x82\xAC<");
    EXPECT_EQ(parser.paramSv("w"), "a<b\nc>");
    EXPECT_EQ(parser.paramSv("b"), "2"); // a repeated name replaces the earlier value
}

TEST(StaxParser, HeldBackTagKeepsItsAttributesBehindWhitespace) {
    Parser parser(Parser::NO_NS, EntityLib::DFLT);
    PieceStream stream("<r>\n  <a k='v'/></r>", 64);
    parser.open(stream);
    // With Keep, the blank after <r> is a text that ends only where "<a" begins. The tag is read
    // and held back while the text is delivered first, and it must still carry its attributes
    // afterwards.
    ASSERT_TRUE(parser.getRawThing(Keep));
    ASSERT_TRUE(parser.getRawThing(Keep));
    EXPECT_EQ(itemOf(parser), text(1, "\n  "));
    EXPECT_EQ(parser.paramOrNull(0, "k"), nullptr); // a text has no attributes
    ASSERT_TRUE(parser.getRawThing(Keep));
    EXPECT_EQ(itemOf(parser), open(1, "a"));
    EXPECT_EQ(parser.paramSv("k"), "v");
    ASSERT_TRUE(parser.getRawThing(Keep));
    EXPECT_EQ(itemOf(parser), close(1, "a"));
}

// Namespaces ---------------------------------------------------------------------------------

class StaxNamespaces : public testing::Test {
protected:
    // Both URIs are added before any parser is built, since a URI added later stays unknown to
    // parsers already built. The expected strings take x as tree 1 and y as tree 2, with tree 0
    // for names without a namespace.
    StaxNamespaces() {
        x = lib.add("urn:x");
        y = lib.add("urn:y");
    }

    // The opening tags of the document, with the attribute k of each tree.
    std::vector<std::string> tags(const std::string& document) {
        Parser parser(lib, EntityLib::DFLT);
        PieceStream stream(document, 64);
        parser.open(stream);
        std::vector<std::string> result;
        // Only opening tags are recorded, but every other thing is still read, so that each
        // element's bindings start and end in order.
        while (parser.getRawThing(Trim)) {
            const Parser::Thing& t = parser.current();
            if (t.kind != Parser::Open) {
                continue;
            }
            // Each line is the local name, the namespace id, then k for every tree that holds it.
            // For example, "a/1 k0=w k1=v" is a tag in tree 1 with an unprefixed k and a p:k.
            std::string line = t.text.str() + "/" + std::to_string(t.ns);
            // Every id from 0 to nextId()-1 is tried, so one attribute name can show up in several
            // trees at once.
            for (int ns = 0; ns < lib.nextId(); ++ns) {
                if (const String* v = parser.paramOrNull(ns, "k")) {
                    line += " k" + std::to_string(ns) + "=" + v->str();
                }
            }
            result.push_back(line);
        }
        return result;
    }

    NsLib lib;
    int x = 0;
    int y = 0;
};

// p binds the known urn:x, so p:a becomes a in tree 1 and p:k becomes k in tree 1, while the plain
// k stays in tree 0.
TEST_F(StaxNamespaces, PrefixedNamesAndAttributesResolveToKnownUris) {
    EXPECT_EQ(tags("<p:a xmlns:p='urn:x' p:k='v' k='w'/>"),
              (std::vector<std::string>{"a/1 k0=w k1=v"}));
    // An unknown URI leaves the name as written, prefix included, in tree 0, and no tree holds an
    // attribute named k.
    EXPECT_EQ(tags("<p:a xmlns:p='urn:other' p:k='v'/>"), (std::vector<std::string>{"p:a/0"}));
    // The attribute declared before the binding still resolves: bindings take effect first.
    EXPECT_EQ(tags("<p:a p:k='v' xmlns:p='urn:y'/>"), (std::vector<std::string>{"a/2 k2=v"}));
}

// The default namespace covers a and its children until c replaces it with urn:y for c alone. The
// unprefixed attribute k stays in tree 0.
TEST_F(StaxNamespaces, DefaultNamespaceAppliesToTagsNotToAttributes) {
    EXPECT_EQ(tags("<a xmlns='urn:x' k='1'><b/><c xmlns='urn:y'/><d/></a>"),
              (std::vector<std::string>{"a/1 k0=1", "b/1", "c/2", "d/1"}));
    // The default binding ends with a's own element, so the sibling b is back in tree 0.
    EXPECT_EQ(tags("<r><a xmlns='urn:x'/><b/></r>"),
              (std::vector<std::string>{"r/0", "a/1", "b/0"}));
}

TEST_F(StaxNamespaces, ClosingTagsResolveAndEndTheScope) {
    Parser parser(lib, EntityLib::DFLT);
    PieceStream stream("<r><q:a xmlns:q='urn:y'>t</q:a><q:b/></r>", 64);
    const auto items = readAll(parser, stream, Trim);
    // Closing tags resolve like opening ones, so </q:a> closes a in tree y. Once that element has
    // closed, q is unbound again and q:b keeps its prefix in tree 0.
    EXPECT_EQ(items, (Items{open(0, "r"), open(1, "a", y), text(2, "t"), close(1, "a", y),
                            open(1, "q:b"), close(1, "q:b"), close(0, "r")}));
}

// Binding p to an unknown URI hides the outer binding inside a only. p:b stays unresolved, while
// p:c, after a has closed, resolves to urn:x again.
TEST_F(StaxNamespaces, UnknownUriUnbindsAKnownPrefixForItsScope) {
    EXPECT_EQ(tags("<r xmlns:p='urn:x'><a xmlns:p='urn:zz'><p:b/></a><p:c/></r>"),
              (std::vector<std::string>{"r/0", "a/0", "b/0", "c/1"}));
}

TEST_F(StaxNamespaces, NestedUnbindingRestoresEachOuterBinding) {
    // The inner element rebinds a prefix that an outer element already bound to no namespace;
    // closing it must restore that state, not forget the prefix, and the outer binding must
    // come back when its own element closes.
    EXPECT_EQ(tags("<r xmlns:p='urn:x'><a xmlns:p='urn:zz'><b xmlns:p='urn:yy'/><p:c/></a>"
                   "<p:d/></r>"),
              (std::vector<std::string>{"r/0", "a/0", "b/0", "c/0", "d/1"}));
    // With two bindings of p on one tag, the later one, urn:y, wins. The p:b after the root is
    // never read, since reading stops at the root's end.
    EXPECT_EQ(tags("<r xmlns:p='urn:x' xmlns:p='urn:y'><p:a/></r><p:b/>"),
              (std::vector<std::string>{"r/0", "a/2"}));
}

TEST_F(StaxNamespaces, AttributesThatAreNoPrefixedNamesStayInTreeZero) {
    Parser parser(lib, EntityLib::DFLT);
    PieceStream stream(
        "<a xmlns:p='urn:x' xmlns:='e' xmlnsfoo='f' :k='1' k:='2' q:k='3' p:k:z='4'/>", 128);
    parser.open(stream);
    ASSERT_TRUE(parser.getRawThing(Trim));
    // Names that only look like declarations or prefixed names are kept whole in tree 0: an empty
    // prefix, an empty local part, or xmlns without a colon.
    EXPECT_EQ(parser.paramSv(0, "xmlns:"), "e");
    EXPECT_EQ(parser.paramSv(0, "xmlnsfoo"), "f");
    EXPECT_EQ(parser.paramSv(0, ":k"), "1");
    EXPECT_EQ(parser.paramSv(0, "k:"), "2");
    EXPECT_EQ(parser.paramSv(0, "q:k"), "3"); // unbound prefix
    // Only the first ':' splits the name, so p:k:z is the local name k:z in p's tree.
    EXPECT_EQ(parser.paramSv(x, "k:z"), "4");
    EXPECT_EQ(parser.paramOrNull(0, "xmlns:p"), nullptr); // declarations are no attributes
}

TEST_F(StaxNamespaces, WithoutKnownUrisEverythingStaysUnresolved) {
    // With NO_NS there is no URI to match, so xmlns:p binds nothing and every element and
    // attribute name keeps its prefix in tree 0.
    Parser parser(Parser::NO_NS, EntityLib::DFLT);
    PieceStream stream("<p:a xmlns:p='urn:x' p:k='v'/>", 64);
    parser.open(stream);
    ASSERT_TRUE(parser.getRawThing(Trim));
    EXPECT_EQ(itemOf(parser), open(0, "p:a"));
    EXPECT_EQ(parser.paramSv(0, "p:k"), "v");
}

TEST_F(StaxNamespaces, UriAddedAfterTheParserWasBuiltIsUnknownToIt) {
    Parser parser(lib, EntityLib::DFLT);
    // This URI is added after the parser was constructed, and the expectations show the parser
    // does not see it, so lib must be complete before a parser is built.
    const int late = lib.add("urn:late");
    PieceStream stream("<p:a xmlns:p='urn:late' p:k='v'/>", 64);
    parser.open(stream);
    ASSERT_TRUE(parser.getRawThing(Trim));
    EXPECT_EQ(itemOf(parser), open(0, "p:a"));
    EXPECT_EQ(parser.paramSv(0, "p:k"), "v");
    EXPECT_EQ(parser.paramOrNull(late, "k"), nullptr);
}

// Input --------------------------------------------------------------------------------------

TEST(StaxParser, ConstructsAcrossBlockBoundariesReadAsInOneBlock) {
    // Each construct must add the same text whether or not a block edge or a read edge cuts
    // through it.
    struct Construct {
        const char* markup;
        const char* text; // what it adds to the text
    };
    // With EntityLib::DFLT, &unknown; becomes '?'. The two-byte sequence checks that a multi-byte
    // character split between blocks passes through intact.
    const Construct constructs[] = {
        {"<![CDATA[c<d]]]]>", "c<d]]"},
        {"<!-- c -- d --->", ""},
        {"&amp;&#x20AC;&#8364;", "&\xE2\x82\xAC\xE2\x82\xAC"},
        {"&unknown;", "?"},
        {"\xC3\xA9", "\xC3\xA9"},
    };
    for (const Construct& c : constructs) {
        // "<r>" is 3 bytes, so the construct starts at bytes 4083 to 4103, and the 4096-byte block
        // edge falls before it, inside it, or just after it as pad grows.
        for (int pad = 4080; pad <= 4100; ++pad) {
            const std::string document =
                "<r>" + std::string(static_cast<std::size_t>(pad), 'x') + c.markup + "y</r>";
            const Items expected{
                open(0, "r"),
                text(1, std::string(static_cast<std::size_t>(pad), 'x') + c.text + "y"),
                close(0, "r")};
            // Pieces of 1 and 7 bytes also put read edges inside the construct, apart from where
            // the parser's own blocks end.
            for (unsigned long long piece : {4096ull, 1ull, 7ull}) {
                Parser parser(Parser::NO_NS, EntityLib::DFLT);
                PieceStream stream(document, piece);
                ASSERT_EQ(readAll(parser, stream, Trim), expected)
                    << c.markup << " at " << pad << " in pieces of " << piece;
            }
        }
    }
}

TEST(StaxParser, TagsAcrossBlockBoundaries) {
    // The tag starts at bytes 4073 to 4103, so, depending on pad, the block edge cuts its name,
    // its attribute, its namespace declaration, or the instruction after it.
    for (int pad = 4070; pad <= 4100; ++pad) {
        const std::string document = "<r>" + std::string(static_cast<std::size_t>(pad), ' ') +
                                     "<tag k='v' xmlns:p='urn:p'/><?pi a='b'?></r>";
        for (unsigned long long piece : {4096ull, 3ull}) {
            Parser parser(Parser::NO_NS, EntityLib::DFLT);
            PieceStream stream(document, piece);
            parser.open(stream);
            ASSERT_TRUE(parser.getRawThing(Trim));
            // The blank run is trimmed away, so the second thing is already the tag.
            ASSERT_TRUE(parser.getRawThing(Trim));
            ASSERT_EQ(itemOf(parser), open(1, "tag")) << pad;
            ASSERT_EQ(parser.paramSv("k"), "v") << pad;
            // Next come the close of the empty tag, the instruction at depth 1 and the root's
            // close, and after that nothing.
            ASSERT_TRUE(parser.getRawThing(Trim));
            ASSERT_TRUE(parser.getRawThing(Trim));
            ASSERT_EQ(itemOf(parser), meta(1, "pi")) << pad;
            ASSERT_TRUE(parser.getRawThing(Trim));
            ASSERT_FALSE(parser.getRawThing(Trim));
        }
    }
}

TEST(StaxParser, ReadsTheStreamInBlocksOf4096Bytes) {
    const std::string document = "<r>" + std::string(10000, 'x') + "</r>";
    Parser parser(Parser::NO_NS, EntityLib::DFLT);
    // A 1 MiB piece never limits a read, so each read takes what the parser asks for: two full
    // 4096-byte blocks, then the remaining 1815 bytes.
    PieceStream stream(document, 1u << 20);
    readAll(parser, stream, Trim);
    // 10007 bytes: three blocks, and the root's closing tag ends the reading.
    EXPECT_EQ(stream.reads(), 3);
}

TEST(StaxParser, ByteOrderMarkIsSkippedOnlyWhole) {
    // Pieces of 1 and 2 bytes split the three-byte mark across reads. It must still be skipped,
    // while a document shorter than a mark must not be mistaken for one.
    for (unsigned long long piece : {1ull, 2ull, 4096ull}) {
        // One parser is reopened for each stream, so each open must start from a clean state.
        Parser parser(Parser::NO_NS, EntityLib::DFLT);
        PieceStream withBom("\xEF\xBB\xBF<r/>", piece);
        EXPECT_EQ(readAll(parser, withBom, Trim), (Items{open(0, "r"), close(0, "r")}));
        PieceStream shortStream("<r/>", piece);
        EXPECT_EQ(readAll(parser, shortStream, Trim), (Items{open(0, "r"), close(0, "r")}));
        // Two bytes, fewer than a mark: they are parsed as markup, and the unfinished tag raises a
        // syntax error.
        PieceStream tiny("<a", piece);
        parser.open(tiny);
        EXPECT_THROW(parser.getRawThing(Trim), stax::EXmlSyntax);
    }
}

TEST(StaxParser, StreamErrorsReachTheCallerUnchanged) {
    Parser parser(Parser::NO_NS, EntityLib::DFLT);
    // FailingStream returns all of "<r>text" on its first read and throws on the next.
    FailingStream stream("<r>text");
    parser.open(stream);
    // The open tag needs no further read, but finishing the text does, and that read throws.
    ASSERT_TRUE(parser.getRawThing(Trim));
    // The EXml handler comes first, so an error turned into a parser exception is reported instead
    // of passing as a stream error.
    try {
        parser.getRawThing(Trim);
        FAIL() << "no exception";
    } catch (const stax::EXml&) {
        FAIL() << "a stream error became a parser error";
    } catch (const st::Exception& e) {
        EXPECT_STREQ(e.what(), "Read operation failed.");
    }
}

TEST(StaxParser, NothingToReadBeforeOpen) {
    Parser parser(Parser::NO_NS, EntityLib::DFLT);
    // No stream has been opened, so the first read reports nothing instead of failing.
    EXPECT_FALSE(parser.getRawThing(Trim));
}

// The broken document leaves p bound and two elements open when the error is thrown.
TEST(StaxParser, OpenStartsAfreshAfterAnError) {
    NsLib lib;
    const int x = lib.add("urn:x");
    Parser parser(lib, EntityLib::DFLT);
    PieceStream broken("<p:a xmlns:p='urn:x'><b>&#xZ;", 64);
    parser.open(broken);
    ASSERT_TRUE(parser.getRawThing(Trim));
    ASSERT_TRUE(parser.getRawThing(Trim));
    EXPECT_THROW(parser.getRawThing(Trim), stax::EXmlSyntax);

    PieceStream good("<p:a/>", 64);
    // p is unbound again here, and the depths start from 0, so neither bindings nor open elements
    // carried over from the broken stream.
    EXPECT_EQ(readAll(parser, good, Trim), (Items{open(0, "p:a"), close(0, "p:a")}));
    PieceStream bound("<p:a xmlns:p='urn:x'/>", 64);
    // The known URIs outlive the restart: the same binding now resolves to x.
    EXPECT_EQ(readAll(parser, bound, Trim), (Items{open(0, "a", x), close(0, "a", x)}));
}

TEST(StaxParser, AfterTheRootEveryReadIsFalse) {
    Parser parser(Parser::NO_NS, EntityLib::DFLT);
    PieceStream stream("<r/><s/>", 64);
    // <r/> is the whole root, so <s/> is never delivered.
    readAll(parser, stream, Trim);
    // Further reads stay false instead of going on to the second root.
    EXPECT_FALSE(parser.getRawThing(Trim));
    // Depth drops below zero once the root has closed.
    EXPECT_LT(parser.depth(), 0);
}

// Unget --------------------------------------------------------------------------------------

TEST(StaxParser, UngetDeliversAnEmptyElementAgainWithItsAttributes) {
    Parser parser(Parser::NO_NS, EntityLib::DFLT);
    PieceStream stream("<r><a k='v'/>t</r>", 64);
    parser.open(stream);
    ASSERT_TRUE(parser.getRawThing(Trim));
    ASSERT_TRUE(parser.getRawThing(Trim));
    ASSERT_EQ(itemOf(parser), open(1, "a"));
    // Ungetting the empty element's opening delivers it once more with its attributes, and its
    // close still follows.
    parser.unget();
    ASSERT_TRUE(parser.getRawThing(Trim));
    EXPECT_EQ(itemOf(parser), open(1, "a"));
    EXPECT_EQ(parser.paramSv("k"), "v");
    ASSERT_TRUE(parser.getRawThing(Trim));
    EXPECT_EQ(itemOf(parser), close(1, "a"));
    ASSERT_TRUE(parser.getRawThing(Trim));
    EXPECT_EQ(itemOf(parser), text(1, "t"));
}

TEST(StaxParser, UngetRefusesWhatCannotBePutBack) {
    Parser parser(Parser::NO_NS, EntityLib::DFLT);
    parser.unget(); // nothing read yet: nothing happens
    PieceStream stream("<r><a>x</a> <?p?></r>", 64);
    parser.open(stream);
    ASSERT_TRUE(parser.getRawThing(Keep));
    ASSERT_TRUE(parser.getRawThing(Keep)); // <a>, whose element is open now
    // After a non-empty opening, the element is open and the depth has changed, so putting it back
    // is refused with EXmlLogic.
    try {
        parser.unget();
        FAIL() << "no exception";
    } catch (const EXmlLogic& e) {
        EXPECT_STREQ(e.what(), "XML parsing: cannot unget, depth mismatch");
    }
    ASSERT_TRUE(parser.getRawThing(Keep)); // x
    ASSERT_TRUE(parser.getRawThing(Keep)); // </a>
    ASSERT_TRUE(parser.getRawThing(Keep)); // the blank, <?p?> waiting behind it
    ASSERT_EQ(itemOf(parser), text(1, " "));
    // The instruction read behind the blank already occupies the held-back place, so the blank
    // cannot be put back.
    try {
        parser.unget();
        FAIL() << "no exception";
    } catch (const EXmlLogic& e) {
        EXPECT_STREQ(e.what(), "XML parsing: cannot unget, something is already cached");
    }
}

} // namespace

// Building blocks that the reading core offers its derived parsers ---------------------------

class Probe : public Parser {
public:
    // Opens the stream at once, so a test can read from it right after construction.
    Probe(st::Stream& stream) : Parser(Parser::NO_NS, EntityLib::DFLT) { open(stream); }

    using Parser::prefixToNs;
    using Parser::skipXmlParams;
    using Parser::skipXmlText;
    using Parser::toString;
    using Parser::trimRight;
    using Parser::tryReadBytes;

    // Returns -1 at EOF, as the tests below check.
    int next() { return getByte(); }
};

TEST(StaxParserBlocks, TryReadBytesPutsBackWhatDidNotMatchInOrder) {
    // One-byte pieces make every byte its own read, so bytes put back must survive across reads.
    PieceStream stream("[CDAX", 1);
    Probe probe(stream);
    // The match fails at 'X' after "[CDA" was taken. All of it is put back in order, so "[CD"
    // matches next and 'A' then 'X' follow.
    EXPECT_FALSE(probe.tryReadBytes("[CDATA["));
    EXPECT_TRUE(probe.tryReadBytes("[CD"));
    EXPECT_EQ(probe.next(), 'A');
    EXPECT_EQ(probe.next(), 'X');
    // An empty pattern matches without consuming anything; at EOF a non-empty one fails.
    EXPECT_TRUE(probe.tryReadBytes(""));
    EXPECT_FALSE(probe.tryReadBytes("x"));
    EXPECT_EQ(probe.next(), -1);
}

TEST(StaxParserBlocks, SkippingAttributesAndTextsStepsOverReferences) {
    PieceStream stream(" a='1' b = \"x&gt;y\" />z&amp;w<", 3);
    Probe probe(stream);
    // Skips the blanks and both attributes, including the reference inside the quoted value, and
    // stops before the '/'.
    probe.skipXmlParams();
    EXPECT_EQ(probe.next(), '/');
    EXPECT_EQ(probe.next(), '>');
    // Consumes and returns the first '<', stepping over &amp; on the way; a second call finds only
    // EOF and returns -1.
    EXPECT_EQ(probe.skipXmlText('<'), '<');
    EXPECT_EQ(probe.skipXmlText('<'), -1);

    PieceStream unquoted(" a=1", 4);
    Probe other(unquoted);
    // An unquoted value is a syntax error even while skipping.
    EXPECT_THROW(other.skipXmlParams(), stax::EXmlSyntax);
}

TEST(StaxParserBlocks, SmallHelpers) {
    std::string s = "ab \t\r\n";
    // Removes trailing spaces, tabs, CR and LF in place.
    Probe::trimRight(s);
    EXPECT_EQ(s, "ab");
    // -1 is shown as EOF, the form used in messages such as "Quote required, EOF found.".
    EXPECT_EQ(Probe::toString(-1), "EOF");
    EXPECT_EQ(Probe::toString('q'), "q");

    PieceStream stream("", 1);
    Probe probe(stream);
    String local("keep");
    // Without a ':' and without the default namespace, nothing is looked up.
    EXPECT_EQ(probe.prefixToNs(String("a"), local, false), 0);
    // With no binding for p the result is tree 0, and local is not overwritten, as the next check
    // shows.
    EXPECT_EQ(probe.prefixToNs(String("p:a"), local, true), 0); // unbound
    EXPECT_EQ(local.str(), "keep");
}
