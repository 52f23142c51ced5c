// The reading core of the pull parser: name byte classes, the namespace and entity libraries,
// the input buffer, markup recognition, attributes, namespaces and entity references.

#include "xml/StaxMain.h"

#include "common/str_case.h"
#include "common/str_encoding_units.h"
#include "system/Stream.h"
#include "xml/XmlChars.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace stax {

namespace {

// Byte classes of identifiers: '1' may start one (any byte from 0x80 counts as a letter, so
// multi-byte UTF-8 characters pass unvalidated), '2' may only continue one, '-' ends one.
constexpr std::array<char, 256> makeIdCharTypes() {
    // Every one of the 256 entries is overwritten by the loop, so the zero initialisation only
    // satisfies constexpr.
    std::array<char, 256> types{};
    for (int c = 0; c < 256; ++c) {
        char type = '-';
        if (c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80) {
            type = '1';
        } else if (c == '-' || c == '.' || (c >= '0' && c <= '9')) {
            type = '2';
        }
        types[static_cast<std::size_t>(c)] = type;
    }
    return types;
}

// Built at compile time, so the lookups need no start-up work.
constexpr std::array<char, 256> idCharTypes = makeIdCharTypes();

bool isIdStart(int c) {
    // The c >= 0 test keeps the end-of-input value -1 from indexing the table.
    return c >= 0 && idCharTypes[static_cast<std::size_t>(c)] == '1';
}

bool isIdChar(int c) {
    return c >= 0 && idCharTypes[static_cast<std::size_t>(c)] != '-';
}

bool isBlank(int c) {
    // Every byte below 0x21 counts as blank, control characters included. The end-of-input value
    // -1 does not, so whitespace loops stop there.
    return c >= 0 && c < 0x21;
}

[[noreturn]] void syntaxError(const char* what) {
    throw EXmlSyntax(std::string("XML parsing: ") + what);
}

String emptyView() {
    return {StringMan::DEBUG_EMPTY, StringMan::DEBUG_EMPTY};
}

// Replacement text for any entity name the library does not hold.
const char unknownEntity[] = "?";

} // namespace

// Libraries ----------------------------------------------------------------------------------

int NsLib::add(const char* uri) {
    // Ids grow by one per call. insert_or_assign makes a URI added twice map to the later id.
    if (uri) {
        strings_.append(uri);
    }
    const String copy = strings_.str();
    const int id = nextId_++;
    ids_.insert_or_assign(copy, id);
    return id;
}

int NsLib::find(String uri) const {
    const auto it = ids_.find(uri);
    // 0 stands for no namespace, and is also the result for a URI never added.
    return it != ids_.end() ? it->second : 0;
}

EntityLib::EntityLib() {
    set("quot", "\"");
    set("amp", "&");
    set("apos", "'");
    set("lt", "<");
    set("gt", ">");
}

void EntityLib::set(const char* name, const char* text) {
    const auto it = entities_.find(String(name));
    // A null or empty replacement deletes the entity instead of storing it.
    if (!text || !*text) {
        if (it != entities_.end()) {
            entities_.erase(it);
        }
        return;
    }
    strings_.append(text);
    const String value = strings_.str();
    // A name already present keeps its key and only gets the new value.
    if (it != entities_.end()) {
        it->second = value;
        return;
    }
    if (name) {
        strings_.append(name);
    }
    entities_.emplace(strings_.str(), value);
}

String EntityLib::get(String name) const {
    // An empty name, as from "&;", gets the unknown-entity text.
    if (!name.empty()) {
        const auto it = entities_.find(name);
        if (it != entities_.end()) {
            return it->second;
        }
    }
    return String(unknownEntity);
}

// Built in this order before main: the default entities, then the empty namespace library.
const EntityLib EntityLib::DFLT;
const NsLib Parser::NO_NS;

// Each entry is an expected byte and the entry to fall back to on a mismatch, ending in {0, 0}.
// For "-->": after "--", a third '-' falls back to entry 1, which matches '-', so "--->" still
// ends the comment at its '>'.
const Parser::PrefixFunc Parser::pfCloseComment[4] = {{'-', 0}, {'-', 0}, {'>', 1}, {0, 0}};
const Parser::PrefixFunc Parser::pfCloseCdata[4] = {{']', 0}, {']', 0}, {'>', 1}, {0, 0}};

