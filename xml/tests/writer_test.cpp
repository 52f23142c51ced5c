/*
 * Tests stax::Writer, a streaming XML writer, covering element structure, the escaping of values
 * given as bytes, wide strings, UTF-16 or wide ASCII, line-break modes, number formatting,
 * indentation, misuse errors, stream binding and lifetime, and the stax::Tag guard. It ends with a
 * round trip through stax::Parser. The write helper runs a sequence of calls against an in-memory
 * st::String and returns the bytes once the writer is gone. misuseMessage returns the text of the
 * std::logic_error that the calls throw. SwitchableStream records each write and can be made to
 * fail, so tests can count how output is batched and see how stream failures travel through close,
 * open and destructors.
 */
#include "system/memory_streams.h"
#include "xml/StaxMain.h"
#include "xml/StaxWriter.h"

#include <QString>
#include <clocale>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace {

using Calls = std::function<void(stax::Writer&)>;

// Takes bytes until told to fail; then takes nothing, so st::Writer::write throws.
class SwitchableStream : public st::Stream {
public:
    // Returning 0 while `failing` is set reports that nothing was taken. Accepted writes are
    // appended and recorded, so tests can check both the bytes and how the writer split them.
    unsigned long long writeNe(const void* data, unsigned long long n) override {
        if (failing) {
            return 0;
        }
        bytes.append(static_cast<const char*>(data), n);
        sizes.push_back(n);
        ++writes;
        return n;
    }
    // Reports write capability only.
    std::uint32_t caps() const override { return st::capWrite; }

    std::string bytes;
    std::vector<unsigned long long> sizes; // of every write
    int writes = 0;
    bool failing = false;
};

// The writer is destroyed in the inner scope before `sink` is read, so anything its destructor
// writes (such as ending a pending start tag) is included in the result.
std::string write(const Calls& calls) {
    st::String sink;
    {
        stax::Writer w(sink);
        calls(w);
    }
    return sink.data();
}

// The message of the std::logic_error (exactly that type) that `calls` raise.
std::string misuseMessage(const Calls& calls) {
    // In both paths closeFinally unbinds the stream before `w` is destroyed, so the destructor
    // adds nothing after the failure.
    st::String sink;
    stax::Writer w(sink);
    try {
        calls(w);
    } catch (const std::logic_error& e) {
        // Compares exact types, so a class derived from std::logic_error would fail here.
        EXPECT_EQ(typeid(e), typeid(std::logic_error));
        w.closeFinally();
        return e.what();
    }
    w.closeFinally();
    return "(nothing thrown)";
}

const std::string crlf = "\r\n";
const std::string fffd = "\xEF\xBF\xBD"; // U+FFFD

// Structure ----------------------------------------------------------------------------------

