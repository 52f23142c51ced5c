// Escaping of text and attribute values for stax::Writer.

#include "common/str_encoding_units.h"
#include "common/str_text.h"
#include "xml/StaxWriter.h"
#include "xml/XmlChars.h"

#include <cstdint>
#include <cstring>

namespace stax {

namespace {

// Decides what a character below 0x80 becomes: markup characters as entities, CR and LF by the
// end-of-line mode, a tab as a reference and other controls, which XML cannot carry even as
// references, as U+FFFD. It remembers a CR so that, from mode 2 on, a CR LF pair is one line
// break.
class Escaper {
public:
    // `lineRef`: mode 5 writes "&#10;" per line break rather than CR LF.
    Escaper(EolMode mode, Writer::EncMode enc, bool lineRef)
        : mode_(mode), attr_(enc == Writer::encAttr), lineBreak_(lineBreakOf(mode, lineRef)) {}

    bool special(std::uint32_t c) const noexcept {
        return c < 0x20 || c == '&' || c == '<' || c == '>' || (attr_ && c == '"');
    }

    // For a special character; empty when it is dropped.
    std::string_view replace(std::uint32_t c) {
        if (c == '\r' || c == '\n') {
            return lineBreak(c == '\r');
        }
        afterCr_ = false;
        switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\t':
            return "&#9;";
        default:
            return replacementCharUtf8;
        }
    }

    // For any character written as it is.
    void plain() noexcept { afterCr_ = false; }

private:
    static std::string_view lineBreakOf(EolMode mode, bool lineRef) {
        switch (mode) {
        case 2:
            return "\r";
        case 3:
            return "\n";
        case 4:
            return "\r\n";
        case 5:
            return lineRef ? "&#10;" : std::string_view(str::eol);
        default:
            return str::eol;
        }
    }

    std::string_view lineBreak(bool cr) {
        if (mode_ == 0) {
            return cr ? "&#13;" : "&#10;";
        }
        if (mode_ == 1) {
            return cr ? "\r" : "\n";
        }
        const bool secondOfPair = !cr && afterCr_;
        afterCr_ = cr;
        return secondOfPair ? std::string_view() : lineBreak_;
    }

    EolMode mode_;
    bool attr_;
    bool afterCr_ = false;
    std::string_view lineBreak_;
};

// Collects converted output and writes it in pieces of at least flushAt bytes.
class Stage {
public:
    explicit Stage(st::Stream& out) : out_(out) {}

    void put(std::string_view bytes) {
        if (bytes.empty()) {
            return;
        }
        if (bytes.size() > sizeof buffer_ - used_) {
            flush();
            if (bytes.size() > sizeof buffer_) {
                out_.write(bytes.data(), bytes.size());
                return;
            }
        }
        std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
        flushIfFull();
    }

    void putByte(char c) {
        buffer_[used_++] = c;
        flushIfFull();
    }

    void putCp(std::uint32_t cp) {
        char* pos = buffer_ + used_;
        str::putCpNe(pos, cp);
        used_ = static_cast<std::size_t>(pos - buffer_);
        flushIfFull();
    }

    void flush() {
        if (used_ != 0) {
            out_.write(buffer_, used_);
            used_ = 0;
        }
    }

private:
    static constexpr std::size_t flushAt = 256;

    // Below flushAt between calls, so a code point (4 bytes) always fits.
    void flushIfFull() {
        if (used_ >= flushAt) {
            flush();
        }
    }

    st::Stream& out_;
    char buffer_[flushAt + 16];
    std::size_t used_ = 0;
};

// Escapes the values that `next` yields: code points, str::cpEnd at the end and str::cpInvalid
// for a broken sequence. Broken sequences and characters XML does not allow become U+FFFD. With
// `bytes`, values from 0x80 on are single bytes outside ASCII, which are no UTF-8 either.
template <bool bytes, typename Next>
void encodeValues(st::Stream& out, Escaper escaper, Next next) {
    Stage stage(out);
    for (std::uint32_t value; (value = next()) != str::cpEnd;) {
        if (value < 0x80 && escaper.special(value)) {
            stage.put(escaper.replace(value));
            continue;
        }
        escaper.plain();
        if (value < 0x80) {
            stage.putByte(static_cast<char>(value));
        } else if (bytes || value == str::cpInvalid || !isXmlChar(value)) {
            stage.put(replacementCharUtf8);
        } else {
            stage.putCp(value);
        }
    }
    stage.flush();
}

} // namespace

void Writer::encodeNarrow(const char* first, const char* last, EncMode mode) {
    Escaper escaper(eolMode_, mode, true);
    // Bytes that stay as they are go out in runs; `run` starts the current one.
    const char* run = first;
    const auto replaceRange = [&](const char* from, const char* to, std::string_view with) {
        put(std::string_view(run, static_cast<std::size_t>(from - run)));
        put(with);
        run = to;
    };
    for (const char* pos = first; pos != last;) {
        const auto c = static_cast<unsigned char>(*pos);
        if (c < 0x80) {
            if (escaper.special(c)) {
                replaceRange(pos, pos + 1, escaper.replace(c));
            } else {
                escaper.plain();
            }
            ++pos;
            continue;
        }
        escaper.plain();
        const char* const start = pos;
        const std::uint32_t cp = str::getCp(pos, last);
        if (cp == str::cpInvalid || !isXmlChar(cp)) {
            replaceRange(start, pos, replacementCharUtf8);
        }
    }
    put(std::string_view(run, static_cast<std::size_t>(last - run)));
}

void Writer::encodeWide(const wchar_t* first, const wchar_t* last, EncMode mode) {
    encodeValues<false>(target(), Escaper(eolMode_, mode, true),
                        [&] { return str::getCpT<sizeof(wchar_t)>(first, last); });
}

void Writer::encode16(const unsigned short* first, const unsigned short* last, EncMode mode) {
    encodeValues<false>(target(), Escaper(eolMode_, mode, false),
                        [&] { return str::getCpT<2>(first, last); });
}

void Writer::encodeWascii(const wchar_t* first, const wchar_t* last, EncMode mode) {
    encodeValues<true>(target(), Escaper(eolMode_, mode, false), [&]() -> std::uint32_t {
        if (first == last) {
            return str::cpEnd;
        }
        return static_cast<std::uint32_t>(*first++) & 0xFF;
    });
}

} // namespace stax
