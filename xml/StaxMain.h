#pragma once
// A pull parser for UTF-8 XML over a byte stream. The caller pulls one thing at a time (text,
// opening or closing tag, processing instruction, declaration) and asks about the current one;
// nothing is built as a tree. Names, texts and attribute values are views into the parser's own
// stores, valid until it reads its next thing.
//
// Navigation works on a level: the children of the element last entered. Reads on a level skip
// deeper content, and the closing tag of the entered element ends the level.
//
// Errors are exceptions derived from std::logic_error: EXmlSyntax for malformed input, EXmlRq for
// a required tag or attribute that is missing, EXmlLogic for misuse; plain std::logic_error for
// the root check and the expected-order reader.

#include "xml/StaxStringMan.h"

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace st {
class Stream;
}

namespace stax {

class EXml : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class EXmlSyntax : public EXml {
public:
    using EXml::EXml;
};

class EXmlRq : public EXml {
public:
    using EXml::EXml;
};

class EXmlLogic : public EXml {
public:
    using EXml::EXml;
};

// Whitespace means every byte below 0x21.
enum class Whitespace : int {
    // Inside the root, whitespace between markup is a text thing; texts keep their blanks.
    Keep = 0,
    // Whitespace before a thing is skipped, blank stretches give no thing, texts lose trailing
    // blanks. Any other non-zero value skips leading whitespace but keeps trailing.
    Trim = 1,
};

// The namespace URIs an application recognises: ids from 1, 0 meaning no namespace. Every URI
// must be added before the parsers that use the library are constructed; parsers only read it.
class NsLib {
public:
    NsLib() = default;
    NsLib(const NsLib&) = delete;
    NsLib& operator=(const NsLib&) = delete;

    // A URI already present is mapped to the new id; ids are never reused.
    int add(const char* uri);
    // 0 for an unknown URI.
    int find(String uri) const;
    int nextId() const { return nextId_; }

private:
    StringMan strings_{512};
    std::map<String, int> ids_;
    int nextId_ = 1;
};

// Named entities and their replacement texts.
class EntityLib {
public:
    // quot, amp, apos, lt and gt.
    static const EntityLib DFLT;

    EntityLib();
    EntityLib(const EntityLib&) = delete;
    EntityLib& operator=(const EntityLib&) = delete;

    // A null or empty text removes the name.
    void set(const char* name, const char* text);
    // "?" for an unknown name.
    String get(String name) const;

private:
    StringMan strings_{512};
    std::map<String, String> entities_;
};

class AutoLeave;

class Parser {
public:
    enum Kind : int {
        Comment = 0, // recognised and skipped, never delivered
        Text = 1,
        Open = 2,
        Close = 3,
        Meta = 4,    // "<?" target attributes "?>", the XML declaration included
        Special = 5, // "<!" keyword content ">"
        Empty = 7,   // an empty-element tag held back, delivered as Open then Close
    };

    struct Thing {
        int kind = Comment;
        // Tags: the number of enclosing elements (the root's tags 0); texts: the number of
        // elements they lie in.
        int depth = 0;
        int ns = 0;
        // Tag name without a bound prefix, the text, a Meta's target or a Special's content.
        String text;
    };

    // A pattern to scan for: one entry per byte, then an entry with byte 0; on a mismatch the
    // scan goes on comparing with entry `fallback`.
    struct PrefixFunc {
        char ch;
        unsigned char fallback;
    };
    static const PrefixFunc pfCloseComment[4];
    static const PrefixFunc pfCloseCdata[4];

    static const NsLib NO_NS;

    // The libraries must outlive the parser; attribute trees are made for the ids below
    // namespaces.nextId() now.
    Parser(const NsLib& namespaces, const EntityLib& entities);
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    // Does not touch the stream.
    virtual ~Parser() = default;

    // Starts reading the stream (which must outlive the reading) from its position, skipping a
    // UTF-8 byte-order mark.
    void open(st::Stream& stream);
    void init();
    void trySkipBom();

    // The next thing into current(); false when the document is finished or the input ended
    // outside the root element.
    virtual bool getRawThing(Whitespace ws);
    // The next getRawThing delivers the current thing again.
    void unget();
    void stockpileOff();

    const Thing& current() const { return current_; }
    // Elements open; negative once the root has closed.
    int depth() const { return depth_; }
    int enteredDepth() const { return enteredDepth_; }
    bool entered() const { return entered_; }

    // Navigation -----------------------------------------------------------------------------