// Life cycle ---------------------------------------------------------------------------------

Parser::Parser(const NsLib& namespaces, const EntityLib& entities)
    : nsLib_(namespaces), entityLib_(entities), cur_(area_ + kPushbackSize), end_(cur_),
      attributes_(namespaces.nextId()) {
    // Sets the read pointers and clears every piece of per-document state, as open does again.
    init();
}

void Parser::open(st::Stream& stream) {
    stream_ = &stream;
    init();
    // Runs after init, so any bytes it pushes back land in the fresh push-back area.
    trySkipBom();
}

void Parser::init() {
    text_.clear();
    names_.clear();
    depth_ = 0;
    // Reading starts kPushbackSize bytes into area_, leaving room in front for pushed-back bytes.
    cur_ = end_ = area_ + kPushbackSize;
    entered_ = false;
    enteredDepth_ = 0;
    current_ = Thing{};
    // Comment in cached_ means that nothing is held back for the next call.
    cached_.kind = Comment;
    pendingAttributes_.clear();
    stockpile_ = false;
    attributes_.clear();
    whitespace_.reset();
    // Their keys live in names_.
    bindings_.clear();
    bindingStack_.clear();
}

void Parser::trySkipBom() {
    unsigned char bytes[3];
    const int n = getBytes(bytes, 3);
    if (n == 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        return;
    }
    // Fewer than three bytes, or bytes that are not a UTF-8 byte order mark, are put back
    // unchanged.
    ungetBytes(n, bytes);
}

// Bytes ----------------------------------------------------------------------------------------

int Parser::getByte1() {
    // A refill restores the full push-back room in front of the new data.
    cur_ = end_ = area_ + kPushbackSize;
    if (!stream_) {
        return -1;
    }
    // The count is capped at kBufferSize, so end_ never passes the buffer. A read of zero bytes is
    // taken as end of input.
    const unsigned long long n = std::min<unsigned long long>(
        stream_->readNe(cur_, kBufferSize), static_cast<unsigned long long>(kBufferSize));
    end_ = cur_ + n;
    return n != 0 ? *cur_++ : -1;
}

void Parser::ungetByte(int c) {
    // Pushing back end of input does nothing, so callers may return whatever getByte gave.
    if (c < 0) {
        return;
    }
    if (cur_ == area_) {
        throw std::logic_error("stax::Parser: push-back area exhausted");
    }
    *--cur_ = static_cast<unsigned char>(c);
}

int Parser::getBytes(unsigned char* out, int n) {
    int got = 0;
    for (; got < n; ++got) {
        const int c = getByte();
        if (c < 0) {
            break;
        }
        out[got] = static_cast<unsigned char>(c);
    }
    return got;
}

void Parser::ungetBytes(int n, const unsigned char* bytes) {
    if (n <= 0) {
        return;
    }
    if (cur_ - area_ < n) {
        throw std::logic_error("stax::Parser: push-back area exhausted");
    }
    cur_ -= n;
    // The bytes are placed in their original order, so the next read returns bytes[0].
    std::memcpy(cur_, bytes, static_cast<std::size_t>(n));
}

int Parser::storeWhitespaceAndGetChar() {
    for (;;) {
        const int c = getByte();
        if (!isBlank(c)) {
            return c;
        }
        // Kept for Keep mode, where the whitespace becomes text of its own or joins the text that
        // follows.
        whitespace_.append(static_cast<unsigned char>(c));
    }
}

int Parser::skipWhitespaceAndGetChar() {
    int c = getByte();
    while (isBlank(c)) {
        c = getByte();
    }
    return c;
}

bool Parser::skipWhitespace() {
    const int c = skipWhitespaceAndGetChar();
    if (c < 0) {
        return false;
    }
    // The first non-blank byte is returned to the input. The result is false only at end of input.
    ungetByte(c);
    return true;
}

bool Parser::tryReadBytes(const char* s) {
    unsigned char got[kPushbackSize];
    int n = 0;
    for (; s[n] != 0; ++n) {
        if (n == kPushbackSize) {
            throw std::logic_error("stax::Parser::tryReadBytes: pattern too long");
        }
        const int c = getByte();
        // On a mismatch, the differing byte is pushed back first and the matched bytes in front of
        // it. Reading "[CDX" against "[CDATA[" thus leaves "[CDX" unread, in order.
        if (c != static_cast<unsigned char>(s[n])) {
            ungetByte(c);
            ungetBytes(n, got);
            return false;
        }
        got[n] = static_cast<unsigned char>(c);
    }
    return true;
}

