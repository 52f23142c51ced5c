// Random documents, their values full of what XML cannot carry, go through the writer; a
// conforming parser (expat) must accept every one, and the project's parser must read the same
// elements, attributes and texts from it.

#include "system/memory_streams.h"
#include "xml/StaxMain.h"
#include "xml/StaxWriter.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <expat.h>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// What a parser reports: "<name", " attribute=value" in name order, ">" and "</name>" for
// elements, "T:" and the text for the character data between two of those.
using Events = std::vector<std::string>;

// Generates 400 seeded random documents with stax::Writer, requires expat to parse each without
// error, and requires stax::Parser to read each without throwing; for end-of-line mode 0, both
// parsers' event lists must also match. EventLog turns either parser's callbacks into one
// comparable list of strings. It joins consecutive text callbacks and emits them as a single "T:"
// event only when an open, a close or finish() comes, so character data split into several expat
// calls still equals one stax text. RandomDocument draws every choice from an mt19937 seeded per
// run, so a failing seed reproduces its document exactly.
class EventLog {
public:
    // Appends rather than records, because expat may deliver one run of character data in several
    // calls.
    void text(std::string_view part) { text_ += part; }
    void open(std::string_view name, std::vector<std::pair<std::string, std::string>> attributes) {
        flushText();
        // Pairs sort by key and then value, so attribute order as reported by either parser does
        // not affect the comparison.
        std::sort(attributes.begin(), attributes.end());
        std::string event = "<" + std::string(name);
        for (const auto& [key, value] : attributes) {
            event += " " + key + "=" + value;
        }
        events_.push_back(event + ">");
    }
    void close(std::string_view name) {
        flushText();
        events_.push_back("</" + std::string(name) + ">");
    }
    // Moves the list out, so call it once, after the last event.
    Events finish() {
        flushText();
        return std::move(events_);
    }

private:
    // An empty run adds no event, so neither parser needs to report empty text for the lists to
    // match.
    void flushText() {
        if (!text_.empty()) {
            events_.push_back("T:" + text_);
            text_.clear();
        }
    }

    Events events_;
    std::string text_;
};

struct ExpatResult {
    Events events;
    std::string error; // empty when the document is well-formed
};

ExpatResult readWithExpat(const std::string& document) {
    // The unique_ptr frees the parser with XML_ParserFree on every return path.
    const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
        XML_ParserCreate("UTF-8"), &XML_ParserFree);
    EventLog log;
    XML_SetUserData(parser.get(), &log);
    XML_SetElementHandler(
        parser.get(),
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            std::vector<std::pair<std::string, std::string>> pairs;
            // Expat passes attributes as alternating name and value pointers ending in a null
            // pointer, hence the step of two.
            for (; *attributes; attributes += 2) {
                pairs.emplace_back(attributes[0], attributes[1]);
            }
            static_cast<EventLog*>(data)->open(name, std::move(pairs));
        },
        [](void* data, const XML_Char* name) { static_cast<EventLog*>(data)->close(name); });
    // The data is not null-terminated, so its length bounds the view.
    XML_SetCharacterDataHandler(parser.get(), [](void* data, const XML_Char* s, int length) {
        static_cast<EventLog*>(data)->text(std::string_view(s, static_cast<std::size_t>(length)));
    });
    ExpatResult result;
    // The final flag of 1 parses the whole document in one call and makes expat report an
    // unfinished document as an error.
    if (XML_Parse(parser.get(), document.data(), static_cast<int>(document.size()), 1) ==
        XML_STATUS_ERROR) {
        // Formats the failure as "message at line:column" for the assertion output.
        result.error = std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at " +
                       std::to_string(XML_GetCurrentLineNumber(parser.get())) + ":" +
                       std::to_string(XML_GetCurrentColumnNumber(parser.get()));
    }
    // Events are collected even after an error, but the test checks the error first.
    result.events = log.finish();
    return result;
}

// A parser that also lists the attributes of the current opening tag.
class ListingParser : public stax::Parser {
public:
    ListingParser() : Parser(Parser::NO_NS, stax::EntityLib::DFLT) {}