    // Any thing on the level.
    bool getThing(Whitespace ws);
    // The next opening tag on the level (in namespace ns, with that name).
    bool getTag();
    bool getTag(int ns);
    bool getTag(int ns, String name);
    void rqTag();
    void rqTag(int ns, const char* name);
    // 1: a text (possibly empty) in current(); 2: an opening tag.
    int getTextOrTag();
    // False when an opening tag came first; it is then delivered again by the next read.
    bool getText();

    void enterTag();
    AutoLeave enterTagAuto();
    virtual void leaveTag();
    void raiseToDepth(int d);
    void rqRoot();
    void enterRoot();
    bool getTagEnter(int ns, const char* name);
    AutoLeave getTagEnterAuto(int ns, const char* name);
    // Depth-first search that enters every element on the way; true with the tag entered.
    bool traverseToTag(const char* name);
    // The text right inside the tag just entered.
    String textWithin();
    // The texts of every element `name` (namespace ns) within the current level's element,
    // except inside elements whose names are in skip.
    std::string concatTextWithinTag(int ns, String name);
    std::string concatTextWithinTag(int ns, String name, const std::set<String>& skip);

    // Attributes of the current opening tag; any other thing has none --------------------------

    bool paramIs(int ns, const char* name, const char* value) const;
    bool paramIs(int ns, const std::string& name, const std::string& value) const;
    const String* paramOrNull(int ns, const char* name) const;
    bool queryParam(int ns, const char* name, String& out) const;
    // The value is copied into storage, which out then views.
    bool queryParam(int ns, const char* name, String& out, std::string& storage) const;
    bool queryParam(int ns, const char* name, std::string& out) const;
    bool queryParam(int ns, const char* name, std::wstring& out) const;
    String paramDef(int ns, const char* name, const char* def) const;
    String paramDef(int ns, std::string_view name, const char* def) const;
    std::string_view paramDefSv(int ns, const char* name, std::string_view def) const;
    // EXmlRq when absent.
    String param(int ns, const char* name) const;
    String param(const char* name) const;
    std::string_view paramSv(int ns, const char* name) const;
    std::string_view paramSv(const char* name) const;

    // Decimal numbers as the C library reads them; def when absent, empty or not wholly a
    // number. int, unsigned, long and unsigned long read 32-bit values.
    int paramIntDefIn(int ns, String name, int def) const;
    unsigned paramUintDefIn(int ns, String name, unsigned def) const;
    long paramLongDef(int ns, const char* name, long def) const;
    unsigned long paramUlongDef(int ns, const char* name, unsigned long def) const;
    long long paramLLDef(int ns, const char* name, long long def) const;
    unsigned long long paramUllDef(int ns, const char* name, unsigned long long def) const;
    // Also def for an infinite or NaN result.
    float paramFloatDefIn(int ns, String name, float def) const;
    double paramDoubleDef(int ns, const char* name, double def) const;
    // The first byte decides: 0 F N f n false, 1 T Y t y true, anything else def.
    bool paramBoolDef(int ns, const char* name, bool def) const;
    bool paramBoolDef(int ns, std::string_view name, bool def) const;

protected:
    // A prefixed attribute waiting for its namespace.
    struct NsItem {
        String name;
        String value;
    };
    using Bindings = std::map<String, int>;
    // One namespace binding to undo when the element that declared it closes.
    struct StackItem {
        Bindings::iterator entry;
        int previousId; // kNewBinding: the entry was created by this binding
        int depth;
    };
    static constexpr int kNewBinding = -1;

    static constexpr int kPushbackSize = 16;
    static constexpr int kBufferSize = 4096;

    // Bytes: -1 is the end of input --------------------------------------------------------------

    int getByte() { return cur_ != end_ ? *cur_++ : getByte1(); }
    void ungetByte(int c);
    int getByte1();
    int getBytes(unsigned char* out, int n);
    void ungetBytes(int n, const unsigned char* bytes);
    int storeWhitespaceAndGetChar();
    // The first byte above 0x20, consumed, or -1.
    int skipWhitespaceAndGetChar();
    bool skipWhitespace();
    bool tryReadBytes(const char* s);
    void readUntilBytes(StringMan* store, const PrefixFunc* pf, const char* what);

    // Identifiers ------------------------------------------------------------------------------

    String getIdAfterWhitespace();
    String rqIdAfterWhitespace();
    // Appends the identifier that `first` starts to text_; false, with `first` put back, when
    // `first` cannot start one.
    bool appendIdAfterFirstChar(int first);
    String getIdAfterFirstChar(int first);
    String rqIdAfterFirstChar(int first);
    String getTempIdAfterFirstChar(int first);
    bool skipIdAfterFirstChar(int first);
    bool skipIdAfterWhitespace();
    void rqCharImmediate(char c);
    void rqCharAfterWhitespace(char c);

    // Markup -----------------------------------------------------------------------------------