void Parser::readUntilBytes(StringMan* store, const PrefixFunc* pf, const char* what) {
    // e counts how many bytes of the terminator have been matched so far.
    int e = 0;
    for (;;) {
        const int c = getByte();
        if (c < 0) {
            throw EXmlSyntax(std::string("XML parsing: EOF found in the middle of ") + what);
        }
        if (store) {
            store->append(static_cast<char>(c));
        }
        // On a mismatch, fall back through the table until the byte matches or no partial match is
        // left.
        while (e != 0 && static_cast<unsigned char>(pf[e].ch) != c) {
            e = pf[e].fallback;
        }
        if (static_cast<unsigned char>(pf[e].ch) == c) {
            ++e;
            if (pf[e].ch == 0) {
                break;
            }
        }
    }
    if (store) {
        // Takes the terminator back off the string being built.
        const unsigned long long length = store->length();
        // On leaving the loop, e equals the full terminator length, three for both tables. min
        // keeps the subtraction from going below zero.
        store->tempStr(length - std::min<unsigned long long>(length, e));
    }
}

// Identifiers --------------------------------------------------------------------------------

String Parser::getIdAfterWhitespace() {
    return getIdAfterFirstChar(skipWhitespaceAndGetChar());
}

String Parser::rqIdAfterWhitespace() {
    return rqIdAfterFirstChar(skipWhitespaceAndGetChar());
}

bool Parser::appendIdAfterFirstChar(int first) {
    if (!isIdStart(first)) {
        // A byte that cannot start a name is returned to the input and nothing is appended.
        ungetByte(first);
        return false;
    }
    text_.append(static_cast<char>(first));
    for (;;) {
        const int c = getByte();
        if (!isIdChar(c)) {
            // The first byte that cannot continue the name, end of input included, stays unread.
            ungetByte(c);
            return true;
        }
        text_.append(static_cast<char>(c));
    }
}

String Parser::getIdAfterFirstChar(int first) {
    if (!appendIdAfterFirstChar(first)) {
        // A null String means no identifier was there; rqIdAfterFirstChar tests for that.
        return {};
    }
    return text_.str();
}

String Parser::rqIdAfterFirstChar(int first) {
    const String id = getIdAfterFirstChar(first);
    if (id.isNull()) {
        syntaxError("identifier required");
    }
    return id;
}

String Parser::getTempIdAfterFirstChar(int first) {
    // Only the bytes appended after this offset form the name, so the text collected before it is
    // untouched.
    const unsigned long long offset = text_.length();
    if (!appendIdAfterFirstChar(first)) {
        return {};
    }
    return text_.tempStr(offset);
}

bool Parser::skipIdAfterFirstChar(int first) {
    // Same rules as appendIdAfterFirstChar, but nothing is stored.
    if (!isIdStart(first)) {
        ungetByte(first);
        return false;
    }
    int c = getByte();
    while (isIdChar(c)) {
        c = getByte();
    }
    ungetByte(c);
    return true;
}

bool Parser::skipIdAfterWhitespace() {
    return skipIdAfterFirstChar(skipWhitespaceAndGetChar());
}

namespace {

[[noreturn]] void charRequired(char wanted, int found) {
    throw EXmlSyntax(std::string("XML parsing: ") + wanted + " required, " +
                     (found < 0 ? std::string("EOF") : std::string(1, static_cast<char>(found))) +
                     " found");
}

} // namespace

void Parser::rqCharImmediate(char c) {
    const int found = getByte();
    // Compared as unsigned char so that bytes from 0x80 match getByte's non-negative values.
    if (found != static_cast<unsigned char>(c)) {
        charRequired(c, found);
    }
}

void Parser::rqCharAfterWhitespace(char c) {
    const int found = skipWhitespaceAndGetChar();
    if (found != static_cast<unsigned char>(c)) {
        charRequired(c, found);
    }
}

void Parser::trimRight(std::string& s) {
    // Uses the same below-0x21 blank test as isBlank.
    while (!s.empty() && static_cast<unsigned char>(s.back()) < 0x21) {
        s.pop_back();
    }
}

