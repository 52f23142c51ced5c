/*
 * Writes XML to a bound st::Stream, driven by depth_ and state_. openTag writes "<name" and leaves
 * the start tag open, so attributes can follow until the next tag, text or raw XML ends it with
 * ">", or with "/>" for an impair tag or an element closed while still empty. Every byte goes
 * through put(), which throws when no stream is bound. With decoration on, writeDeco puts a line
 * break and depth-times-indent spaces before each tag, except inside an element that has received
 * text, which textDepth_ tracks. The names already used in the open start tag are kept in
 * paramNames_ and paramEnds_ to reject repeats, and Tag closes its element when destroyed.
 */
#include "xml/StaxWriter.h"

#include "common/str_encoding.h"
#include "common/str_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <type_traits>
#include <utility>

namespace stax {

namespace {

// Thirty-two spaces, written in pieces by writeDeco, so any indentation is produced without
// allocating.
constexpr std::string_view decoSpaces = "                                ";
static_assert(decoSpaces.size() == 32);

constexpr const char* msgDone = "[stax::Writer] You have closed root tag, XML is done";
constexpr const char* msgDepthZero = "[Writer.closeTag] Depth is 0";
constexpr const char* msgImpairOnly =
    "[Writer.closeTag()] This overload works for impair tags only!";
constexpr const char* msgNoTag = "[Writer.param] Should open a tag.";
constexpr const char* msgTextAtRoot = "[Writer.text] Cannot write text to root";
constexpr const char* msgNoStream = "[stax::Writer] No stream is bound";
constexpr const char* msgRepeatedParam = "[Writer.param] The tag already has the attribute \"";

// Numbers as the C library's printf writes them in the C locale: "%d" and its kin for
// integers, "%.7g" for float and "%.17g" for double.
class NumberText {
public:
    // The fixed significant digits match printf's %.7g and %.17g: for example 1e20 becomes
    // "1e+20", and the double 0.1 becomes "0.10000000000000001".
    template <typename Number>
    explicit NumberText(Number value) {
        std::to_chars_result result;
        if constexpr (std::is_same_v<Number, float>) {
            result = std::to_chars(buffer_, buffer_ + sizeof buffer_, value,
                                   std::chars_format::general, 7);
        } else if constexpr (std::is_same_v<Number, double>) {
            result = std::to_chars(buffer_, buffer_ + sizeof buffer_, value,
                                   std::chars_format::general, 17);
        } else {
            result = std::to_chars(buffer_, buffer_ + sizeof buffer_, value);
        }
        // The buffer holds every value of these types.
        length_ = result.ec == std::errc{} ? static_cast<std::size_t>(result.ptr - buffer_) : 0;
    }

