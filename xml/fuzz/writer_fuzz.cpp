// libFuzzer target for the writer: the input is a program of writer calls, with tag and
// attribute names from a fixed set and values of any bytes or units in every form. Whatever the
// program, the writer must refuse an attribute name that its start tag has already, the document
// must be UTF-8 made of characters XML allows only, and expat and our parser must both read it
// back without error, with one opening tag per element written.

#include "common/str_encoding_units.h"
#include "system/memory_streams.h"
#include "xml/StaxMain.h"
#include "xml/StaxWriter.h"
#include "xml/XmlChars.h"

#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expat.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The names include '-', '.' and ':' so that name characters beyond letters get written; name()
// picks by index 0..4, so the range must follow the number of entries.
const char* const tagNames[] = {"r", "a", "b-c", "d.e", "f:g"};
// key() picks by index 0..3; with four keys, two attribute writes on one start tag often share a
// key, which drives the repeated-attribute check.
const char* const keys[] = {"k", "v", "w", "x:y"};

// Aborting makes libFuzzer record the input as a crash, and the document printed beside it shows
// what the writer produced.
[[noreturn]] void fail(const char* what, const std::string& document) {
    std::fprintf(stderr, "%s\n--- document (%zu bytes) ---\n%s\n---\n", what, document.size(),
                 document.c_str());
    std::abort();
}

// Consumes the fuzz input as writer calls while keeping its own model of what it wrote: open_ is
// the stack of element names still open, keys_ the attribute names of the current start tag,
// startTagOpen_ whether attributes may still be added, and elements_ counts every element started,
// which the checks later compare with what both parsers read.
class Program {
public:
    Program(FuzzedDataProvider& in, const st::String& sink) : in_(in), sink_(sink) {}

    // Runs the program; returns how many elements it wrote.
    int run(stax::Writer& w) {
        if (in_.ConsumeBool()) {
            w.docType();
        }
        w.eolMode(in_.ConsumeIntegralInRange(-1, 6));
        if (in_.ConsumeBool()) {
            w.decoOn(in_.ConsumeIntegralInRange(0, 40));
        }
        // The root is always opened first, and the loop ends once the root is closed, so the
        // program never writes a second top-level element.
        open(w);
        while (in_.remaining_bytes() > 0 && !open_.empty()) {
            step(w);
        }
        // Closes what is still open, innermost first, so that every element ends even when the
        // input runs out.
        while (!open_.empty()) {
            close(w);
        }
        return elements_;
    }

private:
    const char* name() { return tagNames[in_.ConsumeIntegralInRange<std::size_t>(0, 4)]; }
    const char* key() { return keys[in_.ConsumeIntegralInRange<std::size_t>(0, 3)]; }

    void open(stax::Writer& w) {
        const char* n = name();
        w.openTag(n);
        open_.push_back(n);
        ++elements_;
        startTagOpen_ = true;
        // A new start tag starts with no attributes, so earlier keys no longer count as repeated.
        keys_.clear();
    }

    // Writes the attribute `k` through `write`; when the open start tag has it already, the
    // writer must refuse it with a std::logic_error naming it.
    template <typename Write>
    void attribute(const char* k, Write&& write) {
        // Repetition is judged only from this model, not from what the writer reports.
        const bool repeated =
            std::find(keys_.begin(), keys_.end(), std::string_view(k)) != keys_.end();
        if (!repeated) {
            write();
            keys_.emplace_back(k);
            return;
        }
        // For a repeated key the writer must throw a std::logic_error whose message holds the key
        // in double quotes: for k = "v" the text must contain "v" with its quotes; returning
        // normally means the duplicate was written.
        try {
            write();
        } catch (const std::logic_error& e) {
            if (std::string_view(e.what()).find(std::string("\"") + k + "\"") ==
                std::string_view::npos) {
                fail("the refusal of a repeated attribute does not name it", sink_.data());
            }
            return;
        }
        fail("the writer wrote a repeated attribute", sink_.data());
    }

    void close(stax::Writer& w) {
        w.closeTag(open_.back());
        open_.pop_back();
        // After an end tag no attribute may follow until another start tag opens.
        startTagOpen_ = false;
    }

    void step(stax::Writer& w) {
        switch (in_.ConsumeIntegralInRange(0, 9)) {
        case 0:
            // Indentation grows with depth, so deep nesting would make the output quadratic.
            if (open_.size() < maxDepth) {
                open(w);
            }
            break;
        case 1:
            close(w);
            break;
        case 2:
            // An element without content, closed by the next structural call.
            w.impairTag(name());
            ++elements_;
            startTagOpen_ = true;
            keys_.clear();
            break;
        case 3:
            // Attributes are written only while a start tag is open, so the writer is never asked
            // for one after content.
            if (startTagOpen_) {
                value(w, key());
            }
            break;
        case 4:
            value(w, nullptr);
            // A text ends the start tag, so later attribute steps skip until another tag opens.
            startTagOpen_ = false;
            break;
        case 5:
            // One call writes a whole element with its text, hence the count and the closed start
            // tag.
            w.textInTag(name(), in_.ConsumeRandomLengthString(32));
            ++elements_;
            startTagOpen_ = false;
            break;
        case 6:
            if (startTagOpen_) {
                const double real = in_.ConsumeFloatingPoint<double>();
                const long long whole = in_.ConsumeIntegral<long long>();
                const char* k = key();
                // Two attributes in one step; when key() gives the same name twice, the second
                // must be refused.
                attribute(k, [&] { w.param(k, real); });
                k = key();
                attribute(k, [&] { w.param(k, whole); });
            }
            break;
        case 7:
            if (startTagOpen_) {
                const bool flag = in_.ConsumeBool();
                const char* k = key();
                attribute(k, [&] { w.paramBool(k, flag); });
            }
            break;
        case 8:
            w.eolMode(in_.ConsumeIntegralInRange(-1, 6));
            break;
        default:
            w.text(in_.ConsumeIntegral<int>());
            startTagOpen_ = false;
            break;
        }
    }