std::string Parser::toString(int c) {
    return c < 0 ? std::string("EOF") : std::string(1, static_cast<char>(c));
}

// Texts and references -----------------------------------------------------------------------

int Parser::parseXmlText(int stop, String& out) {
    for (;;) {
        const int c = getByte();
        // The stop byte is consumed but not stored. The result tells the end of input, -1, apart
        // from the stop byte.
        if (c < 0 || c == stop) {
            out = text_.str();
            return c < 0 ? -1 : stop;
        }
        if (c == '&') {
            getXmlEntity();
        } else {
            text_.append(static_cast<char>(c));
        }
    }
}

int Parser::skipXmlText(int stop) {
    for (;;) {
        const int c = getByte();
        if (c < 0) {
            return -1;
        }
        if (c == stop) {
            return stop;
        }
        // Entity references are skipped up to ';' without being checked.
        if (c == '&' && skipXmlEntity() < 0) {
            return -1;
        }
    }
}

int Parser::skipXmlEntity() {
    for (;;) {
        const int c = getByte();
        if (c < 0 || c == ';') {
            return c;
        }
    }
}

void Parser::getXmlEntity() {
    int c = getByte();
    if (c != '#') {
        // A temporary name: the replacement overwrites it.
        const String name = getTempIdAfterFirstChar(c);
        rqCharImmediate(';');
        const String replacement = entityLib_.get(name);
        text_.append(replacement.begin, replacement.end);
        return;
    }
    // A step is an overflow when the value goes down. A value that wraps without going down
    // stays above U+10FFFF and fails as no character, so no wrong character can come of it.
    std::uint32_t value = 0;
    bool digits = false;
    c = getByte();
    // Only a lowercase 'x' selects hex. "&#x41;" gives 0x41, which appends "A".
    if (c == 'x') {
        for (;;) {
            c = getByte();
            if (c < 0) {
                syntaxError("EOF in hex entity");
            }
            if (c == ';') {
                break;
            }
            const int digit = str::hexDigitValue(c);
            if (digit < 0) {
                syntaxError("wrong character in hex entity");
            }
            const std::uint32_t next = value * 16 + static_cast<std::uint32_t>(digit);
            // For example, 0x10000000 * 16 wraps to 0, below the old value, and is reported.
            if (next < value) {
                syntaxError("overflow in hex entity");
            }
            value = next;
            digits = true;
        }
    } else {
        // The decimal loop starts with the byte already read after '#'.
        for (;; c = getByte()) {
            if (c < 0) {
                syntaxError("EOF in decimal entity");
            }
            if (c == ';') {
                break;
            }
            if (c < '0' || c > '9') {
                syntaxError("wrong character in decimal entity");
            }
            const std::uint32_t next = value * 10 + static_cast<std::uint32_t>(c - '0');
            if (next < value) {
                syntaxError("overflow in decimal entity");
            }
            value = next;
            digits = true;
        }
    }
    // "&#;" and "&#x;" reach this point with no digit read.
    if (!digits) {
        syntaxError("character reference without digits");
    }
    if (!isXmlChar(value)) {
        syntaxError("character reference to a character XML does not allow");
    }
    char bytes[4];
    char* end = bytes;
    // putCpNe advances end past the encoded bytes; four bytes hold any code point that isXmlChar
    // accepts.
    str::putCpNe(end, value);
    text_.append(bytes, end);
}

// Markup -------------------------------------------------------------------------------------

void Parser::getXmlThing(Thing& t) {
    const int c = getByte();
    if (c < 0) {
        syntaxError("EOF after <");
    }
    // Comments and CDATA do not close the text, so text around them can continue as one piece.
    if (c == '!') {
        getXmlSpecial(t);
        return;
    }
    // Names and values are closed strings of their own, so the text read so far is closed first.
    closeCollectedText();
    if (c == '?') {
        getXmlMeta(t);
        return;
    }
    // The byte goes back so that getXmlTag can see a '/' or the first byte of the name.
    ungetByte(c);
    getXmlTag(t);
}