    std::vector<std::pair<std::string, std::string>> attributes() const {
        std::vector<std::pair<std::string, std::string>> pairs;
        // Walks the base parser's attributes_ list from first(0) through next(); the order is
        // irrelevant because EventLog sorts it.
        for (const auto* item = attributes_.first(0); item; item = item->next()) {
            pairs.emplace_back(item->name.str(), item->value.str());
        }
        return pairs;
    }
};

Events readWithStax(const std::string& document) {
    // The stream is declared before the parser, so it outlives the parser that reads it.
    st::String stream(document);
    ListingParser parser;
    parser.open(stream);
    EventLog log;
    // Whitespace::Keep reports whitespace-only text as expat does; thing kinds other than open,
    // close and text are ignored.
    while (parser.getRawThing(stax::Whitespace::Keep)) {
        const stax::Parser::Thing& t = parser.current();
        if (t.kind == stax::Parser::Open) {
            log.open(t.text.str(), parser.attributes());
        } else if (t.kind == stax::Parser::Close) {
            log.close(t.text.str());
        } else if (t.kind == stax::Parser::Text) {
            log.text(t.text.str());
        }
    }
    return log.finish();
}

// Writes random documents whose values mix plain text, markup characters, line breaks,
// controls, broken UTF-8 and UTF-16, and characters XML does not allow.
class RandomDocument {
public:
    explicit RandomDocument(unsigned seed) : random_(seed) {}

