#pragma once
// One-pass UTF-8 XML writer over a byte stream, and a guard that closes a tag on scope exit.
//
// The caller opens tags, adds attributes to the tag just opened, writes texts and closes tags;
// the writer ends start tags, escapes values, writes line breaks in the chosen form and, when
// asked, indents. Escaped values are always well-formed: invalid UTF-8, broken surrogates and
// characters XML 1.0 does not allow (controls other than tab, LF and CR; U+FFFE, U+FFFF) are
// written as U+FFFD. Names and raw values are written as given. Misuse fails with
// std::logic_error; stream failures come from st::Writer::write and leave the writer's state as
// far as it got.

#include "system/Stream.h"

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace stax {

// How a line break inside a text or attribute value is written, and which line-break text
// indentation uses unless it was fixed:
//   0  each CR and LF as "&#13;" and "&#10;"    (indentation: CR LF)
//   1  CR and LF as they are                    (CR LF)
//   2  CR per line break                        ("\r")
//   3  LF per line break                        ("\n")
//   4  CR LF per line break                     ("\r\n")
//   5  "&#10;" for byte and wide values, CR LF for UTF-16 and wide-ASCII values (CR LF)
//   other values: CR LF per line break          (CR LF)
// From mode 2 on a line break is CR, LF or CR LF within one value; modes 0 and 1 take each CR
// and LF by itself.
using EolMode = int;

class Writer {
public:
    // Values escaped for texts leave the double quote as it is.
    enum EncMode : int {
        encText = 0,
        encAttr = 1,
    };

    Writer();
    explicit Writer(st::Stream& stream);
    // Takes over every setting; `other` keeps no stream.
    Writer(Writer&& other) noexcept;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    // As close(), but never throws: a failure is dropped, so a caller that needs to know calls
    // close() first. While an exception thrown after the writer was made is propagating, it
    // only lets go of the stream.
    ~Writer();

    // Ends a pending start tag on the stream bound so far, then binds `stream` and resets every
    // setting (indentation is set up after open). When ending the tag fails the writer is left
    // unbound and the error propagates.
    void open(st::Stream* stream);
    // Binds and resets without touching the stream bound so far.
    void doOpen(st::Stream* stream);
    // Ends a pending start tag and lets go of the stream; open elements stay open.
    void close();
    // Lets go of the stream, writing nothing.
    void closeFinally();
    // The bound stream, or null; for writing a value after startParam().
    st::Stream* stream() const noexcept { return out_; }

    void bom();
    // <?xml version="1.0" encoding="UTF-8"?> without a line break.
    void docType();

    // Tags ---------------------------------------------------------------------------------

    void openTag(std::string_view name);
    // A tag without content: the next structural call closes it as an empty element.
    void impairTag(std::string_view name);
    // Closes a pending impairTag element first, then the current element: "/>" while its start
    // tag is still open, otherwise the end tag with `name`.
    void closeTag(std::string_view name);
    // Closes the element whose start tag is still open as an empty element.
    void closeTag();
    void closeImpair();
    // Brings the writer between tags: ends an open start tag (or closes an impairTag element).
    // Fails once the root element is closed.
    void requestNormal();
    // Bookkeeping after an element closed.
    void closeDepth();
    // The indentation step alone.
    void writeDeco();

    // Attributes: name="value" on the start tag just opened -------------------------------
    // A name that the start tag has already fails with std::logic_error naming it, writing
    // nothing.

    // " name" only.
    void startParam1(const char* name);
    void startParam1(std::string_view name);
    // ` name="`; the caller writes the value and the closing quote through stream().
    void startParam(const char* name);
    void startParam(std::string_view name);

    void param(const char* name, const char* value);
    void param(const char* name, std::string_view value);
    void param(const char* name, const wchar_t* value);
    void param(const char* name, std::wstring_view value);
    void param(const char* name, const unsigned short* first, const unsigned short* last);
    void param(const char* name, const QString& value);
    // The low byte of each unit as the byte; meant for ASCII text: bytes from 0x80 on are
    // written as U+FFFD.
    void paramWascii(const char* name, const wchar_t* value);
    void paramWascii(const char* name, std::wstring_view value);
    // The value as it is, not escaped.
    void paramRaw(const char* name, const char* value);
    void paramRaw(const char* name, std::string_view value);
    void paramRaw(std::string_view name, std::string_view value);

    // As param, but nothing at all for a null or empty value.
    void paramIf(const char* name, const char* value);
    void paramIf(const char* name, std::string_view value);
    void paramIf(const char* name, const wchar_t* value);
    void paramIf(const char* name, std::wstring_view value);
    void paramIf(const char* name, const unsigned short* first, const unsigned short* last);
    void paramIf(const char* name, const QString& value);

    // Numbers as C's "%d", "%u", "%ld", "%lu", "%lld", "%llu", "%.7g" and "%.17g" write them,
    // whatever the locale.
    void param(const char* name, int value);
    void param(const char* name, unsigned value);
    void param(const char* name, long value);
    void param(const char* name, unsigned long value);
    void param(const char* name, long long value);
    void param(const char* name, unsigned long long value);
    void param(const char* name, float value);
    void param(const char* name, double value);
    void param(std::string_view name, int value);
    void param(std::string_view name, unsigned value);
    void param(std::string_view name, long value);
    void param(std::string_view name, unsigned long value);
    void param(std::string_view name, long long value);
    void param(std::string_view name, unsigned long long value);
    void param(std::string_view name, float value);
    void param(std::string_view name, double value);
    // Nothing for an infinite or NaN value.
    void paramGIf(const char* name, float value);
    void paramGIf(const char* name, double value);
    // "true" or "false".
    void paramBool(const char* name, bool value);
    void paramBool(std::string_view name, bool value);

    // Texts: inside an element only; they suspend indentation until their element closes ---

    void text(const char* value);
    void text(std::string_view value);
    void text(const wchar_t* value);
    void text(std::wstring_view value);
    void text(const unsigned short* first, const unsigned short* last);
    void text(const QString& value);
    void textWascii(const wchar_t* value);
    void textWascii(const std::wstring& value);
    void text(int value);
    void text(unsigned value);
    void text(long value);
    void text(unsigned long value);
    void text(long long value);
    void text(unsigned long long value);
    // The checks and the start-tag ending of a text, writing nothing.
    void startText();
    void markText();

    // <name>value</name>
    void textInTag(const char* name, std::string_view value);
    void textInTag(const char* name, std::wstring_view value);
    void textInTag(const char* name, int value);
    void textInTag(const char* name, unsigned value);
    void textInTag(const char* name, long value);
    void textInTag(const char* name, unsigned long value);
    void textInTag(const char* name, long long value);
    void textInTag(const char* name, unsigned long long value);

    // Bytes written as they are, indented like a tag.
    void rawXml(const char* first, const char* last);
    void rawXml(const char* xml);
    void rawXml(const std::string& xml);

    // Indentation: `lineBreak` and `indent` spaces a level before every tag ------------------

    // `indent` below 1 counts as 1. The line-break text must outlive its use.
    void setDeco(const char* lineBreak, bool fixed, int indent);
    // With the line break of the end-of-line mode.
    void decoOn(int indent);
    // With a fixed line break.
    void decoOn(const char* lineBreak, int indent);
    // Off keeps `indent`.
    void decoOn(bool on, int indent);
    // Also takes the mode's line break for indentation unless that was fixed.
    void eolMode(EolMode mode);
    const char* decoByEolMode() const;
    void rebuildDeco();

private:
    static constexpr int noTextDepth = -1000;

    enum State : int {
        betweenTags = 0,
        startTagOpen = 1,
        startTagWithParams = 2,
        documentDone = 3,
    };

    bool startTagIsOpen() const noexcept {
        return state_ == startTagOpen || state_ == startTagWithParams;
    }
    // requestNormal() without the check for a finished document.
    void endPendingTag();
    // endPendingTag() on the bound stream unless the document is finished; when it fails, lets
    // go of the stream and rethrows.
    void endPendingTagOrLetGo();
    // The bound stream; fails when there is none.
    st::Stream& target();
    void put(std::string_view bytes);
    void requireOpenTag() const;
    // Fails when the open start tag already has an attribute `name`; otherwise notes it.
    void requireNewParam(std::string_view name);
    void requireElement() const;
    // ` name="value"` with the value written by `writeValue`.
    template <typename WriteValue>
    void attribute(std::string_view name, WriteValue&& writeValue);
    template <typename Number>
    void numberParam(std::string_view name, Number value);
    template <typename Number>
    void numberText(Number value);

    void encodeNarrow(const char* first, const char* last, EncMode mode);
    void encodeWide(const wchar_t* first, const wchar_t* last, EncMode mode);
    void encode16(const unsigned short* first, const unsigned short* last, EncMode mode);
    void encodeWascii(const wchar_t* first, const wchar_t* last, EncMode mode);

    st::Stream* out_ = nullptr;
    const char* deco_ = nullptr; // null: no indentation
    int indent_ = 1;
    int depth_ = 0;
    // noTextDepth while indenting; otherwise the depth below the element that received text.
    int textDepth_ = noTextDepth;
    int state_ = betweenTags;
    EolMode eolMode_ = 0;
    bool impair_ = false;
    bool decoFixed_ = false;
    int uncaught_;
    // The attribute names of the open start tag, one after the other, and where each ends: a
    // repeated one is refused. Both keep their capacity from tag to tag.
    std::string paramNames_;
    std::vector<std::size_t> paramEnds_;
};

// Opens a tag and closes it when it goes out of scope, also while an exception propagates. The
// destructor never throws: a caller that needs to know whether the tag was written calls
// doClose(). The name must outlive the guard.
class Tag {
public:
    Tag(Writer& writer, const char* name);
    Tag(const Tag&) = delete;
    Tag& operator=(const Tag&) = delete;
    ~Tag();

    // Closes the tag now.
    void doClose();

private:
    Writer* writer_;
    const char* name_ = nullptr; // null once closed
};

} // namespace stax