void Parser::getXmlSpecial(Thing& t) {
    if (tryReadBytes("--")) {
        t.kind = Comment;
        // A comment's content is discarded.
        readUntilBytes(nullptr, pfCloseComment, "comment");
        return;
    }
    if (tryReadBytes("[CDATA[")) {
        // Joins the text being built, after the whitespace read ahead of it in Keep mode.
        t.kind = Text;
        appendWhitespaceReadAhead();
        readUntilBytes(&text_, pfCloseCdata, "CDATA");
        return;
    }
    // Inside element content a declaration ends the text before it.
    closeCollectedText();
    t.kind = Special;
    t.depth = depth_;
    t.ns = 0;
    // The declaration keyword is skipped and not kept; t.text holds only what follows it.
    if (!skipIdAfterWhitespace()) {
        syntaxError("identifier required");
    }
    // Brackets are not tracked: the first '>' ends the declaration.
    for (int c = skipWhitespaceAndGetChar(); c >= 0 && c != '>'; c = getByte()) {
        if (c == '&') {
            getXmlEntity();
        } else {
            text_.append(static_cast<char>(c));
        }
    }
    t.text = text_.str();
    t.text.trimRightNts();
}

void Parser::getXmlMeta(Thing& t) {
    t.kind = Meta;
    t.depth = depth_;
    t.ns = 0;
    // A processing instruction's target becomes its text, and its pseudo-attributes are read
    // without namespace handling.
    t.text = rqIdAfterWhitespace();
    getXmlParams(false);
    rqCharAfterWhitespace('?');
    rqCharImmediate('>');
}

void Parser::getXmlTag(Thing& t) {
    int c = skipWhitespaceAndGetChar();
    if (c < 0) {
        syntaxError("identifier required");
    }
    if (c == '/') {
        // A closing tag needs an open element. depth_ is then lowered to that element's own depth.
        if (depth_ < 1) {
            syntaxError("closing tag outside root tag");
        }
        // Nesting is tracked by depth alone; the name is not compared with the open element.
        --depth_;
        t.kind = Close;
        t.depth = depth_;
        const String name = rqIdAfterWhitespace();
        const int next = skipWhitespaceAndGetChar();
        if (isIdStart(next)) {
            syntaxError("found attributes in closing tag");
        }
        // The byte after the name goes back for the '>' check below.
        ungetByte(next);
        resolveTagName(t, name);
    } else {
        t.kind = Open;
        t.depth = depth_;
        const String name = rqIdAfterFirstChar(c);
        getXmlParams(true);
        // After the tag's own declarations took effect.
        resolveTagName(t, name);
        // Prefixed attributes are filed only once all of the tag's declarations are in force.
        transformNsParams();
        ++depth_;
    }
    c = skipWhitespaceAndGetChar();
    if (c == '>') {
        return;
    }
    if (c == '/') {
        if (t.kind == Close) {
            syntaxError("tag was closed twice");
        }
        // An empty-element tag opens and closes at once. For "<a/>" at depth 0, depth_ goes to 1
        // and back to 0.
        --depth_;
        rqCharAfterWhitespace('>');
        // When the tag was read into cached_ itself, Empty marks it so that getRawThing later
        // splits it into Open and Close. Otherwise current_ gives the Open and cached_ keeps the
        // Close.
        if (&t == &cached_) {
            t.kind = Empty;
        } else {
            cached_ = t;
            cached_.kind = Close;
        }
        return;
    }
    if (c < 0) {
        syntaxError("EOF in tag");
    }
    syntaxError("Unknown character in tag");
}

void Parser::resolveTagName(Thing& t, String name) const {
    t.text = name;
    // An unbound prefix leaves t.text as the full name, with namespace 0.
    t.ns = prefixToNs(name, t.text, true);
}

void Parser::getXmlParams(bool withNamespaces) {
    for (;;) {
        const String name = getIdAfterWhitespace();
        // The list ends at the first byte that cannot start a name, which stays unread.
        if (name.isNull()) {
            return;
        }
        rqCharAfterWhitespace('=');
        const int quote = skipWhitespaceAndGetChar();
        if (quote != '"' && quote != '\'') {
            throw EXmlSyntax("XML parsing: Quote required, " + toString(quote) + " found.");
        }
        // The end of input ends the value; the tag then fails.
        String value;
        parseXmlText(quote, value);
        if (!withNamespaces) {
            attributes_.add(0, name, value);
        } else if (name == "xmlns") {
            addNs(emptyView(), value, depth_);
        } else if (name.startsWith("xmlns")) {
            // "xmlns:a" binds prefix "a". Plain "xmlns:" and names such as "xmlnsx" are kept as
            // ordinary attributes.
            if (name.size() > 6 && name.begin[5] == ':') {
                addNs(name.substr(6), value, depth_);
            } else {
                attributes_.add(0, name, value);
            }
        } else if (const char* colon = name.contains(':');
                   colon && colon != name.begin && colon + 1 != name.end) {
            pendingAttributes_.push({name, value});
        } else {
            // An unprefixed attribute has no namespace, even under a default namespace.
            attributes_.add(0, name, value);
        }
    }
}