    std::string write(stax::EolMode mode) {
        st::String sink;
        {
            stax::Writer w(sink);
            if (chance(4)) {
                w.bom();
            }
            if (chance(2)) {
                w.docType();
            }
            w.eolMode(mode);
            // Indentation line breaks in mode 0 are literal CR LF, which expat normalises.
            if (mode != 0 && chance(2)) {
                w.decoOn(2);
            }
            // A single root element, its subtree drawn recursively.
            element(w, 0);
            w.close();
        }
        return sink.data();
    }

private:
    bool chance(int oneIn) { return pick(oneIn) == 0; }
    // Uniform over 0..n-1, so chance(4) is true one time in four; n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    void element(stax::Writer& w, int depth) {
        static const char* const names[] = {"a", "b", "item", "x-y", "n.1", "p:q"};
        static const char* const keys[] = {"k", "v", "w", "z"};
        const char* name = names[pick(6)];
        w.openTag(name);
        // Keys are taken consecutively modulo 4 and count is at most 3, so no key repeats in one
        // tag; for example, first 3 and count 3 give z, k, v.
        const int first = pick(4);
        const int count = pick(4);
        for (int i = 0; i < count; ++i) {
            value(w, keys[(first + i) % 4]);
        }
        // Children stop at depth 3, so nesting is at most four elements deep, each with up to four
        // children.
        const int children = depth < 3 ? pick(5) : 0;
        for (int i = 0; i < children; ++i) {
            if (chance(2)) {
                // A null key makes value() write text between the children.
                value(w, nullptr);
            } else {
                element(w, depth + 1);
            }
        }
        w.closeTag(name);
    }

    // An attribute `key`, or a text when `key` is null, in one of the value forms.
    void value(stax::Writer& w, const char* key) {
        // The forms are raw bytes, wide characters, UTF-16 units (as a pointer range or a
        // QString), and wide characters below 0x100 through the Wascii calls.
        switch (pick(4)) {
        case 0: {
            const std::string bytes = randomBytes();
            key ? w.param(key, bytes) : w.text(bytes);
            break;
        }
        case 1: {
            // A 4-byte wchar_t keeps code points up to 0x110000, one above the Unicode range; a
            // 2-byte one keeps only units below 0x10000.
            const std::wstring wide =
                randomUnits<wchar_t>(sizeof(wchar_t) == 4 ? 0x110010 : 0x10000);
            key ? w.param(key, std::wstring_view(wide)) : w.text(std::wstring_view(wide));
            break;
        }
        case 2: {
            const std::u16string units = randomUnits<char16_t>(0x10000);
            // char16_t and unsigned short have the same size, so the units are viewed in place for
            // the pointer-range overload.
            const auto* first = reinterpret_cast<const unsigned short*>(units.data());
            const auto* last = first + units.size();
            if (chance(2)) {
                key ? w.param(key, first, last) : w.text(first, last);
            } else {
                const QString q = QString::fromUtf16(units.data(), static_cast<int>(units.size()));
                key ? w.param(key, q) : w.text(q);
            }
            break;
        }
        default: {
            // The limit of 0x100 keeps every unit within one byte and excludes the surrogate pair
            // added by randomUnits.
            const std::wstring wide = randomUnits<wchar_t>(0x100);
            key ? w.paramWascii(key, std::wstring_view(wide)) : w.textWascii(wide);
            break;
        }
        }
    }

    std::string randomBytes() {
        static const char* const pieces[] = {
            "x",
            " ",
            "&",
            "<",
            ">",
            "\"",
            "'",
            "]]>",
            "\t",
            "\r",
            "\n",
            "\r\n",
            "\x7F",
            "\xC3\xA9",
            "\xE2\x82\xAC",
            "\xF0\x9F\x98\x80",
            "\xEF\xBF\xBD",
            "\xEF\xBF\xBE",
            "\xEF\xBF\xBF",
            "\xED\xA0\x80",
            "\xF4\x90\x80\x80",
            "\xC0\x80",
            "\xE2\x82",
            "\x80",
            "\xFF",
        };
        std::string bytes;
        // Zero to seven pieces; each is a raw byte one time in four and a listed sequence
        // otherwise.
        for (int n = pick(8); n > 0; --n) {
            if (chance(4)) {
                bytes += static_cast<char>(pick(256)); // any byte, a zero byte included
            } else {
                bytes += pieces[pick(static_cast<int>(std::size(pieces)))];
            }
        }
        return bytes;
    }

    // Units below `limit`, surrogates and the edges of the allowed characters favoured.
    template <typename Unit>
    std::basic_string<Unit> randomUnits(std::uint32_t limit) {
        static const std::uint32_t favoured[] = {
            0x00,   0x01,   0x09,   0x0A,   0x0D,   0x1F,   0x26,    0x3C,     0x22,    0xD800,
            0xDBFF, 0xDC00, 0xDFFF, 0xFFFD, 0xFFFE, 0xFFFF, 0x10000, 0x10FFFF, 0x110000};
        std::basic_string<Unit> units;
        for (int n = pick(8); n > 0; --n) {
            // Half the units come from the favoured list and half are ASCII below 0x80.
            std::uint32_t unit = chance(2) ? favoured[pick(static_cast<int>(std::size(favoured)))]
                                           : static_cast<std::uint32_t>(pick(0x80));
            // Values at or above the limit are dropped, not truncated, so no unit wraps around
            // when narrowed.
            if (unit < limit) {
                units += static_cast<Unit>(unit);
            }
        }
        // The pair is added only for 16-bit or wider units, never for the Wascii form.
        if (chance(4) && limit >= 0x10000) {
            units += static_cast<Unit>(0xD83D); // a pair: U+1F600 in UTF-16
            units += static_cast<Unit>(0xDE00);
        }
        return units;
    }

    // Seeded once per generator, so the same seed yields the same sequence and the same document.
    std::mt19937 random_;
};

TEST(StaxWriterWellFormed, RandomDocumentsPassAConformingParserAndReadTheSame) {
    for (unsigned seed = 1; seed <= 400; ++seed) {
        RandomDocument generator(seed);
        // Mode 0 writes line breaks as references, which both parsers keep as they are; the
        // other modes write them literally, which expat normalises.
        const stax::EolMode mode = seed % 2 == 0 ? 0 : static_cast<stax::EolMode>(seed % 7);
        const std::string document = generator.write(mode);
        // Every failure message carries the seed and the full document.
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + testing::PrintToString(document));
        const ExpatResult expat = readWithExpat(document);
        // ASSERT stops at the first failing seed, so later seeds do not pile up messages.
        ASSERT_EQ(expat.error, "");
        Events stax;
        ASSERT_NO_THROW(stax = readWithStax(document));
        if (mode == 0) {
            EXPECT_EQ(stax, expat.events);
        }
    }
}

} // namespace