    int parseXmlText(int stop, String& out);
    int skipXmlText(int stop);
    int skipXmlEntity();
    void skipXmlParams();
    void getXmlThing(Thing& t);
    void getXmlSpecial(Thing& t);
    void getXmlMeta(Thing& t);
    void getXmlTag(Thing& t);
    void getXmlParams(bool withNamespaces);
    void collectXmlText(Whitespace ws);
    // Reads the next thing from the input into current_; false at the end of the document.
    bool readThing(Whitespace ws);
    // Whitespace read ahead of markup becomes the current thing; the markup waits in cached_.
    void deliverWhitespaceFirst();
    // Whitespace read ahead of a text or CDATA section starts that text.
    void appendWhitespaceReadAhead();
    void getXmlEntity();
    void addNs(String prefix, String uri, int depth);
    void transformNsParams();
    int prefixToNs(String name, String& local, bool useDefault) const;
    // The text collected so far becomes the current thing's text.
    void closeCollectedText() { current_.text = text_.str(); }
    void resolveTagName(Thing& t, String name) const;
    // The pending namespace bindings of elements at or below depth are undone.
    void popBindings(int depth);

    static void trimRight(std::string& s);
    static std::string toString(int c);

    // Navigation helpers -----------------------------------------------------------------------

    bool levelClosed() const { return depth_ < enteredDepth_ && !entered_; }
    // A navigation read of the next thing on the level that `accept` takes.
    template <typename Accept>
    bool findOnLevel(Whitespace ws, Accept accept);
    // The current opening tag goes back into the look-ahead slot; its element stays open.
    void putBackOpen();
    const String* attribute(int ns, String name) const;

    Thing current_;
    Thing cached_; // look-ahead slot; kind Comment means empty
    const NsLib& nsLib_;
    const EntityLib& entityLib_;
    st::Stream* stream_ = nullptr;
    int depth_ = 0; // -1000 once the root has closed
    // Pushed-back bytes go below the read position, so up to kPushbackSize bytes can be pushed
    // back across a refill.
    unsigned char area_[kPushbackSize + kBufferSize];
    unsigned char* cur_;
    unsigned char* end_;
    bool entered_ = false;
    bool stockpile_ = false; // keeps the text store across reads
    int enteredDepth_ = 0;
    StringSpace whitespace_;
    StringTrees attributes_;
    Bindings bindings_; // prefix -> id; the default namespace under the empty prefix
    Stack<StackItem> bindingStack_;
    StringMan text_{512};
    StringMan names_{512}; // keys of bindings_
    Stack<NsItem> pendingAttributes_;
};

// Leaves the level it holds when it goes out of scope, unless an exception is propagating. The
// destructor never throws: a caller that needs to know whether leaving failed calls leave().
class AutoLeave {
public:
    AutoLeave() = default;
    explicit AutoLeave(Parser* parser) : parser_(parser) {}
    AutoLeave(AutoLeave&& other) noexcept : parser_(other.parser_) { other.parser_ = nullptr; }
    AutoLeave& operator=(AutoLeave&& other);
    AutoLeave(const AutoLeave&) = delete;
    AutoLeave& operator=(const AutoLeave&) = delete;
    ~AutoLeave();

    void leave();

private:
    Parser* parser_ = nullptr;
};

// Reads the children of the current level in an expected order of names.
class Order {
public:
    // names: ending with a null pointer; must outlive the Order.
    Order(Parser& parser, int ns, const char* const* names);
    Order(Parser& parser, const char* const* names);

    void init();
    void rewind();
    bool nextInner();
    // name must be the name expected next; true when that tag is the current thing.
    bool next(const char* name);
    // Skips ahead to the next position expecting name.
    bool ahead(const char* name);
    bool rqNext(const char* name);
    Parser& rqNextEnter(const char* name);
    bool nextEnter(const char* name);
    bool aheadEnter(const char* name);
    AutoLeave nextEnterAuto(const char* name);
    void repeatTo(int n);

private:
    static constexpr int kLevelEnded = 2147483647;

    Parser& parser_;
    const char* const* names_;
    int ns_;
    int current_ = -1; // index of the tag last read
    int position_ = 0; // index of the name expected next
    int count_ = 0;
    std::map<String, int> index_; // the first index of each name
};

// A parser that consumes closing tags eagerly when a level is left, and on destruction reads on
// to the root's closing tag (so the stream must outlive it).
class QbParser : public Parser {
public:
    using Parser::Parser;
    ~QbParser() override;

    bool getRawThing(Whitespace ws) override;
    void leaveTag() override;

private:
    bool closeConsumed_ = false; // the current closing tag already ended a level
};

} // namespace stax