void Parser::addNs(String prefix, String uri, int depth) {
    int id = nsLib_.find(uri);
    // A URI added to the library after this parser was built has no attribute tree here.
    if (id >= attributes_.treeCount()) {
        id = 0;
    }
    auto entry = bindings_.find(prefix);
    if (entry == bindings_.end()) {
        // An unknown URI for a prefix not yet bound changes nothing.
        if (id == 0) {
            return;
        }
        // The key gets its own copy in names_, which init clears together with bindings_.
        names_.append(prefix.begin, prefix.end);
        entry = bindings_.emplace(names_.str(), 0).first;
        // kNewBinding tells popBindings to erase the entry rather than restore an id.
        bindingStack_.push({entry, kNewBinding, depth});
    } else {
        // An unknown URI binds a known prefix to no namespace for this element's scope.
        bindingStack_.push({entry, entry->second, depth});
    }
    entry->second = id;
}

void Parser::popBindings(int depth) {
    // Undoes each binding made at this depth or deeper, newest first. A Close carries its
    // element's depth, which is the depth_ at which the element's declarations were added.
    while (!bindingStack_.empty() && bindingStack_.top().depth >= depth) {
        const StackItem& item = bindingStack_.top();
        if (item.previousId == kNewBinding) {
            bindings_.erase(item.entry);
        } else {
            item.entry->second = item.previousId;
        }
        bindingStack_.pop();
    }
}

void Parser::transformNsParams() {
    for (unsigned long long i = 0; i < pendingAttributes_.count(); ++i) {
        const NsItem& item = pendingAttributes_[i];
        const char* colon = item.name.contains(':');
        const auto entry = bindings_.find(String(item.name.begin, colon));
        // A prefix that is unbound, or bound to no namespace, leaves the attribute under its full
        // name with namespace 0.
        if (entry != bindings_.end() && entry->second != 0) {
            attributes_.add(entry->second, String(colon + 1, item.name.end), item.value);
        } else {
            attributes_.add(0, item.name, item.value);
        }
    }
    // Filed: they must not be filed again with a later tag while stockpile keeps the store.
    pendingAttributes_.clear();
}

int Parser::prefixToNs(String name, String& local, bool useDefault) const {
    const char* colon = name.contains(':');
    // With no prefix and no default lookup, the name has no namespace and local is left alone.
    if (!colon && !useDefault) {
        return 0;
    }
    const auto entry = bindings_.find(colon ? String(name.begin, colon) : emptyView());
    // local stays unchanged when the prefix is not bound.
    if (entry == bindings_.end()) {
        return 0;
    }
    local = colon ? String(colon + 1, name.end) : name;
    return entry->second;
}

void Parser::skipXmlParams() {
    while (skipIdAfterWhitespace()) {
        rqCharAfterWhitespace('=');
        const int quote = skipWhitespaceAndGetChar();
        if (quote != '"' && quote != '\'') {
            throw EXmlSyntax("XML parsing: Quote required, " + toString(quote) + " found.");
        }
        skipXmlText(quote);
    }
}

void Parser::collectXmlText(Whitespace ws) {
    bool closed = false;
    for (;;) {
        const int c = getByte();
        if (c < 0) {
            break;
        }
        if (c == '&') {
            getXmlEntity();
            continue;
        }
        if (c == '<') {
            getXmlThing(cached_);
            // Anything below Open is folded back into "nothing cached" and the text goes on.
            if (cached_.kind < Open) {
                // A comment, or a CDATA section that joined the text.
                cached_.kind = Comment;
                continue;
            }
            // getXmlThing closed the text before reading the markup's names.
            closed = true;
            break;
        }
        text_.append(static_cast<char>(c));
    }
    if (!closed) {
        closeCollectedText();
    }
    current_.kind = Text;
    current_.ns = 0;
    if (ws == Whitespace::Trim) {
        current_.text.trimRightNts();
    }
}