    std::string_view view() const noexcept { return {buffer_, length_}; }

private:
    char buffer_[40];
    std::size_t length_;
};

// A null pointer writes nothing, the same as an empty text.
std::string_view orEmpty(const char* text) {
    return text ? std::string_view(text) : std::string_view();
}

std::wstring_view orEmpty(const wchar_t* text) {
    return text ? std::wstring_view(text) : std::wstring_view();
}

// Reinterprets the QString's UTF-16 code units for the encode16 path.
const unsigned short* utf16Begin(const QString& value) {
    return reinterpret_cast<const unsigned short*>(value.utf16());
}

} // namespace

// Construction and binding -------------------------------------------------------------------

Writer::Writer() : uncaught_(std::uncaught_exceptions()) {}

Writer::Writer(st::Stream& stream) : out_(&stream), uncaught_(std::uncaught_exceptions()) {}

// The moved-from writer loses its stream and depth, so its destructor writes nothing; uncaught_ is
// read afresh because it must match the scope in which the new object is destroyed.
Writer::Writer(Writer&& other) noexcept
    : out_(std::exchange(other.out_, nullptr)), deco_(other.deco_), indent_(other.indent_),
      depth_(std::exchange(other.depth_, 0)), textDepth_(other.textDepth_), state_(other.state_),
      eolMode_(other.eolMode_), impair_(other.impair_), decoFixed_(other.decoFixed_),
      uncaught_(std::uncaught_exceptions()), paramNames_(std::move(other.paramNames_)),
      paramEnds_(std::move(other.paramEnds_)) {}

Writer::~Writer() {
    // While unwinding, the document is abandoned: writing more would only hide the failure.
    if (std::uncaught_exceptions() > uncaught_) {
        closeFinally();
        return;
    }
    try {
        // Only a pending start tag is finished, with ">" or "/>"; elements that are still open get
        // no end tags.
        close();
    } catch (...) {
        // Dropped; close() has let go of the stream.
    }
}

// The tag pending on the old stream is finished first; doOpen then resets every state field, and
// decoration is switched off again.
void Writer::open(st::Stream* stream) {
    endPendingTagOrLetGo();
    doOpen(stream);
}

void Writer::doOpen(st::Stream* stream) {
    out_ = stream;
    deco_ = nullptr;
    indent_ = 1;
    depth_ = 0;
    textDepth_ = noTextDepth;
    state_ = betweenTags;
    eolMode_ = 0;
    impair_ = false;
    decoFixed_ = false;
}

void Writer::close() {
    endPendingTagOrLetGo();
    closeFinally();
}

void Writer::closeFinally() {
    // Nothing is written: depth_ 0 makes a later closeTag throw, and the null stream makes any
    // later write throw.
    depth_ = 0;
    out_ = nullptr;
}

st::Stream& Writer::target() {
    if (!out_) {
        throw std::logic_error(msgNoStream);
    }
    return *out_;
}

void Writer::put(std::string_view bytes) {
    // target() runs even for empty bytes, so writing nothing still fails on an unbound writer.
    st::Stream& out = target();
    if (!bytes.empty()) {
        out.write(bytes.data(), bytes.size());
    }
}

// Document framing ---------------------------------------------------------------------------

void Writer::bom() {
    put(str::bomUtf8);
}

void Writer::docType() {
    put(R"(<?xml version="1.0" encoding="UTF-8"?>)");
}

// Tags ---------------------------------------------------------------------------------------

void Writer::openTag(std::string_view name) {
    // requestNormal finishes a pending start tag and refuses once the root has been closed.
    requestNormal();
    writeDeco();
    put("<");
    put(name);
    ++depth_;
    state_ = startTagOpen;
    // The attribute list restarts for every element, so repeats are only checked within one start
    // tag.
    paramNames_.clear();
    paramEnds_.clear();
}

void Writer::impairTag(std::string_view name) {
    openTag(name);
    // The next write, or any closing call, ends this tag as "/>" on its own, so it never gets
    // content.
    impair_ = true;
}

void Writer::closeTag(std::string_view name) {
    // A pending impair tag is self-closed first, so the name given here closes its parent.
    if (impair_) {
        closeImpair();
    }
    if (depth_ == 0) {
        throw std::logic_error(msgDepthZero);
    }
    --depth_;
    if (startTagIsOpen()) {
        // No content was written, so the element becomes an empty-element tag and the name is not
        // used.
        put("/>");
    } else {
        // This is skipped while textDepth_ is set, so the end tag of an element holding text stays
        // on the text's line.
        writeDeco();
        put("</");
        put(name);
        put(">");
    }
    closeDepth();
}

void Writer::closeTag() {
    if (depth_ == 0) {
        throw std::logic_error(msgDepthZero);
    }
    // Only a start tag that is still open can be closed without a name.
    if (!startTagIsOpen()) {
        throw std::logic_error(msgImpairOnly);
    }
    impair_ = false;
    put("/>");
    --depth_;
    closeDepth();
}

void Writer::closeImpair() {
    impair_ = false;
    if (startTagIsOpen()) {
        put("/>");
        --depth_;
        closeDepth();
    }
}

void Writer::endPendingTagOrLetGo() {
    // There is nothing to finish without a stream or after the root has closed.
    if (!out_ || state_ == documentDone) {
        return;
    }
    try {
        endPendingTag();
    } catch (...) {
        // On failure the stream is let go before rethrowing, so the destructor writes nothing more
        // and later writes throw.
        closeFinally();
        throw;
    }
}

void Writer::endPendingTag() {
    if (impair_) {
        closeImpair();
    } else if (startTagIsOpen()) {
        put(">");
        state_ = betweenTags;
    }
}

void Writer::requestNormal() {
    if (state_ == documentDone) {
        throw std::logic_error(msgDone);
    }
    endPendingTag();
    // Closing an impairTag root finishes the document: nothing may follow it.
    if (state_ == documentDone) {
        throw std::logic_error(msgDone);
    }
}

void Writer::closeDepth() {
    if (depth_ == 0) {
        // The root just closed: a final line break is written only when decoration is on and no
        // text disabled it, and the document is then done.
        if (deco_ && textDepth_ == noTextDepth) {
            put(deco_);
        }
        textDepth_ = noTextDepth;
        state_ = documentDone;
        return;
    }
    // Leaving the element that received text turns decoration back on for the tags that follow.
    if (depth_ == textDepth_) {
        textDepth_ = noTextDepth;
    }
    state_ = betweenTags;
}

void Writer::writeDeco() {
    // Inside text content no line breaks or spaces are added, since they would become part of the
    // text.
    if (!deco_ || textDepth_ != noTextDepth) {
        return;
    }
    put(deco_);
    // openTag calls this before raising depth_, so the root starts at column 0. Example: indent 2
    // at depth 20 gives 40 spaces, one full 32-space piece and then 8.
    auto spaces = static_cast<unsigned long long>(indent_) * static_cast<unsigned>(depth_);
    for (; spaces >= decoSpaces.size(); spaces -= decoSpaces.size()) {
        put(decoSpaces);
    }
    put(decoSpaces.substr(0, spaces));
}

// Attributes ---------------------------------------------------------------------------------

void Writer::requireOpenTag() const {
    if (!startTagIsOpen()) {
        throw std::logic_error(msgNoTag);
    }
}

void Writer::requireNewParam(std::string_view name) {
    // Names are stored back to back, with paramEnds_ holding each end offset: after "id" and
    // "name" the text is "idname" and the ends are 2 and 6. A repeated name throws before anything
    // of it is written.
    const std::string_view names = paramNames_;
    std::size_t begin = 0;
    for (const std::size_t end : paramEnds_) {
        if (names.substr(begin, end - begin) == name) {
            throw std::logic_error(std::string(msgRepeatedParam) + std::string(name) + "\".");
        }
        begin = end;
    }
    paramNames_.append(name);
    paramEnds_.push_back(paramNames_.size());
}

template <typename WriteValue>
void Writer::attribute(std::string_view name, WriteValue&& writeValue) {
    startParam(name);
    writeValue();
    put("\"");
}

void Writer::startParam1(const char* name) {
    startParam1(std::string_view(name));
}

// Writes the space and the name without any value; startParam adds the =" that opens a value.
void Writer::startParam1(std::string_view name) {
    requireOpenTag();
    requireNewParam(name);
    put(" ");
    put(name);
    state_ = startTagWithParams;
}

void Writer::startParam(const char* name) {
    startParam(std::string_view(name));
}

void Writer::startParam(std::string_view name) {
    startParam1(name);
    put("=\"");
}

void Writer::param(const char* name, const char* value) {
    param(name, orEmpty(value));
}

void Writer::param(const char* name, std::string_view value) {
    // encAttr makes encodeNarrow escape the value for use between double quotes.
    attribute(name, [&] { encodeNarrow(value.data(), value.data() + value.size(), encAttr); });
}

void Writer::param(const char* name, const wchar_t* value) {
    param(name, orEmpty(value));
}

void Writer::param(const char* name, std::wstring_view value) {
    attribute(name, [&] { encodeWide(value.data(), value.data() + value.size(), encAttr); });
}

void Writer::param(const char* name, const unsigned short* first, const unsigned short* last) {
    attribute(name, [&] { encode16(first, last, encAttr); });
}

void Writer::param(const char* name, const QString& value) {
    const unsigned short* first = utf16Begin(value);
    param(name, first, first + value.size());
}

void Writer::paramWascii(const char* name, const wchar_t* value) {
    paramWascii(name, orEmpty(value));
}

void Writer::paramWascii(const char* name, std::wstring_view value) {
    attribute(name, [&] { encodeWascii(value.data(), value.data() + value.size(), encAttr); });
}

void Writer::paramRaw(const char* name, const char* value) {
    paramRaw(std::string_view(name), orEmpty(value));
}

void Writer::paramRaw(const char* name, std::string_view value) {
    paramRaw(std::string_view(name), value);
}

void Writer::paramRaw(std::string_view name, std::string_view value) {
    // The value is written unescaped, so it must already be valid inside double quotes.
    attribute(name, [&] { put(value); });
}

void Writer::paramIf(const char* name, const char* value) {
    paramIf(name, orEmpty(value));
}

void Writer::paramIf(const char* name, std::string_view value) {
    // An empty or null value writes no attribute at all, not an empty one.
    if (!value.empty()) {
        param(name, value);
    }
}

void Writer::paramIf(const char* name, const wchar_t* value) {
    paramIf(name, orEmpty(value));
}

void Writer::paramIf(const char* name, std::wstring_view value) {
    if (!value.empty()) {
        param(name, value);
    }
}

void Writer::paramIf(const char* name, const unsigned short* first, const unsigned short* last) {
    // A null first is taken as an empty range.
    if (first && first != last) {
        param(name, first, last);
    }
}

void Writer::paramIf(const char* name, const QString& value) {
    if (!value.isEmpty()) {
        param(name, value);
    }
}

template <typename Number>
void Writer::numberParam(std::string_view name, Number value) {
    // The number is formatted before startParam writes anything.
    const NumberText number(value);
    attribute(name, [&] { put(number.view()); });
}

void Writer::param(const char* name, int value) {
    numberParam(name, value);
}
void Writer::param(const char* name, unsigned value) {
    numberParam(name, value);
}
void Writer::param(const char* name, long value) {
    numberParam(name, value);
}
void Writer::param(const char* name, unsigned long value) {
    numberParam(name, value);
}
void Writer::param(const char* name, long long value) {
    numberParam(name, value);
}
void Writer::param(const char* name, unsigned long long value) {
    numberParam(name, value);
}
void Writer::param(const char* name, float value) {
    numberParam(name, value);
}
void Writer::param(const char* name, double value) {
    numberParam(name, value);
}
void Writer::param(std::string_view name, int value) {
    numberParam(name, value);
}
void Writer::param(std::string_view name, unsigned value) {
    numberParam(name, value);
}
void Writer::param(std::string_view name, long value) {
    numberParam(name, value);
}
void Writer::param(std::string_view name, unsigned long value) {
    numberParam(name, value);
}
void Writer::param(std::string_view name, long long value) {
    numberParam(name, value);
}
void Writer::param(std::string_view name, unsigned long long value) {
    numberParam(name, value);
}
void Writer::param(std::string_view name, float value) {
    numberParam(name, value);
}
void Writer::param(std::string_view name, double value) {
    numberParam(name, value);
}

void Writer::paramGIf(const char* name, float value) {
    // NaN and the infinities write no attribute, so the general format never produces them as
    // text.
    if (std::isfinite(value)) {
        numberParam(name, value);
    }
}

void Writer::paramGIf(const char* name, double value) {
    if (std::isfinite(value)) {
        numberParam(name, value);
    }
}

void Writer::paramBool(const char* name, bool value) {
    paramBool(std::string_view(name), value);
}

void Writer::paramBool(std::string_view name, bool value) {
    attribute(name, [&] { put(value ? "true" : "false"); });
}

// Texts --------------------------------------------------------------------------------------

void Writer::requireElement() const {
    if (depth_ == 0) {
        throw std::logic_error(msgTextAtRoot);
    }
}

void Writer::startText() {
    // Text is allowed only inside an element; requestNormal then ends a pending start tag with
    // ">".
    requireElement();
    requestNormal();
    markText();
}

void Writer::markText() {
    // Only the first text sets this, to the depth of the enclosing element's parent, and until
    // that element closes writeDeco adds nothing, so no whitespace enters mixed content.
    if (deco_ && textDepth_ == noTextDepth) {
        textDepth_ = depth_ - 1;
    }
}

void Writer::text(const char* value) {
    text(orEmpty(value));
}

void Writer::text(std::string_view value) {
    startText();
    encodeNarrow(value.data(), value.data() + value.size(), encText);
}

void Writer::text(const wchar_t* value) {
    text(orEmpty(value));
}

void Writer::text(std::wstring_view value) {
    startText();
    encodeWide(value.data(), value.data() + value.size(), encText);
}

void Writer::text(const unsigned short* first, const unsigned short* last) {
    startText();
    encode16(first, last, encText);
}

void Writer::text(const QString& value) {
    const unsigned short* first = utf16Begin(value);
    text(first, first + value.size());
}

void Writer::textWascii(const wchar_t* value) {
    const std::wstring_view view = orEmpty(value);
    startText();
    encodeWascii(view.data(), view.data() + view.size(), encText);
}

void Writer::textWascii(const std::wstring& value) {
    startText();
    encodeWascii(value.data(), value.data() + value.size(), encText);
}

template <typename Number>
void Writer::numberText(Number value) {
    const NumberText number(value);
    // This goes through text(), so like any text it needs an open element.
    text(number.view());
}

void Writer::text(int value) {
    numberText(value);
}
void Writer::text(unsigned value) {
    numberText(value);
}
void Writer::text(long value) {
    numberText(value);
}
void Writer::text(unsigned long value) {
    numberText(value);
}
void Writer::text(long long value) {
    numberText(value);
}
void Writer::text(unsigned long long value) {
    numberText(value);
}

void Writer::textInTag(const char* name, std::string_view value) {
    // An empty value still ends the start tag with ">" through text(), so the result is
    // <name></name> rather than <name/>.
    openTag(name);
    text(value);
    closeTag(name);
}

void Writer::textInTag(const char* name, std::wstring_view value) {
    openTag(name);
    text(value);
    closeTag(name);
}

void Writer::textInTag(const char* name, int value) {
    openTag(name);
    text(value);
    closeTag(name);
}
void Writer::textInTag(const char* name, unsigned value) {
    openTag(name);
    text(value);
    closeTag(name);
}
void Writer::textInTag(const char* name, long value) {
    openTag(name);
    text(value);
    closeTag(name);
}
void Writer::textInTag(const char* name, unsigned long value) {
    openTag(name);
    text(value);
    closeTag(name);
}
void Writer::textInTag(const char* name, long long value) {
    openTag(name);
    text(value);
    closeTag(name);
}
void Writer::textInTag(const char* name, unsigned long long value) {
    openTag(name);
    text(value);
    closeTag(name);
}

void Writer::rawXml(const char* first, const char* last) {
    // Raw XML is decorated like a tag and written unescaped; it changes neither depth_ nor
    // textDepth_.
    requestNormal();
    writeDeco();
    put(std::string_view(first, static_cast<std::size_t>(last - first)));
}

void Writer::rawXml(const char* xml) {
    const std::string_view view = orEmpty(xml);
    rawXml(view.data(), view.data() + view.size());
}

void Writer::rawXml(const std::string& xml) {
    rawXml(xml.data(), xml.data() + xml.size());
}

// Indentation settings -----------------------------------------------------------------------

void Writer::setDeco(const char* lineBreak, bool fixed, int indent) {
    // Only the pointer is kept, so the line-break text must outlive its use; an indent below 1
    // becomes 1.
    deco_ = lineBreak;
    decoFixed_ = fixed;
    indent_ = std::max(indent, 1);
}

void Writer::decoOn(int indent) {
    // Not fixed: the line break follows later eolMode() calls.
    setDeco(decoByEolMode(), false, indent);
}

void Writer::decoOn(const char* lineBreak, int indent) {
    // Fixed: eolMode() leaves this line break as it is.
    setDeco(lineBreak, true, indent);
}

void Writer::decoOn(bool on, int indent) {
    if (on) {
        decoOn(indent);
    } else {
        deco_ = nullptr;
        decoFixed_ = false;
    }
}

void Writer::eolMode(EolMode mode) {
    eolMode_ = mode;
    rebuildDeco();
}

const char* Writer::decoByEolMode() const {
    // Only modes 2, 3 and 4 pick a line break here; any other value uses str::eol.
    switch (eolMode_) {
    case 2:
        return "\r";
    case 3:
        return "\n";
    case 4:
        return "\r\n";
    default:
        return str::eol.c_str();
    }
}

void Writer::rebuildDeco() {
    // Decoration that is switched off stays off, and a fixed line break stays unchanged.
    if (deco_ && !decoFixed_) {
        deco_ = decoByEolMode();
    }
}

// Tag ----------------------------------------------------------------------------------------

Tag::Tag(Writer& writer, const char* name) : writer_(&writer) {
    // The name pointer is kept, not copied, and passed to closeTag later, so it must stay valid
    // for the Tag's life.
    writer.openTag(name);
    name_ = name;
}

Tag::~Tag() {
    // Closed also while unwinding: a caller may catch the exception within the writer's scope
    // and go on writing, which must then happen outside this element.
    try {
        doClose();
    } catch (...) {
        // Dropped: while unwinding the first exception is the one that counts, and otherwise a
        // caller that needs the failure calls doClose() itself.
    }
}

void Tag::doClose() {
    // exchange clears name_ before closing, so a second doClose, or the destructor after an
    // explicit call, writes nothing, even if closeTag threw.
    if (const char* name = std::exchange(name_, nullptr)) {
        writer_->closeTag(name);
    }
}

} // namespace stax
