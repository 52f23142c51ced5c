// libFuzzer target for the pull parser. The input is the document; its last byte also chooses
// the whitespace mode and how many bytes the stream hands over per read. Each input is read three
// ways: every raw thing with every attribute touched, by navigation, and by a QbParser that
// drains the document when it is destroyed. Syntax errors are expected; any other exception, a
// crash, a hang or a sanitizer report is a finding.

#include "xml/StaxMain.h"
#include "xml/tests/parser_test_support.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using stax::Parser;
using stax::String;
using stax::Whitespace;
using stax::test::PieceStream;

// Known URIs, so that prefixes resolve and several attribute trees fill.
struct Namespaces {
    stax::NsLib lib;
    Namespaces() {
        lib.add("urn:a");
        lib.add("urn:b");
    }
};

const stax::NsLib& namespaces() {
    static const Namespaces known;
    return known.lib;
}

// Reads every byte of a view, so that a view into freed or foreign memory is reported.
unsigned touch(String s) {
    unsigned sum = 0;
    for (const char* p = s.begin; p != s.end; ++p) {
        sum += static_cast<unsigned char>(*p);
    }
    return sum;
}

// A parser that can walk the attribute trees of the current tag.
class WalkingParser : public Parser {
public:
    WalkingParser() : Parser(namespaces(), stax::EntityLib::DFLT) {}

    unsigned touchAttributes() const {
        unsigned sum = 0;
        for (int ns = 0; ns < attributes_.treeCount(); ++ns) {
            for (const auto* item = attributes_.first(ns); item; item = item->next()) {
                sum += touch(item->name) + touch(item->value);
            }
        }
        return sum;
    }
};

// Typed getters on the attribute names the seeds use most.
unsigned readGetters(const Parser& p) {
    unsigned sum = 0;
    for (const char* name : {"a", "id", "x", "att", "version"}) {
        for (int ns = 0; ns < 3; ++ns) {
            sum += static_cast<unsigned>(p.paramIntDefIn(ns, String(name), 0));
            sum += static_cast<unsigned>(p.paramLLDef(ns, name, 0));
            sum += static_cast<unsigned>(p.paramDoubleDef(ns, name, 0) != 0);
            sum += p.paramBoolDef(ns, name, false) ? 1 : 0;
            std::wstring wide;
            if (p.queryParam(ns, name, wide)) {
                sum += static_cast<unsigned>(wide.size());
            }
        }
    }
    return sum;
}

unsigned walkRaw(const std::string& document, unsigned long long piece, Whitespace ws) {
    PieceStream stream(document, piece);
    WalkingParser parser;
    parser.open(stream);
    unsigned sum = 0;
    try {
        while (parser.getRawThing(ws)) {
            const Parser::Thing& t = parser.current();
            sum += touch(t.text) + static_cast<unsigned>(t.depth + t.ns);
            if (t.kind == Parser::Open || t.kind == Parser::Meta) {
                sum += parser.touchAttributes() + readGetters(parser);
            }
        }
    } catch (const stax::EXmlSyntax&) {
    }
    return sum;
}

// Enters every element down to a bounded depth, reading texts and attributes on the way.
unsigned walkLevel(Parser& p, int levels) {
    unsigned sum = 0;
    while (p.getTag()) {
        sum += touch(p.current().text) + readGetters(p);
        if (levels == 0) {
            continue;
        }
        p.enterTag();
        if (p.getTextOrTag() == 1) {
            sum += touch(p.current().text);
        } else {
            sum += walkLevel(p, levels - 1);
        }
        p.leaveTag();
    }
    return sum;
}

unsigned navigate(const std::string& document, unsigned long long piece) {
    unsigned sum = 0;
    // Navigation reports a missing root and misuse as logic errors, which input can cause.
    try {
        PieceStream stream(document, piece);
        Parser parser(namespaces(), stax::EntityLib::DFLT);
        parser.open(stream);
        parser.enterRoot();
        sum += walkLevel(parser, 8);
    } catch (const std::logic_error&) {
    }
    try {
        PieceStream stream(document, piece);
        Parser parser(namespaces(), stax::EntityLib::DFLT);
        parser.open(stream);
        parser.enterRoot();
        sum += static_cast<unsigned>(parser.concatTextWithinTag(0, String("a")).size());
    } catch (const std::logic_error&) {
    }
    try {
        PieceStream stream(document, piece);
        Parser parser(namespaces(), stax::EntityLib::DFLT);
        parser.open(stream);
        if (parser.traverseToTag("a")) {
            sum += touch(parser.textWithin());
        }
    } catch (const std::logic_error&) {
    }
    return sum;
}

unsigned drainQb(const std::string& document, unsigned long long piece) {
    unsigned sum = 0;
    PieceStream stream(document, piece);
    try {
        stax::QbParser parser(namespaces(), stax::EntityLib::DFLT);
        parser.open(stream);
        parser.enterRoot();
        if (parser.getTag()) {
            parser.enterTag();
            sum += parser.getText() ? touch(parser.current().text) : 0;
            parser.leaveTag();
        }
    } catch (const std::logic_error&) {
    }
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The last byte also stays part of the document, so that seeds read as they are.
    const std::uint8_t choice = data[size - 1];
    static const unsigned long long pieces[] = {4096, 1, 3, 17};
    const unsigned long long piece = pieces[choice & 3];
    const auto ws = static_cast<Whitespace>(choice >> 2 & 3);
    const std::string document(reinterpret_cast<const char*>(data), size);
    volatile unsigned sink =
        walkRaw(document, piece, ws) + navigate(document, piece) + drainQb(document, piece);
    (void)sink;
    return 0;
}