    // An attribute `k`, or a text when `k` is null, in one of the value forms.
    void value(stax::Writer& w, const char* k) {
        if (k) {
            attribute(k, [&] { valueAs(w, k); });
        } else {
            valueAs(w, nullptr);
        }
    }

    void valueAs(stax::Writer& w, const char* k) {
        // Five forms: UTF-8 bytes, wide code points, 16-bit units, QString and the Wascii form;
        // each reaches param for an attribute and text otherwise.
        switch (in_.ConsumeIntegralInRange(0, 4)) {
        case 0: {
            const std::string bytes = in_.ConsumeRandomLengthString(64);
            k ? w.param(k, bytes) : w.text(bytes);
            break;
        }
        case 1: {
            std::wstring wide;
            for (int n = in_.ConsumeIntegralInRange(0, 16); n > 0; --n) {
                // Values run to 0x110100, past U+10FFFF, and include surrogates and other code
                // points XML does not allow.
                wide +=
                    static_cast<wchar_t>(in_.ConsumeIntegralInRange<std::uint32_t>(0, 0x110100));
            }
            k ? w.param(k, std::wstring_view(wide)) : w.text(std::wstring_view(wide));
            break;
        }
        case 2: {
            std::vector<unsigned short> units;
            for (int n = in_.ConsumeIntegralInRange(0, 16); n > 0; --n) {
                // Any 16-bit unit, so lone or reversed surrogates appear as well as valid pairs.
                units.push_back(in_.ConsumeIntegral<unsigned short>());
            }
            const unsigned short* first = units.data();
            k ? w.param(k, first, first + units.size()) : w.text(first, first + units.size());
            break;
        }
        case 3: {
            QString q;
            for (int n = in_.ConsumeIntegralInRange(0, 16); n > 0; --n) {
                q += QChar(in_.ConsumeIntegral<unsigned short>());
            }
            k ? w.param(k, q) : w.text(q);
            break;
        }
        default: {
            std::wstring wide;
            for (int n = in_.ConsumeIntegralInRange(0, 16); n > 0; --n) {
                wide += static_cast<wchar_t>(in_.ConsumeIntegral<unsigned short>());
            }
            k ? w.paramWascii(k, std::wstring_view(wide)) : w.textWascii(wide);
            break;
        }
        }
    }

    // Bounds the open_ stack that case 0 checks.
    static constexpr std::size_t maxDepth = 64;

    FuzzedDataProvider& in_;
    const st::String& sink_;
    std::vector<const char*> open_;
    // Views of the string literals in keys, which live for the whole program.
    std::vector<std::string_view> keys_; // of the open start tag
    int elements_ = 0;
    bool startTagOpen_ = false;
};

void checkCharacters(const std::string& document) {
    const char* pos = document.data();
    const char* const end = pos + document.size();
    // str::getCp advances pos and returns cpEnd at the end; cpInvalid marks bytes that are not
    // well-formed UTF-8.
    for (std::uint32_t cp; (cp = str::getCp(pos, end)) != str::cpEnd;) {
        if (cp == str::cpInvalid || !stax::isXmlChar(cp)) {
            fail("the writer wrote what XML does not allow", document);
        }
    }
}

void checkReadBack(const std::string& document, int elements) {
    st::String stream(document);
    // NO_NS, so prefixed names such as "f:g" are read as plain names.
    stax::Parser parser(stax::Parser::NO_NS, stax::EntityLib::DFLT);
    parser.open(stream);
    int opened = 0;
    try {
        // Keep reads every whitespace thing too, so no part of the document goes unread; only Open
        // things are counted.
        while (parser.getRawThing(stax::Whitespace::Keep)) {
            opened += parser.current().kind == stax::Parser::Open ? 1 : 0;
        }
    } catch (const stax::EXmlSyntax& e) {
        fail(e.what(), document);
    }
    if (opened != elements) {
        fail("the parser read another number of elements", document);
    }
}

void checkWithExpat(const std::string& document, int elements) {
    const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
        XML_ParserCreate("UTF-8"), &XML_ParserFree);
    int opened = 0;
    XML_SetUserData(parser.get(), &opened);
    // The counter reaches the handler through the user data; expat reports an empty-element tag as
    // a start too, so the count matches one per element written.
    XML_SetStartElementHandler(parser.get(), [](void* data, const XML_Char*, const XML_Char**) {
        ++*static_cast<int*>(data);
    });
    // The whole document in one call, flagged as final, so expat also checks that the document is
    // complete.
    if (XML_Parse(parser.get(), document.data(), static_cast<int>(document.size()), 1) ==
        XML_STATUS_ERROR) {
        const std::string error = std::string("expat: ") +
                                  XML_ErrorString(XML_GetErrorCode(parser.get())) + " at " +
                                  std::to_string(XML_GetCurrentLineNumber(parser.get())) + ":" +
                                  std::to_string(XML_GetCurrentColumnNumber(parser.get()));
        fail(error.c_str(), document);
    }
    if (opened != elements) {
        fail("expat read another number of elements", document);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    st::String sink;
    int elements = 0;
    {
        stax::Writer w(sink);
        elements = Program(in, sink).run(w);
        w.close();
    }
    const std::string document = sink.data();
    checkCharacters(document);
    checkReadBack(document, elements);
    checkWithExpat(document, elements);
    return 0;
}