// Things -------------------------------------------------------------------------------------

bool Parser::getRawThing(Whitespace ws) {
    // After the root element closes, depth_ is -1000 and every later call returns false.
    if (depth_ < 0) {
        return false;
    }
    if (cached_.kind != Comment) {
        // A thing held back keeps its name, text and attributes: nothing is cleared.
        current_ = cached_;
        // An Empty thing is handed out as Open now, with its Close kept for the next call.
        if (cached_.kind == Empty) {
            current_.kind = Open;
            cached_.kind = Close;
        } else {
            cached_.kind = Comment;
        }
    } else if (!readThing(ws)) {
        return false;
    }
    // Text is allowed only inside the root element.
    if (current_.kind == Text && current_.depth < 1) {
        syntaxError("text outside root tag");
    }
    if (current_.kind == Close) {
        popBindings(current_.depth);
        if (depth_ == 0) {
            // Closing the root element ends the document; the sentinel stops further reading.
            depth_ = -1000;
        }
    }
    return true;
}

bool Parser::readThing(Whitespace ws) {
    attributes_.clear();
    // In stockpile mode, text_ and the pending attributes survive across things.
    if (!stockpile_) {
        text_.clear();
        pendingAttributes_.clear();
    }
    current_.depth = cached_.depth = depth_;
    whitespace_.reset();
    for (;;) {
        // Whitespace accumulates across comments.
        const int c = ws == Whitespace::Keep && depth_ >= 1 ? storeWhitespaceAndGetChar()
                                                            : skipWhitespaceAndGetChar();
        if (c < 0) {
            // End of input outside the root element is a normal end; inside it, it is an error.
            if (depth_ < 1) {
                return false;
            }
            syntaxError("unexpected EOF");
        }
        if (c != '<') {
            // The byte goes back so that collectXmlText reads the text from its start, behind the
            // whitespace already read.
            ungetByte(c);
            appendWhitespaceReadAhead();
            collectXmlText(ws);
            return true;
        }
        getXmlThing(current_);
        if (current_.kind == Comment) {
            continue;
        }
        if (current_.kind == Text) {
            // A CDATA section, with the whitespace before it; text after it joins it.
            collectXmlText(ws);
            return true;
        }
        // Whitespace read before markup is delivered first as a Text thing, with the markup held
        // back in cached_.
        if (whitespace_.length() != 0) {
            deliverWhitespaceFirst();
        }
        return true;
    }
}

void Parser::appendWhitespaceReadAhead() {
    text_.append(whitespace_.data(), whitespace_.data() + whitespace_.length());
    whitespace_.reset();
}

void Parser::deliverWhitespaceFirst() {
    if (current_.kind == Open && cached_.kind == Close) {
        // An empty-element tag: both halves follow the whitespace.
        cached_ = current_;
        cached_.kind = Empty;
    } else {
        cached_ = current_;
    }
    current_.kind = Text;
    current_.ns = 0;
    // Whitespace before a closing tag lies inside that element, one level deeper. For "<a> </a>",
    // the Close has depth 0 and the whitespace depth 1.
    current_.depth = cached_.depth + (cached_.kind == Close ? 1 : 0);
    // Terminates the whitespace so that its view can serve as the text.
    whitespace_.append0();
    current_.text = whitespace_.view();
}

void Parser::unget() {
    if (current_.kind == Comment) {
        return;
    }
    // Only the thing last returned can be pushed back, while depth_ still matches it.
    if (depth_ != current_.depth) {
        // An opening tag that is not empty has already opened its element.
        throw EXmlLogic("XML parsing: cannot unget, depth mismatch");
    }
    if (cached_.kind == Comment) {
        cached_ = current_;
        return;
    }
    // An Open whose own Close is still cached is put back as a single Empty thing.
    if (current_.kind == Open && cached_.kind == Close && cached_.ns == current_.ns &&
        cached_.text == current_.text) {
        cached_ = current_;
        cached_.kind = Empty;
        return;
    }
    throw EXmlLogic("XML parsing: cannot unget, something is already cached");
}

void Parser::stockpileOff() {
    stockpile_ = false;
    // When a thing is still held back, its text and attributes stay in the store and are not
    // cleared.
    if (cached_.kind == Comment) {
        text_.clear();
        pendingAttributes_.clear();
    }
}

} // namespace stax
