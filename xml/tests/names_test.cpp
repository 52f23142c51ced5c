/*
 * Checks the name-related parts of the stax parser. NsLib registries hand out integer ids for
 * namespace URIs, EntityLib tables map entity names to replacement text, and byte classes decide
 * where tag and attribute names end. Each test builds its own registry or parser and reads small
 * documents through the shared test helpers. The only shared objects are the static defaults
 * Parser::NO_NS and EntityLib::DFLT.
 */
#include "xml/StaxMain.h"
#include "xml/tests/parser_test_support.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using stax::EntityLib;
using stax::NsLib;
using stax::Parser;
using stax::String;
using namespace stax::test;

// Ids start at 1 and find answers 0 for a miss. Adding a URI again gives it a fresh id: urn:a gets
// 1, urn:b gets 2, then urn:a again gets 3, which find now returns, leaving nextId at 4.
TEST(StaxNsLib, IdsCountFromOneAndAreNeverReused) {
    NsLib lib;
    EXPECT_EQ(lib.nextId(), 1);
    EXPECT_EQ(lib.find(String("urn:a")), 0);
    EXPECT_EQ(lib.add("urn:a"), 1);
    EXPECT_EQ(lib.add("urn:b"), 2);
    EXPECT_EQ(lib.find(String("urn:a")), 1);
    EXPECT_EQ(lib.find(String("urn:b")), 2);
    EXPECT_EQ(lib.add("urn:a"), 3);
    EXPECT_EQ(lib.find(String("urn:a")), 3);
    EXPECT_EQ(lib.nextId(), 4);
}

TEST(StaxNsLib, UrisAreCopiedAndComparedExactly) {
    NsLib lib;
    std::string uri = "http://example.com/ns";
    lib.add(uri.c_str());
    uri[0] = 'X'; // the library holds its own copy
    EXPECT_EQ(lib.find(String("http://example.com/ns")), 1);
    // Lookup compares bytes exactly, so a change of case or a trailing slash both miss.
    EXPECT_EQ(lib.find(String("HTTP://example.com/ns")), 0);
    EXPECT_EQ(lib.find(String("http://example.com/ns/")), 0);
    // The shared empty registry has handed out no ids, so even the empty URI is not found.
    EXPECT_EQ(Parser::NO_NS.nextId(), 1);
    EXPECT_EQ(Parser::NO_NS.find(String("")), 0);
}

// Only the five predefined entities are known. Any other name, a differently cased one or the
// empty name yields "?".
TEST(StaxEntityLib, DefaultsAreTheFivePredefinedEntities) {
    const EntityLib& lib = EntityLib::DFLT;
    EXPECT_EQ(lib.get(String("quot")).str(), "\"");
    EXPECT_EQ(lib.get(String("amp")).str(), "&");
    EXPECT_EQ(lib.get(String("apos")).str(), "'");
    EXPECT_EQ(lib.get(String("lt")).str(), "<");
    EXPECT_EQ(lib.get(String("gt")).str(), ">");
    EXPECT_EQ(lib.get(String("nbsp")).str(), "?");
    EXPECT_EQ(lib.get(String("AMP")).str(), "?");
    EXPECT_EQ(lib.get(String("")).str(), "?");
}

TEST(StaxEntityLib, SetAddsReplacesAndRemoves) {
    EntityLib lib;
    // An empty replacement removes the entity, as a null one does below, so its lookup falls back
    // to "?".
    lib.set("lt", "");
    EXPECT_EQ(lib.get(String("lt")).str(), "?");
    lib.set("gt", nullptr);
    EXPECT_EQ(lib.get(String("gt")).str(), "?");
    lib.set("copy", "\xC2\xA9");
    EXPECT_EQ(lib.get(String("copy")).str(), "\xC2\xA9");
    // Setting an existing name again replaces its text.
    lib.set("copy", "(c)");
    EXPECT_EQ(lib.get(String("copy")).str(), "(c)");
    lib.set("missing", ""); // removing what is not there changes nothing
    EXPECT_EQ(lib.get(String("amp")).str(), "&");
}

TEST(StaxEntityLib, ParserUsesItsOwnLibrary) {
    EntityLib lib;
    lib.set("co", "Norvik");
    lib.set("amp", "and");
    // The parser takes entities from the library passed in: amp is redefined here, lt keeps the
    // fresh library's default, and the unknown entity becomes "?".
    Parser parser(Parser::NO_NS, lib);
    PieceStream stream("<r>&co; &amp; &lt;&unknown;</r>", 64);
    const auto items = readAll(parser, stream, stax::Whitespace::Trim);
    // The opening tag, one merged text and the closing tag: entity references do not split the
    // text.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].text, "Norvik and <?");
}

// The byte classes decide where names end; the tag name shows it.
TEST(StaxNames, IdentifierByteClasses) {
    // Each case is a document whose root tag name is read back or, with a null name, one that must
    // fail.
    struct Case {
        const char* document;
        const char* name; // null: "identifier required"
    };
    // Letters, underscore and colon may start a name, and high bytes such as 0x80 and 0xFF are
    // accepted as well. Hyphens, dots and digits may follow but cannot start one, and neither can
    // a quote.
    const Case cases[] = {
        {"<x/>", "x"},
        {"<_/>", "_"},
        {"<:/>", ":"},
        {"<\xC3\xA9t\xC3\xA9/>", "\xC3\xA9t\xC3\xA9"},
        {"<a-b.c_d:e9/>", "a-b.c_d:e9"},
        {"<A\x80\xFF/>", "A\x80\xFF"},
        {"<-a/>", nullptr},
        {"<.a/>", nullptr},
        {"<7a/>", nullptr},
        {"<9a/>", nullptr},
        {"<\"a/>", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        if (c.name) {
            const auto items = readAll(c.document);
            // A self-closing root gives two items, its opening and closing halves.
            ASSERT_EQ(items.size(), 2u);
            EXPECT_EQ(items[0].text, c.name);
        } else {
            EXPECT_EQ(syntaxErrorOf(c.document), "XML parsing: identifier required");
        }
    }
    // Every byte that is no name byte ends a name: here the attribute name.
    for (const char* stop : {"=", " =", "\t=", "\n="}) {
        // This builds documents such as "<r k\t='v'/>", so the attribute name must end at "=" or
        // at whitespace before it.
        const std::string document = std::string("<r k") + stop + "'v'/>";
        Parser parser(Parser::NO_NS, EntityLib::DFLT);
        PieceStream stream(document, 64);
        parser.open(stream);
        // The first raw thing is the root's opening tag, whose attributes paramSv reads.
        ASSERT_TRUE(parser.getRawThing(stax::Whitespace::Trim));
        EXPECT_EQ(parser.paramSv("k"), "v") << document;
    }
}

} // namespace
