// Escaping of text and attribute values for stax::Writer.

#include "common/str_encoding_units.h"
#include "common/str_text.h"
#include "xml/StaxWriter.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace stax {

namespace {

// Decides what a character below 0x80 becomes: markup characters as entities, CR and LF by the
// end-of-line mode, other controls as decimal references. It remembers a CR so that, from mode
// 2 on, a CR LF pair is one line break.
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
        default:
            return reference(c);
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

    std::string_view reference(std::uint32_t c) {
        char* const digits = reference_ + 2;
        char* const end = std::to_chars(digits, reference_ + sizeof reference_ - 1, c).ptr;
        *end = ';';
        return {reference_, static_cast<std::size_t>(end + 1 - reference_)};
    }

    EolMode mode_;
    bool attr_;
    bool afterCr_ = false;
    std::string_view lineBreak_;
    char reference_[8] = {'&', '#'};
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
// for what is dropped. With `bytes`, values from 0x80 on are single bytes, not code points.
template <bool bytes, typename Next>
void encodeValues(st::Stream& out, Escaper escaper, Next next) {
    Stage stage(out);
    for (std::uint32_t value; (value = next()) != str::cpEnd;) {
        if (value == str::cpInvalid) {
            escaper.plain();
        } else if (value < 0x80 && escaper.special(value)) {
            stage.put(escaper.replace(value));
        } else {
            escaper.plain();
            if (bytes || value < 0x80) {
                stage.putByte(static_cast<char>(value));
            } else {
                stage.putCp(value);
            }
        }
    }
    stage.flush();
}

} // namespace

void Writer::encodeNarrow(const char* first, const char* last, EncMode mode) {
    Escaper escaper(eolMode_, mode, true);
    const char* run = first;
    for (const char* pos = first; pos != last; ++pos) {
        const auto c = static_cast<unsigned char>(*pos);
        if (!escaper.special(c)) {
            escaper.plain();
            continue;
        }
        put(std::string_view(run, static_cast<std::size_t>(pos - run)));
        put(escaper.replace(c));
        run = pos + 1;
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