TEST(StaxWriter, TagsAttributesAndTexts) {
    struct Case {
        const char* what;
        Calls calls;
        std::string expected;
    };
    // Each row gives a call sequence and the exact document it must produce, with no decoration.
    const Case cases[] = {
        {"empty element with an escaped attribute",
         [](stax::Writer& w) {
             // An element with no content is closed as an empty element. In the attribute, both
             // the double quote and '<' are escaped.
             w.openTag("r");
             w.param("a", "x\"<");
             w.closeTag("r");
         },
         R"(<r a="x&quot;&lt;"/>)"},
        {"text keeps the double quote",
         [](stax::Writer& w) {
             w.openTag("r");
             // In text, the double quote stays as it is, while '&' is escaped.
             w.text("a\"b&c");
             w.closeTag("r");
         },
         "<r>a\"b&amp;c</r>"},
        {"nested elements and end tags",
         [](stax::Writer& w) {
             w.openTag("r");
             w.openTag("a");
             w.param("k", 1);
             w.text("t");
             w.closeTag("a");
             w.openTag("b");
             w.closeTag("b");
             w.closeTag("r");
         },
         R"(<r><a k="1">t</a><b/></r>)"},
        {"closeTag() ends the open start tag as an empty element",
         [](stax::Writer& w) {
             // closeTag() with no name only ends a start tag that is still open, giving "/>".
             w.openTag("r");
             w.openTag("a");
             w.param("k", "v");
             w.closeTag();
             w.closeTag("r");
         },
         R"(<r><a k="v"/></r>)"},
        {"an impair element is closed by the next tag",
         [](stax::Writer& w) {
             // impairTag opens an element that needs no closeTag; the next tag ends it with "/>".
             w.openTag("r");
             w.impairTag("a");
             w.param("k", "v");
             w.openTag("b");
             w.closeTag("b");
             w.closeTag("r");
         },
         R"(<r><a k="v"/><b/></r>)"},
        {"closeTag(name) after an impair element closes the enclosing element",
         [](stax::Writer& w) {
             // Since the impair element ended by itself, closeTag("r") applies to its parent r.
             w.openTag("r");
             w.impairTag("a");
             w.closeTag("r");
         },
         "<r><a/></r>"},
        {"text after an impair element goes to its parent",
         [](stax::Writer& w) {
             w.openTag("r");
             w.impairTag("a");
             w.text("t");
             w.closeTag("r");
         },
         "<r><a/>t</r>"},
        {"byte order mark and declaration",
         [](stax::Writer& w) {
             // bom writes the UTF-8 byte order mark, and docType the XML declaration with UTF-8
             // encoding.
             w.bom();
             w.docType();
             w.openTag("r");
             w.closeTag("r");
         },
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>"},
        {"raw XML is not escaped and ends the start tag",
         [](stax::Writer& w) {
             // rawXml is not escaped. Inside r it first ends r's start tag with ">".
             w.rawXml("<!-- c&d -->");
             w.openTag("r");
             w.rawXml(std::string("<x a='1'/>"));
             w.closeTag("r");
         },
         "<!-- c&d --><r><x a='1'/></r>"},
        {"raw attribute values, booleans, started attributes",
         [](stax::Writer& w) {
             // paramRaw writes the value without escaping. startParam1 writes a bare name with no
             // value. startParam writes the name, '=' and the opening quote, and leaves the value
             // and closing quote to the caller through stream(); here the test writes `v"` itself,
             // unescaped.
             w.openTag("r");
             w.paramRaw("a", "&lt;");
             w.paramRaw(std::string_view("b"), std::string_view("<"));
             w.paramBool("t", true);
             w.paramBool(std::string_view("f"), false);
             w.startParam1("flag");
             w.startParam("s");
             w.stream()->write("v\"", 2);
             w.closeTag("r");
         },
         R"(<r a="&lt;" b="<" t="true" f="false" flag s="v"/>)"},
        {"paramIf writes nothing for null or empty values",
         [](stax::Writer& w) {
             // paramIf writes nothing for a null or empty value in every form, including the
             // pointer-pair form.
             w.openTag("r");
             w.paramIf("a", static_cast<const char*>(nullptr));
             w.paramIf("b", "");
             w.paramIf("c", std::string_view());
             w.paramIf("d", static_cast<const wchar_t*>(nullptr));
             w.paramIf("e", std::wstring_view());
             w.paramIf("f", QString());
             w.paramIf("g", nullptr, nullptr);
             w.paramIf("h", "1");
             w.paramIf("i", L"2");
             w.paramIf("j", QString("3"));
             w.closeTag("r");
         },
         R"(<r h="1" i="2" j="3"/>)"},
        {"textInTag and number texts",
         [](stax::Writer& w) {
             // textInTag writes a whole element with escaped text. Integers are written in
             // decimal, including the minimum long long and the maximum unsigned long long.
             w.openTag("r");
             w.textInTag("s", std::string_view("a<"));
             w.textInTag("w", std::wstring_view(L"\u00E9"));
             w.textInTag("i", -5);
             w.textInTag("u", 7u);
             w.textInTag("l", -8L);
             w.textInTag("ul", 9UL);
             w.textInTag("ll", std::numeric_limits<long long>::min());
             w.textInTag("ull", std::numeric_limits<unsigned long long>::max());
             w.closeTag("r");
         },
         "<r><s>a&lt;</s><w>\xC3\xA9</w><i>-5</i><u>7</u><l>-8</l><ul>9</ul>"
         "<ll>-9223372036854775808</ll><ull>18446744073709551615</ull></r>"},
        {"null texts are empty",
         [](stax::Writer& w) {
             // A null char pointer gives an empty attribute value. Null texts add no characters
             // but still end r's start tag, so r is not written as an empty element.
             w.openTag("r");
             w.param("a", static_cast<const char*>(nullptr));
             w.text(static_cast<const char*>(nullptr));
             w.text(static_cast<const wchar_t*>(nullptr));
             w.textWascii(static_cast<const wchar_t*>(nullptr));
             w.closeTag("r");
         },
         R"(<r a=""></r>)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(write(c.calls), c.expected) << c.what;
    }
}

// When b opens, a is ended at once with "/>", and "<b" is written with its start tag still open.
// Nothing else is written, and closeFinally unbinds without finishing b.
TEST(StaxWriter, ImpairTagIsEndedByTheNextTagBeforeItIsClosed) {
    st::String sink;
    stax::Writer w(sink);
    w.openTag("r");
    w.impairTag("a");
    w.param("k", "v");
    w.openTag("b");
    EXPECT_EQ(sink.data(), R"(<r><a k="v"/><b)");
    w.closeFinally();
}

// Escaping -----------------------------------------------------------------------------------

// How a value reaches the writer.
enum class Form { bytes, wide, utf16, wascii };

// Every escaping test runs in each of the four forms.
const Form allForms[] = {Form::bytes, Form::wide, Form::utf16, Form::wascii};

const char* formName(Form form) {
    switch (form) {
    case Form::bytes:
        return "bytes";
    case Form::wide:
        return "wide";
    case Form::utf16:
        return "UTF-16";
    case Form::wascii:
        return "wide ASCII";
    }
    return "?";
}

// Writes the ASCII `value` in the given form as the text of r, or as its attribute v.
std::string writeValue(Form form, std::string_view value, bool attribute, stax::EolMode mode) {
    // The mode is set before the first tag so it applies to the value.
    return write([&](stax::Writer& w) {
        w.eolMode(mode);
        w.openTag("r");
        // Widening each byte gives the same characters only because the values are ASCII.
        const std::wstring wide(value.begin(), value.end());
        // fromLatin1 maps each byte to the UTF-16 unit with the same value; u16 then walks those
        // units as a begin/end pointer pair.
        const QString q = QString::fromLatin1(value.data(), static_cast<int>(value.size()));
        const auto* u16 = reinterpret_cast<const unsigned short*>(q.utf16());
        switch (form) {
        case Form::bytes:
            attribute ? w.param("v", value) : w.text(value);
            break;
        case Form::wide:
            attribute ? w.param("v", std::wstring_view(wide)) : w.text(std::wstring_view(wide));
            break;
        case Form::utf16:
            attribute ? w.param("v", u16, u16 + q.size()) : w.text(u16, u16 + q.size());
            break;
        case Form::wascii:
            attribute ? w.paramWascii("v", std::wstring_view(wide)) : w.textWascii(wide);
            break;
        }
        w.closeTag("r");
    });
}

// The expected document when the escaped value is r's text.
std::string asText(const std::string& escaped) {
    return "<r>" + escaped + "</r>";
}

// The expected document when the escaped value is r's attribute v, with r closed as an empty
// element.
std::string asAttribute(const std::string& escaped) {
    return "<r v=\"" + escaped + "\"/>";
}

TEST(StaxWriterEscaping, SpecialCharactersInEveryForm) {
    struct Case {
        std::string value;
        std::string inText;
        std::string inAttribute;
    };
    // '&', '<' and '>' are escaped everywhere. '"' is escaped only in attributes and '\'' never.
    // Tab becomes a character reference. Each control byte tested, including NUL, becomes U+FFFD.
    // 0x7F passes through.
    const Case cases[] = {
        {"&", "&amp;", "&amp;"},
        {"<", "&lt;", "&lt;"},
        {">", "&gt;", "&gt;"},
        {"\"", "\"", "&quot;"},
        {"'", "'", "'"},
        {"\t", "&#9;", "&#9;"},
        {std::string(1, '\0'), fffd, fffd},
        {"\x01\x1F", fffd + fffd, fffd + fffd},
        {"a\x0B\x0C\x1B"
         "b",
         "a" + fffd + fffd + fffd + "b", "a" + fffd + fffd + fffd + "b"},
        {"\x7F ~", "\x7F ~", "\x7F ~"},
        {"plain text", "plain text", "plain text"},
        {"a<b>c&d\"e", "a&lt;b&gt;c&amp;d\"e", "a&lt;b&gt;c&amp;d&quot;e"},
        {"<<&&", "&lt;&lt;&amp;&amp;", "&lt;&lt;&amp;&amp;"},
        {"", "", ""},
    };
    for (const Form form : allForms) {
        for (const Case& c : cases) {
            EXPECT_EQ(writeValue(form, c.value, false, 0), asText(c.inText))
                << formName(form) << " " << testing::PrintToString(c.value);
            EXPECT_EQ(writeValue(form, c.value, true, 0), asAttribute(c.inAttribute))
                << formName(form) << " " << testing::PrintToString(c.value);
        }
    }
}

// In mode 0 every CR and LF becomes a reference. Mode 1 keeps them. Mode 2 turns each break into
// CR, mode 3 into LF and mode 4 into CR LF; a CR LF pair counts as one break, and LF followed by
// CR as two. Mode 5 gives &#10; per break for bytes and wide values but CR LF for the other two
// forms. Modes 6 and -1 give CR LF for these inputs.
TEST(StaxWriterEscaping, LineBreaksByMode) {
    // Mode 5 differs between byte and wide values on one side, UTF-16 and wide ASCII on the
    // other.
    struct Case {
        stax::EolMode mode;
        std::string value;
        std::string bytesAndWide;
        std::string utf16AndWascii;
    };
    const Case cases[] = {
        {0, "a\r\nb", "a&#13;&#10;b", "a&#13;&#10;b"},
        {0, "a\n\rb", "a&#10;&#13;b", "a&#10;&#13;b"},
        {1, "a\r\nb\rc\nd", "a\r\nb\rc\nd", "a\r\nb\rc\nd"},
        {2, "a\r\nb\rc\nd", "a\rb\rc\rd", "a\rb\rc\rd"},
        {3, "a\r\nb", "a\nb", "a\nb"},
        {3, "a\r\r\nb", "a\n\nb", "a\n\nb"},
        {3, "a\n\rb", "a\n\nb", "a\n\nb"},
        {3, "a\r\tb\nc", "a\n&#9;b\nc", "a\n&#9;b\nc"},
        {4, "a\r\nb", "a\r\nb", "a\r\nb"},
        {4, "a\nb\rc", "a\r\nb\r\nc", "a\r\nb\r\nc"},
        {4, "\n\n", "\r\n\r\n", "\r\n\r\n"},
        {5, "a\r\nb", "a&#10;b", "a\r\nb"},
        {5, "a\nb\rc", "a&#10;b&#10;c", "a\r\nb\r\nc"},
        {6, "a\r\nb\nc", "a\r\nb\r\nc", "a\r\nb\r\nc"},
        {-1, "a\rb", "a\r\nb", "a\r\nb"},
    };
    for (const Form form : allForms) {
        for (const Case& c : cases) {
            // Selects which expected column applies to the form under test.
            const bool byteRule = form == Form::bytes || form == Form::wide;
            const std::string& expected = byteRule ? c.bytesAndWide : c.utf16AndWascii;
            for (const bool attribute : {false, true}) {
                EXPECT_EQ(writeValue(form, c.value, attribute, c.mode),
                          attribute ? asAttribute(expected) : asText(expected))
                    << formName(form) << " mode " << c.mode << " "
                    << testing::PrintToString(c.value) << (attribute ? " attribute" : " text");
            }
        }
    }
}

TEST(StaxWriterEscaping, TabIsAReferenceInEveryMode) {
    // Mode 9 is not among those above; the tab is still referenced.
    for (const stax::EolMode mode : {0, 1, 2, 3, 4, 5, 9}) {
        for (const Form form : allForms) {
            EXPECT_EQ(writeValue(form, "\t", true, mode), asAttribute("&#9;")) << mode;
        }
    }
}

TEST(StaxWriterEscaping, WideAndUtf16ValuesBecomeUtf8) {
    // A character outside the basic plane, a lone surrogate (replaced) and markup.
    const std::string expected = asText("\xC3\xA9\xF0\x9F\x98\x80" + fffd + "&lt;x");

    // The UTF-16 input holds U+00E9, U+1F600 as a surrogate pair, a lone high surrogate and "<x".
    // The pair becomes one four-byte UTF-8 character, the lone surrogate becomes U+FFFD, and '<'
    // is escaped.
    const std::u16string u16 = u"\u00E9\U0001F600\xD800<x";
    const auto* first = reinterpret_cast<const unsigned short*>(u16.data());
    EXPECT_EQ(write([&](stax::Writer& w) {
                  w.openTag("r");
                  w.text(first, first + u16.size());
                  w.closeTag("r");
              }),
              expected);
    EXPECT_EQ(write([&](stax::Writer& w) {
                  w.openTag("r");
                  w.text(QString::fromStdU16String(u16));
                  w.closeTag("r");
              }),
              expected);

    // The same characters as a wide string. 0xD800 is appended separately, as a single unit.
    std::wstring wide = L"\u00E9\U0001F600";
    wide += static_cast<wchar_t>(0xD800);
    wide += L"<x";
    EXPECT_EQ(write([&](stax::Writer& w) {
                  w.openTag("r");
                  w.text(wide);
                  w.closeTag("r");
              }),
              expected);
    // Only a 4-byte wchar_t can hold 0x110000, which is above the Unicode range and becomes
    // U+FFFD.
    if constexpr (sizeof(wchar_t) == 4) {
        EXPECT_EQ(write([](stax::Writer& w) {
                      w.openTag("r");
                      w.text(std::wstring{L'a', static_cast<wchar_t>(0x110000), L'b'});
                      w.closeTag("r");
                  }),
                  asText("a" + fffd + "b"));
    }
}

TEST(StaxWriterEscaping, WhatXmlCannotCarryBecomesTheReplacementCharacter) {
    // Byte values are checked as UTF-8: each broken sequence and each character XML does not
    // allow becomes one U+FFFD; well-formed characters pass as they are.
    const std::pair<std::string, std::string> byteCases[] = {
        {"\xC3\xA9\xF0\x9F\x98\x80", "\xC3\xA9\xF0\x9F\x98\x80"},
        {"\xEF\xBF\xBD\xEF\xBF\xBC\xF4\x8F\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBC\xF4\x8F\xBF\xBF"},
        {"a\xFF"
         "b",
         "a" + fffd + "b"},
        {"\x80", fffd},
        {"\xC3", fffd},
        {"\xE2\x82x", fffd + "x"},
        {"\xC0\x80", fffd},                        // the overlong zero
        {"\xC0\xAF", fffd},                        // an overlong slash
        {"\xED\xA0\x80", fffd},                    // an encoded surrogate
        {"\xEF\xBF\xBE\xEF\xBF\xBF", fffd + fffd}, // U+FFFE, U+FFFF
        {"\xF4\x90\x80\x80", fffd},                // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", fffd + fffd + fffd + fffd + fffd},
        {"\xC3<", fffd + "&lt;"},
    };
    // Each byte case is checked both as text and as an attribute, with the same result.
    for (const auto& [value, escaped] : byteCases) {
        EXPECT_EQ(writeValue(Form::bytes, value, false, 0), asText(escaped))
            << testing::PrintToString(value);
        EXPECT_EQ(writeValue(Form::bytes, value, true, 0), asAttribute(escaped))
            << testing::PrintToString(value);
    }

    // What a conforming parser used to reject.
    EXPECT_EQ(write([](stax::Writer& w) {
                  // The explicit length of 3 keeps the embedded zero bytes. The attribute's 0x01,
                  // 0x00 and 0xFF give 3 replacements; the text's 0x02, 0x00 and truncated 0xC3
                  // give 3 more, and the wide 0x0B and U+FFFE give 2.
                  w.openTag("r");
                  w.param("v", std::string_view("\x01\x00\xFF", 3));
                  w.text(std::string_view("\x02\x00\xC3", 3));
                  w.text(L"\x0B\xFFFE");
                  w.closeTag("r");
              }),
              "<r v=\"" + fffd + fffd + fffd + "\">" + fffd + fffd + fffd + fffd + fffd + "</r>");

    // U+FFFF, a lone low surrogate and a high surrogate at the very end each become one U+FFFD;
    // 'x' passes.
    const std::u16string u16 = u"\xFFFF\xDC00x\xD800";
    const auto* first = reinterpret_cast<const unsigned short*>(u16.data());
    EXPECT_EQ(write([&](stax::Writer& w) {
                  w.openTag("r");
                  w.param("q", first, first + u16.size());
                  w.closeTag("r");
              }),
              "<r q=\"" + fffd + fffd + "x" + fffd + "\"/>");
}

TEST(StaxWriterEscaping, WideAsciiTakesTheLowByte) {
    // Only the low byte of each wide unit is used: U+0141 gives 'A', U+013C gives '<', which is
    // then escaped, and '&' is escaped.
    EXPECT_EQ(write([](stax::Writer& w) {
                  w.openTag("r");
                  w.textWascii(std::wstring(L"\u0141\u013C&"));
                  w.closeTag("r");
              }),
              "<r>A&lt;&amp;</r>");
    // A low byte outside ASCII is no character of its own.
    EXPECT_EQ(write([](stax::Writer& w) {
                  // U+00E9 leaves 0xE9, which is not ASCII, so it becomes U+FFFD. U+0122 leaves
                  // '"', escaped in the attribute. U+0101 leaves 0x01, a control character, which
                  // also becomes U+FFFD.
                  w.openTag("r");
                  w.paramWascii("a", L"\u00E9\u0122\u0101");
                  w.closeTag("r");
              }),
              "<r a=\"" + fffd + "&quot;" + fffd + "\"/>");
}

TEST(StaxWriterEscaping, LongValuesCrossTheStagingBuffer) {
    // Multi-byte characters and references straddle every flush point.
    std::wstring wide;
    // Each repetition writes 3 + 5 + 4 + 5 = 17 bytes, so about 8500 bytes in all pass through the
    // staging buffer; LF is a reference because the mode is 0.
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        wide += L"\u20AC&\U0001F600\n";
        expected += "\xE2\x82\xAC&amp;\xF0\x9F\x98\x80&#10;";
    }
    // SwitchableStream records each write, so the test can count the writes.
    SwitchableStream sink;
    {
        stax::Writer w(sink);
        w.openTag("r");
        const int before = sink.writes;
        w.text(wide);
        EXPECT_LT(sink.writes - before, 100); // staged, not one write per character
        w.closeTag("r");
    }
    EXPECT_EQ(sink.bytes, asText(expected));

    // Narrow values are written in unescaped runs.
    const std::string narrow(1000, 'x');
    // A 2001-byte narrow value with one '&' in the middle.
    SwitchableStream runs;
    {
        stax::Writer w(runs);
        w.openTag("r");
        const int before = runs.writes;
        w.text(narrow + "&" + narrow);
        EXPECT_EQ(runs.writes - before, 4); // ">", the run, "&amp;", the run
        w.closeTag("r");
    }
    EXPECT_EQ(runs.bytes, asText(narrow + "&amp;" + narrow));
}

// Numbers ------------------------------------------------------------------------------------

TEST(StaxWriterNumbers, AttributesAsCFormatsThem) {
    // The results match printf's %g for float (0.1f gives "0.1") and %.17g for double (0.1 gives
    // "0.10000000000000001"). The string_view name overloads format the same way.
    EXPECT_EQ(write([](stax::Writer& w) {
                  w.openTag("r");
                  w.param("i", std::numeric_limits<int>::min());
                  w.param("u", std::numeric_limits<unsigned>::max());
                  w.param("l", -3L);
                  w.param("ul", 4UL);
                  w.param("ll", -5LL);
                  w.param("ull", 6ULL);
                  w.param("f", 0.1f);
                  w.param("d", 0.1);
                  w.param(std::string_view("big"), 1e20f);
                  w.param(std::string_view("tiny"), 1.5e-300);
                  w.param(std::string_view("sv"), 12);
                  w.closeTag("r");
              }),
              R"(<r i="-2147483648" u="4294967295" l="-3" ul="4" ll="-5" ull="6" f="0.1")"
              R"( d="0.10000000000000001" big="1e+20" tiny="1.5000000000000001e-300" sv="12"/>)");
}

// paramGIf writes nothing for NaN or an infinity, float or double, but writes finite values as
// param does.
TEST(StaxWriterNumbers, GIfSkipsInfiniteAndNaN) {
    EXPECT_EQ(write([](stax::Writer& w) {
                  w.openTag("r");
                  w.paramGIf("a", std::numeric_limits<double>::quiet_NaN());
                  w.paramGIf("b", std::numeric_limits<double>::infinity());
                  w.paramGIf("c", -std::numeric_limits<float>::infinity());
                  w.paramGIf("d", std::numeric_limits<float>::quiet_NaN());
                  w.paramGIf("e", 2.5);
                  w.paramGIf("f", 0.25f);
                  w.closeTag("r");
              }),
              R"(<r e="2.5" f="0.25"/>)");
}

TEST(StaxWriterNumbers, DecimalPointIgnoresTheLocale) {
    // The German locale uses a comma as its decimal separator. The test is skipped where that
    // locale is not installed.
    if (!std::setlocale(LC_NUMERIC, "de_DE.utf8")) {
        GTEST_SKIP() << "no German locale installed";
    }
    const std::string written = write([](stax::Writer& w) {
        w.openTag("r");
        w.param("d", 1.5);
        w.param("f", 2.25f);
        w.closeTag("r");
    });
    // The "C" locale is restored before the assertion, so a failing check does not leave the
    // numeric locale changed.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(written, R"(<r d="1.5" f="2.25"/>)");
}

// Indentation --------------------------------------------------------------------------------

TEST(StaxWriterIndentation, Layouts) {
    struct Case {
        const char* what;
        Calls calls;
        std::string expected;
    };
    const Case cases[] = {
        {"two spaces, CR LF from mode 4",
         [](stax::Writer& w) {
             // decoOn(2) sets an indent of two spaces per level, and mode 4 makes the line break
             // CR LF. Each tag starts on a new line, and the document begins and ends with a
             // break.
             w.decoOn(2);
             w.eolMode(4);
             w.openTag("r");
             w.openTag("a");
             w.param("x", 1);
             w.closeTag("a");
             w.openTag("b");
             w.text("hi");
             w.closeTag("b");
             w.closeTag("r");
         },
         "\r\n<r>\r\n  <a x=\"1\"/>\r\n  <b>hi</b>\r\n</r>\r\n"},
        {"the declaration is followed by the root's line break",
         [](stax::Writer& w) {
             // No break comes before the declaration; the root's break follows it.
             w.eolMode(3);
             w.decoOn(1);
             w.docType();
             w.openTag("r");
             w.closeTag("r");
         },
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r/>\n"},
        {"a fixed line break does not follow the mode",
         [](stax::Writer& w) {
             // decoOn with a string fixes the line break to that string, so the mode set
             // afterwards does not change it.
             w.decoOn("|", 3);
             w.eolMode(3);
             w.openTag("r");
             w.openTag("a");
             w.closeTag("a");
             w.closeTag("r");
         },
         "|<r>|   <a/>|</r>|"},
        {"a mode change after decoOn takes the mode's line break",
         [](stax::Writer& w) {
             // Without a string, decoOn takes its line break from the mode in force when writing,
             // here CR from mode 2.
             w.decoOn(1);
             w.eolMode(2);
             w.openTag("r");
             w.closeTag("r");
         },
         "\r<r/>\r"},
        {"without a mode the system end of line",
         [](stax::Writer& w) {
             // With no mode set, the expected line break here is CR LF.
             w.decoOn(true, 1);
             w.openTag("r");
             w.closeTag("r");
         },
         "\r\n<r/>\r\n"},
        {"decoOn(false) stops indenting",
         [](stax::Writer& w) {
             w.decoOn(2);
             w.decoOn(false, 2);
             w.openTag("r");
             w.openTag("a");
             w.closeTag("a");
             w.closeTag("r");
         },
         "<r><a/></r>"},
        {"an indent below 1 counts as 1",
         [](stax::Writer& w) {
             // An indent of 0 gives one space per level.
             w.setDeco("\n", true, 0);
             w.openTag("r");
             w.openTag("a");
             w.closeTag("a");
             w.closeTag("r");
         },
         "\n<r>\n <a/>\n</r>\n"},
        {"text suspends indentation until its element closes",
         [](stax::Writer& w) {
             // Once p has text, its children i and e get no breaks or indentation. Indentation
             // resumes after p closes, for q.
             w.decoOn("\n", 1);
             w.openTag("r");
             w.openTag("p");
             w.text("a");
             w.openTag("i");
             w.text("b");
             w.closeTag("i");
             w.openTag("e");
             w.closeTag("e");
             w.closeTag("p");
             w.openTag("q");
             w.closeTag("q");
             w.closeTag("r");
         },
         "\n<r>\n <p>a<i>b</i><e/></p>\n <q/>\n</r>\n"},
        {"text in the root leaves out the final line break",
         [](stax::Writer& w) {
             // Text in the root leaves out both the break before </r> and the one after it.
             w.decoOn("\n", 1);
             w.openTag("r");
             w.text("t");
             w.closeTag("r");
         },
         "\n<r>t</r>"},
        {"raw XML is indented like a tag",
         [](stax::Writer& w) {
             // The raw fragment gets its own line and indentation, like a tag.
             w.decoOn("\n", 2);
             w.openTag("r");
             w.rawXml("<x/>");
             w.closeTag("r");
         },
         "\n<r>\n  <x/>\n</r>\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(write(c.calls), c.expected) << c.what;
    }
}

TEST(StaxWriterIndentation, DeepLevelsAreWrittenInPiecesOfSpaces) {
    SwitchableStream sink;
    {
        stax::Writer w(sink);
        // After 40 nested a elements, b is at level 40.
        w.decoOn("\n", 1);
        for (int i = 0; i < 40; ++i) {
            w.openTag("a");
        }
        // Only the writes made while opening b are examined.
        const std::size_t before = sink.sizes.size();
        w.openTag("b");
        // The last 44 bytes are ">" ending a's start tag, the break, 40 spaces and "<b" (1 + 1 +
        // 40 + 2 = 44).
        EXPECT_EQ(sink.bytes.substr(sink.bytes.size() - 44), ">\n" + std::string(40, ' ') + "<b");
        // ">", the line break, 32 spaces, 8 spaces, "<" and the name.
        const std::vector<unsigned long long> pieces(sink.sizes.begin() + before, sink.sizes.end());
        EXPECT_EQ(pieces, (std::vector<unsigned long long>{1, 1, 32, 8, 1, 1}));
        w.closeFinally();
    }
    st::String wide;
    {
        stax::Writer w(wide);
        // An indent of 100 per level is written in full.
        w.decoOn("\n", 100);
        w.openTag("r");
        w.openTag("a");
        w.closeTag("a");
        w.closeTag("r");
    }
    EXPECT_EQ(wide.data(), "\n<r>\n" + std::string(100, ' ') + "<a/>\n</r>\n");
}

// Misuse -------------------------------------------------------------------------------------

TEST(StaxWriterMisuse, LogicErrorsWithTheirTexts) {
    // Errors carry fixed texts. Text outside the root reports textAtRoot even after the document
    // is finished, while a second root or raw XML after the document reports `done`.
    const std::string textAtRoot = "[Writer.text] Cannot write text to root";
    const std::string noTag = "[Writer.param] Should open a tag.";
    const std::string done = "[stax::Writer] You have closed root tag, XML is done";
    const std::string depthZero = "[Writer.closeTag] Depth is 0";
    const std::string impairOnly = "[Writer.closeTag()] This overload works for impair tags only!";
    struct Case {
        const char* what;
        Calls calls;
        std::string message;
    };
    // Opens and closes a root, finishing the document; several rows start from this state.
    const auto closedRoot = [](stax::Writer& w) {
        w.openTag("r");
        w.closeTag("r");
    };
    const Case cases[] = {
        {"text before the root", [](stax::Writer& w) { w.text("x"); }, textAtRoot},
        {"number text before the root", [](stax::Writer& w) { w.text(5); }, textAtRoot},
        {"startText before the root", [](stax::Writer& w) { w.startText(); }, textAtRoot},
        {"text after the root",
         [&](stax::Writer& w) {
             closedRoot(w);
             w.text(L"x");
         },
         textAtRoot},
        {"attribute without a tag", [](stax::Writer& w) { w.param("a", "v"); }, noTag},
        {"number attribute without a tag", [](stax::Writer& w) { w.param("a", 1.0); }, noTag},
        {"startParam1 without a tag", [](stax::Writer& w) { w.startParam1("a"); }, noTag},
        {"attribute after text",
         [](stax::Writer& w) {
             w.openTag("r");
             w.text("t");
             w.paramBool("a", true);
         },
         noTag},
        {"attribute after a closed child",
         [](stax::Writer& w) {
             w.openTag("r");
             w.openTag("a");
             w.closeTag("a");
             w.paramRaw("a", "v");
         },
         noTag},
        {"attribute after the document",
         [&](stax::Writer& w) {
             closedRoot(w);
             w.param("a", 1);
         },
         noTag},
        {"second root",
         [&](stax::Writer& w) {
             closedRoot(w);
             w.openTag("s");
         },
         done},
        {"raw XML after the document",
         [&](stax::Writer& w) {
             closedRoot(w);
             w.rawXml("<!-- -->");
         },
         done},
        {"a tag after an impair root",
         [](stax::Writer& w) {
             w.impairTag("r");
             w.openTag("s");
         },
         done},
        {"text after an impair root",
         [](stax::Writer& w) {
             w.impairTag("r");
             w.text("t");
         },
         done},
        {"closeTag(name) at depth 0", [](stax::Writer& w) { w.closeTag("r"); }, depthZero},
        {"closeTag() at depth 0", [](stax::Writer& w) { w.closeTag(); }, depthZero},
        {"closeTag(name) after the document",
         [&](stax::Writer& w) {
             closedRoot(w);
             w.closeTag("r");
         },
         depthZero},
        {"closeTag() after text",
         [](stax::Writer& w) {
             w.openTag("r");
             w.text("t");
             w.closeTag();
         },
         impairOnly},
        {"closeTag() after a closed child",
         [](stax::Writer& w) {
             w.openTag("r");
             w.openTag("a");
             w.closeTag("a");
             w.closeTag();
         },
         impairOnly},
        {"writing without a stream",
         [](stax::Writer& w) {
             w.closeFinally();
             w.openTag("r");
         },
         "[stax::Writer] No stream is bound"},
        {"a tag after close",
         [](stax::Writer& w) {
             w.openTag("r");
             w.close();
             w.openTag("a");
         },
         "[stax::Writer] No stream is bound"},
    };
    // misuseMessage checks that each row throws exactly std::logic_error with the expected text.
    for (const Case& c : cases) {
        EXPECT_EQ(misuseMessage(c.calls), c.message) << c.what;
    }
}

// A repeated name is refused whatever form each value has, after a move, and on an impair tag, and
// the message quotes the name.
TEST(StaxWriterMisuse, ARepeatedAttributeNameIsRefusedNamingIt) {
    const std::string repeatedK = "[Writer.param] The tag already has the attribute \"k\".";
    const struct {
        const char* what;
        Calls calls;
        std::string message;
    } cases[] = {
        {"two texts",
         [](stax::Writer& w) {
             w.openTag("r");
             w.param("k", "1");
             w.param("k", "2");
         },
         repeatedK},
        {"every form of value",
         [](stax::Writer& w) {
             w.openTag("r");
             w.param("k", 1);
             w.param("j", L"x");
             w.paramBool(std::string_view("k"), true);
         },
         repeatedK},
        {"a raw value after a number",
         [](stax::Writer& w) {
             w.openTag("r");
             w.param("k", 0.5);
             w.paramRaw("k", "v");
         },
         repeatedK},
        {"startParam1 after a UTF-16 value",
         [](stax::Writer& w) {
             w.openTag("r");
             w.param("k", QString("q"));
             w.startParam1("k");
         },
         repeatedK},
        {"a wide-ASCII value after paramIf",
         [](stax::Writer& w) {
             w.openTag("r");
             w.paramIf("k", "v");
             w.paramWascii("k", L"w");
         },
         repeatedK},
        {"after the writer moved",
         [](stax::Writer& w) {
             // The moved-to writer still knows the attributes already on r's start tag.
             w.openTag("r");
             w.param("k", "1");
             stax::Writer moved(std::move(w));
             moved.param("k", "2");
         },
         repeatedK},
        {"a later attribute repeated",
         [](stax::Writer& w) {
             w.openTag("r");
             w.param("a", "1");
             w.param("k", "2");
             w.param("b", "3");
             w.param("k", "4");
         },
         repeatedK},
        {"the last attribute repeated at once",
         [](stax::Writer& w) {
             w.openTag("r");
             w.param("a", 1);
             w.param("b", 2);
             w.param("k", 3);
             w.paramBool("k", false);
         },
         repeatedK},
        {"on an impair tag",
         [](stax::Writer& w) {
             w.openTag("r");
             w.impairTag("a");
             w.paramGIf("x:y", 1.0);
             w.paramGIf("x:y", 2.0);
         },
         "[Writer.param] The tag already has the attribute \"x:y\"."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(misuseMessage(c.calls), c.message) << c.what;
    }

    // A name counts on its own start tag only, and only once written; the refused attribute
    // leaves nothing behind.
    EXPECT_EQ(write([](stax::Writer& w) {
                  // An empty paramIf and a NaN paramGIf write nothing, so "k" and "j" can still be
                  // added. The refused third "k" writes nothing, and names are tracked per start
                  // tag, so a and b may each have their own "k".
                  w.openTag("r");
                  w.paramIf("k", "");
                  w.paramGIf("j", std::nan(""));
                  w.param("k", "1");
                  w.param("j", "2");
                  EXPECT_THROW(w.param("k", "3"), std::logic_error);
                  w.impairTag("a");
                  w.param("k", "4");
                  w.openTag("b");
                  w.param("k", "5");
                  w.closeTag("b");
                  w.closeTag("r");
              }),
              R"(<r k="1" j="2"><a k="4"/><b k="5"/></r>)");
}

// Refused calls after the root write nothing, so the sink holds only "<r/>".
TEST(StaxWriterMisuse, SecondRootWritesNothing) {
    st::String sink;
    stax::Writer w(sink);
    w.openTag("r");
    w.closeTag("r");
    EXPECT_THROW(w.openTag("s"), std::logic_error);
    EXPECT_THROW(w.text("t"), std::logic_error);
    w.close();
    EXPECT_EQ(sink.data(), "<r/>");
}

// Binding and lifetime -----------------------------------------------------------------------

TEST(StaxWriterLifetime, CloseEndsAPendingStartTagOnly) {
    st::String sink;
    stax::Writer w(sink);
    w.openTag("r");
    w.openTag("a");
    w.param("k", "v");
    // close ends a's pending start tag with ">" but leaves r and a open, then unbinds the stream;
    // a second close does nothing.
    w.close();
    EXPECT_EQ(sink.data(), R"(<r><a k="v">)");
    EXPECT_EQ(w.stream(), nullptr);
    w.close();
    EXPECT_EQ(sink.data(), R"(<r><a k="v">)");

    // A lone impair root is written as a complete empty element.
    EXPECT_EQ(write([](stax::Writer& w) { w.impairTag("r"); }), "<r/>");
    // closeFinally unbinds without ending the pending start tag.
    EXPECT_EQ(write([](stax::Writer& w) {
                  w.openTag("r");
                  w.closeFinally();
              }),
              "<r");
}

TEST(StaxWriterLifetime, OpenFinishesTheOldStreamAndResets) {
    st::String first;
    st::String second;
    stax::Writer w(first);
    w.decoOn("\n", 4);
    w.eolMode(3);
    w.openTag("r");
    // open finishes the old stream, ending the pending start tag, and binds the new one.
    w.open(&second);
    EXPECT_EQ(first.data(), "\n<r>");
    EXPECT_EQ(w.stream(), &second);
    // Depth, indentation and mode start afresh.
    w.openTag("s");
    // LF is written as a reference and without indentation, which shows both mode 0 and no
    // decoration are back in force.
    w.text("a\nb");
    w.closeTag("s");
    w.close();
    EXPECT_EQ(second.data(), "<s>a&#10;b</s>");

    // doOpen leaves the old stream as it is.
    st::String third;
    st::String fourth;
    w.open(&third);
    w.openTag("t");
    // doOpen rebinds without touching the old stream, so "<t" stays unfinished in `third`.
    w.doOpen(&fourth);
    EXPECT_EQ(third.data(), "<t");
    w.openTag("u");
    w.closeTag("u");
    EXPECT_EQ(fourth.data(), "<u/>");
}

TEST(StaxWriterLifetime, FailingToFinishTheOldStreamUnbinds) {
    SwitchableStream broken;
    st::String next;
    stax::Writer w(broken);
    w.openTag("r");
    broken.failing = true;
    // Ending the pending start tag fails, and open unbinds the old stream before the exception
    // reaches the caller.
    EXPECT_THROW(w.open(&next), st::Exception);
    EXPECT_EQ(w.stream(), nullptr);

    stax::Writer v(broken);
    broken.failing = false;
    v.openTag("r");
    broken.failing = true;
    // close behaves the same way: the exception comes out, and the writer is unbound.
    EXPECT_THROW(v.close(), st::Exception);
    EXPECT_EQ(v.stream(), nullptr);
}

TEST(StaxWriterLifetime, MoveTakesEverySetting) {
    st::String sink;
    stax::Writer w(sink);
    w.decoOn("\n", 2);
    w.eolMode(3);
    w.openTag("r");
    w.impairTag("a");
    // The move takes the stream, the decoration, the mode, the depth and the pending impair
    // element, and leaves the source unbound.
    stax::Writer moved(std::move(w));
    EXPECT_EQ(w.stream(), nullptr);
    EXPECT_EQ(moved.stream(), &sink);
    // Mode 3 keeps LF. After the text, r closes without a break before or after it.
    moved.text("x\ny");
    moved.closeTag("r");
    EXPECT_EQ(sink.data(), "\n<r>\n  <a/>x\ny</r>");
}

TEST(StaxWriterLifetime, DestructorFinishesAPendingStartTag) {
    st::String sink;
    {
        stax::Writer w(sink);
        w.openTag("r");
    }
    EXPECT_EQ(sink.data(), "<r>");
}

// Guards -------------------------------------------------------------------------------------

TEST(StaxTag, ClosesOnScopeExitOrWhenAsked) {
    // Each Tag opens its element when constructed and closes it in its destructor.
    EXPECT_EQ(write([](stax::Writer& w) {
                  stax::Tag r(w, "r");
                  {
                      stax::Tag a(w, "a");
                      w.text("t");
                  }
                  stax::Tag b(w, "b");
                  // doClose closes b early; a second call does nothing.
                  b.doClose();
                  b.doClose();
                  // c is destroyed before r, so it closes first, as an empty element inside r.
                  stax::Tag c(w, "c");
              }),
              "<r><a>t</a><b/><c/></r>");
}

TEST(StaxTag, ClosesTagsWhileAnExceptionPropagates) {
    // Caught within the writer's scope: writing goes on outside the elements that were left.
    EXPECT_EQ(write([](stax::Writer& w) {
                  // Each item Tag closes as the exception leaves its block, so writing goes on at
                  // r's level.
                  stax::Tag r(w, "r");
                  for (int i = 0; i < 2; ++i) {
                      try {
                          stax::Tag item(w, "item");
                          w.text("x");
                          throw std::runtime_error("item failed");
                      } catch (const std::runtime_error&) {
                      }
                  }
                  w.textInTag("end", std::string_view("y"));
              }),
              "<r><item>x</item><item>x</item><end>y</end></r>");

    st::String sink;
    // r and a are declared after `outer` and destroyed before it, so both close while the
    // exception propagates.
    stax::Writer outer(sink);
    try {
        stax::Tag r(outer, "r");
        stax::Tag a(outer, "a");
        outer.text("t");
        throw std::runtime_error("generation failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(sink.data(), "<r><a>t</a></r>");

    // A writer abandoned by an exception lets go of its stream without writing.
    st::String other;
    // Unlike normal destruction, which ends the pending start tag, a writer destroyed by an
    // exception leaves "<r" as it is.
    try {
        stax::Writer w(other);
        w.openTag("r");
        throw std::runtime_error("generation failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(other.data(), "<r");
}

// Writes a document from its destructor, which runs while an exception propagates.
struct WritesWhileUnwinding {
    // The sink outlives the object, so the test can read what the destructor wrote.
    st::String& sink;
    // This destructor runs while an exception propagates. The writer and tags it creates still
    // write normally, so an exception in flight alone does not stop them.
    ~WritesWhileUnwinding() {
        stax::Writer w(sink);
        stax::Tag r(w, "r");
        stax::Tag a(w, "a");
    }
};

TEST(StaxTag, GuardsMadeDuringUnwindingStillAct) {
    st::String sink;
    try {
        WritesWhileUnwinding writer{sink};
        throw std::runtime_error("unwind");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(sink.data(), "<r><a/></r>");
}

TEST(StaxTag, DestructorsDropStreamFailuresThatCloseReports) {
    // Destructors must not throw even when the stream fails.
    static_assert(std::is_nothrow_destructible_v<stax::Writer>);
    static_assert(std::is_nothrow_destructible_v<stax::Tag>);
    SwitchableStream sink;
    // The Tag's close fails once the stream is failing; the failure is dropped, and only "<r>t"
    // reaches the sink.
    EXPECT_NO_THROW({
        stax::Writer w(sink);
        stax::Tag r(w, "r");
        w.text("t");
        sink.failing = true;
    });
    EXPECT_EQ(sink.bytes, "<r>t");

    // An owned writer whose stream fails with a start tag pending.
    SwitchableStream pending;
    // The owned writer's destructor cannot end the pending start tag; the failure is dropped.
    auto owned = std::make_unique<stax::Writer>(pending);
    owned->openTag("r");
    pending.failing = true;
    EXPECT_NO_THROW(owned.reset());
    EXPECT_EQ(pending.bytes, "<r");

    // A caller that needs the failure closes first.
    SwitchableStream asked;
    stax::Writer w(asked);
    {
        stax::Tag r(w, "r");
        stax::Tag a(w, "a");
        asked.failing = true;
        // doClose reports the failure to its caller. The guard is then destroyed without throwing.
        EXPECT_THROW(a.doClose(), st::Exception);
    }
    w.closeFinally();
    SwitchableStream closing;
    stax::Writer c(closing);
    c.openTag("r");
    closing.failing = true;
    // close reports the failure, and still unbinds the stream.
    EXPECT_THROW(c.close(), st::Exception);
    EXPECT_EQ(c.stream(), nullptr);

    // While an exception propagates, the tag's failing close is dropped and the first exception
    // arrives.
    SwitchableStream unwinding;
    // The guards' failing closes during unwinding are dropped, so the caller sees the first
    // exception.
    try {
        stax::Writer u(unwinding);
        stax::Tag r(u, "r");
        stax::Tag a(u, "a");
        u.text("t");
        unwinding.failing = true;
        throw std::runtime_error("first");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "first");
    }
    EXPECT_EQ(unwinding.bytes, "<r><a>t");
}

TEST(StaxWriterStream, WriteFailuresPropagate) {
    SwitchableStream sink;
    stax::Writer w(sink);
    w.openTag("r");
    sink.failing = true;
    // Both wide and narrow text report the stream failure as st::Exception.
    EXPECT_THROW(w.text(L"x"), st::Exception);
    EXPECT_THROW(w.text("x"), st::Exception);
    w.closeFinally();
}

// Round trip --------------------------------------------------------------------------------

TEST(StaxWriterRoundTrip, ParserReadsBackWhatWasWritten) {
    // Every character the writer escapes, a line break, a control and non-ASCII text.
    const std::string value = "a&b<c>d\"e'f\tg\r\nh\x01i\xC3\xA9";
    // The control character cannot be carried.
    const std::string readBack = "a&b<c>d\"e'f\tg\r\nh\xEF\xBF\xBDi\xC3\xA9";
    // Holds a character outside the basic plane, '<' and '"', read back as UTF-8.
    const std::wstring wide = L"x\U0001F600<\"";
    st::String sink;
    {
        stax::Writer w(sink);
        w.bom();
        w.docType();
        // Decoration starts after the declaration, so indentation covers only the elements.
        w.decoOn("\n", 2);
        stax::Tag r(w, "r");
        w.param("v", value);
        w.param("w", wide);
        w.param("q", QString::fromStdWString(wide));
        w.param("n", -42);
        w.param("d", 0.1);
        {
            stax::Tag c(w, "c");
            w.text(value);
        }
        // e is an impair element; b is its attribute, and the next tag ends it.
        w.impairTag("e");
        w.paramBool("b", true);
        w.textInTag("t", std::wstring_view(wide));
    }
    // Rewinds the in-memory stream, whose position is at the end after writing, so the parser
    // reads from the start.
    ASSERT_TRUE(sink.seek(0));

    stax::Parser parser(stax::Parser::NO_NS, stax::EntityLib::DFLT);
    parser.open(sink);
    std::vector<std::string> things;
    // Whitespace::Trim drops the indentation text, so only meaningful text remains. Mode 0 wrote
    // CR and LF as references, so the parser reads them back literally.
    while (parser.getRawThing(stax::Whitespace::Trim)) {
        const stax::Parser::Thing& t = parser.current();
        things.push_back(std::to_string(t.kind) + "@" + std::to_string(t.depth) + ":" +
                         t.text.str());
        // The attributes are read while the parser is positioned on r's start tag.
        if (t.kind == stax::Parser::Open && t.text.str() == "r") {
            EXPECT_EQ(parser.paramSv(0, "v"), readBack);
            EXPECT_EQ(parser.paramSv(0, "w"), "x\xF0\x9F\x98\x80<\"");
            EXPECT_EQ(parser.paramSv(0, "q"), "x\xF0\x9F\x98\x80<\"");
            EXPECT_EQ(parser.paramLLDef(0, "n", 0), -42);
            EXPECT_EQ(parser.paramDoubleDef(0, "d", 0), 0.1);
        }
        if (t.kind == stax::Parser::Open && t.text.str() == "e") {
            EXPECT_TRUE(parser.paramBoolDef(0, "b", false));
        }
    }
    const std::string open = std::to_string(stax::Parser::Open);
    const std::string close = std::to_string(stax::Parser::Close);
    const std::string text = std::to_string(stax::Parser::Text);
    // The declaration is reported as Meta. Elements and their text are listed with their depth,
    // the text one level deeper than its element. The impair e appears as an Open followed at once
    // by a Close.
    const std::vector<std::string> expected = {
        std::to_string(stax::Parser::Meta) + "@0:xml",
        open + "@0:r",
        open + "@1:c",
        text + "@2:" + readBack,
        close + "@1:c",
        open + "@1:e",
        close + "@1:e",
        open + "@1:t",
        text + "@2:x\xF0\x9F\x98\x80<\"",
        close + "@1:t",
        close + "@0:r",
    };
    EXPECT_EQ(things, expected);
}

} // namespace
