// UTF-8 and wide text conversions over the unit-size templates, and the single-byte code pages
// through the platform's code page conversions.

#include "common/str_encoding.h"

#include "platform/win/code_page.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <stdexcept>

namespace str {

namespace {

// Counts, sizes `out` once and writes over it.
std::wstring& u2wInto(std::wstring& out, const char* first, const char* last) {
    out.resize(detail::transcodedLength<wchar_t>(first, last));
    detail::transcode(out.data(), first, last);
    return out;
}

std::string_view bytesOf(const char* first, const char* last) {
    return {first, static_cast<std::size_t>(last - first)};
}

const char* endOf(std::string_view text) {
    return text.data() + text.size();
}

const char* endOf(const char* text) {
    return text + std::strlen(text);
}

const wchar_t* endOf(const wchar_t* text) {
    return text + std::wcslen(text);
}

} // namespace

// Single code points ---------------------------------------------------------------------------

void appendCp(std::string& s, unsigned long cp) {
    // Four bytes hold the longest UTF-8 sequence. putCpNe moves out past what it wrote, and only
    // that range is appended.
    char buffer[4];
    char* out = buffer;
    putCpNe(out, cp);
    s.append(buffer, out);
}

void appendCp(std::wstring& s, unsigned long cp) {
    // Two units leave room for a surrogate pair where wchar_t is 16 bits.
    wchar_t buffer[2];
    wchar_t* out = buffer;
    putCpNeT<sizeof(wchar_t)>(out, cp);
    s.append(buffer, out);
}

// Lengths and counts ---------------------------------------------------------------------------

std::size_t u2wLen(const char* first, const char* last) {
    return detail::transcodedLength<wchar_t>(first, last);
}
std::size_t u2wLen(const char* text) {
    return u2wLen(text, endOf(text));
}
std::size_t u2wLen(std::string_view text) {
    return u2wLen(text.data(), endOf(text));
}

// Returns nullptr when the text passes, with len set; u2wStrict treats any other pointer as a
// failed strict test.
const char* u2wLenStrict(const char* first, const char* last, unsigned long long& len) {
    return detail::u2wLenStrictT<wchar_t>(first, last, len);
}

std::size_t u8len(const wchar_t* first, const wchar_t* last) {
    return detail::transcodedLength<char>(first, last);
}
std::size_t u8len(const wchar_t* text) {
    return u8len(text, endOf(text));
}
std::size_t u8len(const std::wstring& text) {
    return u8len(text.data(), text.data() + text.size());
}

std::size_t countCps(const wchar_t* first, const wchar_t* last) {
    return detail::countCpsT(first, last);
}
std::size_t countCps(std::wstring_view text) {
    return countCps(text.data(), text.data() + text.size());
}

std::size_t u2wLen(const unsigned short* first, const unsigned short* last) {
    return detail::transcodedLength<wchar_t>(first, last);
}
std::size_t u2wLen(const unsigned short* text) {
    return u2wLen(text, end(text));
}

const unsigned short* end(const unsigned short* text) {
    // Walks to the 0 unit, so the text must be terminated.
    while (*text != 0) {
        ++text;
    }
    return text;
}

void trimByCp(std::wstring_view& view) {
    const wchar_t* const first = view.data();
    // Only the view's length changes and its start stays; the pointer from trimByCpT marks the new
    // end.
    view = view.substr(
        0, static_cast<std::size_t>(detail::trimByCpT(first, first + view.size()) - first));
}

// UTF-8 to wide ---------------------------------------------------------------------------------

std::wstring& u2w(std::wstring& out, const char* first, const char* last) {
    return u2wInto(out, first, last);
}
std::wstring& u2w(std::wstring& out, std::string_view text) {
    return u2wInto(out, text.data(), endOf(text));
}
std::wstring& u2w(std::wstring& out, const char* text) {
    return u2wInto(out, text, endOf(text));
}

std::wstring u2w(std::string_view text) {
    std::wstring out;
    return u2wInto(out, text.data(), endOf(text));
}
std::wstring u2w(const char* text) {
    std::wstring out;
    return u2wInto(out, text, endOf(text));
}
std::wstring u2w(const char* first, const char* last) {
    std::wstring out;
    return u2wInto(out, first, last);
}

wchar_t* u2w(wchar_t* out, const char* first, const char* last, bool terminate) {
    // transcode returns one past the last unit written. That is where the optional terminator goes
    // and what the caller gets back, so the buffer must hold the converted length plus one when
    // terminate is set.
    out = detail::transcode(out, first, last);
    if (terminate) {
        *out = 0;
    }
    return out;
}

bool u2wStrict(std::wstring& out, const char* first, const char* last) {
    // Strict length pass first. When it flags the input, out is left untouched, and the false
    // result lets au2w and iso1u2w fall back to a single-byte code page.
    unsigned long long length = 0;
    if (u2wLenStrict(first, last, length) != nullptr) {
        return false;
    }
    // resize keeps the string's existing capacity, so reusing one out string across calls can
    // avoid reallocation.
    out.resize(length);
    detail::transcode(out.data(), first, last);
    return true;
}

wchar_t* u2w(wchar_t* out, const unsigned short* first, const unsigned short* last,
             bool terminate) {
    out = detail::transcode(out, first, last);
    if (terminate) {
        *out = 0;
    }
    return out;
}

std::wstring u2w(const unsigned short* first, const unsigned short* last) {
    // The string is built at the counted length, then transcode fills it in place.
    std::wstring out(detail::transcodedLength<wchar_t>(first, last), L'\0');
    detail::transcode(out.data(), first, last);
    return out;
}
std::wstring u2w(const unsigned short* text) {
    return u2w(text, end(text));
}

// Wide to UTF-8 ---------------------------------------------------------------------------------

std::string& w2u(std::string& out, const wchar_t* first, const wchar_t* last) {
    const std::size_t length = detail::transcodedLength<char>(first, last);
    out.resize(length);
    const char* const written = detail::transcode(out.data(), first, last);
    // The counted length and the written length must agree; otherwise out would hold units that
    // were never written, so this throws std::logic_error instead of returning it.
    if (static_cast<std::size_t>(written - out.data()) != length) {
        throw std::logic_error("str::w2u: Assertion failed!");
    }
    return out;
}
std::string& w2u(std::string& out, std::wstring_view text) {
    return w2u(out, text.data(), text.data() + text.size());
}
std::string& w2u(std::string& out, const wchar_t* text) {
    return w2u(out, text, endOf(text));
}

std::string w2u(std::wstring_view text) {
    std::string out;
    return w2u(out, text);
}
std::string w2u(const wchar_t* text) {
    std::string out;
    // Picks the const wchar_t* overload, which finds the end with wcslen.
    return w2u(out, text);
}
std::string w2u(const wchar_t* first, const wchar_t* last) {
    std::string out;
    return w2u(out, first, last);
}

std::pair<char*, const wchar_t*> w2uLimited(char* out, char* outEnd, const wchar_t* first,
                                            const wchar_t* last) {
    return detail::w2uLimitedT(out, outEnd, first, last);
}

// UTF-8 or a single-byte fall-back -------------------------------------------------------------

std::wstring& au2w(std::wstring& out, const char* first, const char* last) {
    // Valid UTF-8 wins. Only input that the strict check rejects is read through the ANSI code
    // page, and the a2w result replaces out.
    if (!u2wStrict(out, first, last)) {
        a2w(out, first, last);
    }
    return out;
}
std::wstring& au2w(std::wstring& out, std::string_view text) {
    return au2w(out, text.data(), endOf(text));
}
std::wstring& au2w(std::wstring& out, const char* text) {
    return au2w(out, text, endOf(text));
}
std::wstring au2w(std::string_view text) {
    std::wstring out;
    return au2w(out, text);
}
std::wstring au2w(const char* text) {
    std::wstring out;
    return au2w(out, text);
}

std::wstring& iso1u2w(std::wstring& out, const char* first, const char* last) {
    if (!u2wStrict(out, first, last)) {
        // Same order as au2w, but the fall-back maps each byte through iso1Table, so the fall-back
        // result has exactly one unit per input byte.
        iso12w(out, first, last);
    }
    return out;
}
std::wstring& iso1u2w(std::wstring& out, std::string_view text) {
    return iso1u2w(out, text.data(), endOf(text));
}
std::wstring& iso1u2w(std::wstring& out, const char* text) {
    return iso1u2w(out, text, endOf(text));
}
std::wstring iso1u2w(std::string_view text) {
    std::wstring out;
    return iso1u2w(out, text);
}
std::wstring iso1u2w(const char* text) {
    std::wstring out;
    return iso1u2w(out, text);
}

std::wstring& iso12w(std::wstring& out, const char* first, const char* last) {
    // One wide unit per byte, so the input length is the exact output length.
    out.resize(static_cast<std::size_t>(last - first));
    iso12w(out.data(), first, last, false);
    return out;
}
std::wstring& iso12w(std::wstring& out, std::string_view text) {
    return iso12w(out, text.data(), endOf(text));
}
std::wstring& iso12w(std::wstring& out, const char* text) {
    return iso12w(out, text, endOf(text));
}
std::wstring iso12w(std::string_view text) {
    std::wstring out;
    return iso12w(out, text);
}
std::wstring iso12w(const char* text) {
    std::wstring out;
    return iso12w(out, text);
}

void iso12w(wchar_t* out, const char* first, const char* last, bool terminate) {
    out = std::transform(first, last, out,
                         [](char byte) { return iso1Table[static_cast<unsigned char>(byte)]; });
    if (terminate) {
        *out = 0;
    }
}

// System code pages -----------------------------------------------------------------------------

std::size_t a2w(std::wstring& out, const std::string& text) {
    // Each a2w and w2a overload that takes out replaces it with the whole platform result and
    // returns its length, in units for wide text and in bytes for narrow.
    out = win::multiByteToWide(win::ansiCodePage(), text);
    return out.size();
}
std::size_t a2w(std::wstring& out, const char* first, const char* last) {
    out = win::multiByteToWide(win::ansiCodePage(), bytesOf(first, last));
    return out.size();
}
std::wstring a2w(const std::string& text) {
    return win::multiByteToWide(win::ansiCodePage(), text);
}

std::size_t a2w(wchar_t* out, const char* first, const char* last) {
    const std::wstring text = win::multiByteToWide(win::ansiCodePage(), bytesOf(first, last));
    *std::copy(text.begin(), text.end(), out) = 0;
    return text.size();
}
std::size_t a2w(wchar_t* out, const std::string& text) {
    return a2w(out, text.data(), text.data() + text.size());
}

std::size_t w2a(std::string& out, const wchar_t* text, unsigned long long len) {
    // len is narrowed to size_t for the view. w2a(out, text) measures with wcslen, so it stops at
    // the first NUL, while the std::wstring overload passes its full size.
    out = win::wideToMultiByte(win::ansiCodePage(), {text, static_cast<std::size_t>(len)});
    return out.size();
}
std::size_t w2a(std::string& out, const wchar_t* text) {
    return w2a(out, text, std::wcslen(text));
}
std::size_t w2a(std::string& out, const std::wstring& text) {
    return w2a(out, text.data(), text.size());
}
std::string w2a(const std::wstring& text) {
    return win::wideToMultiByte(win::ansiCodePage(), text);
}
std::string w2a(const wchar_t* text) {
    return win::wideToMultiByte(win::ansiCodePage(), text);
}
std::string w2a(std::wstring_view text) {
    return win::wideToMultiByte(win::ansiCodePage(), text);
}

std::wstring o2w(const char* first, const char* last, Cp2wMode mode) {
    // The OEM conversion runs first; fixupCp2w then restores control bytes if mode asks for it,
    // indexing source by output position.
    std::wstring text = win::multiByteToWide(win::oemCodePage(), bytesOf(first, last));
    fixupCp2w(first, text, mode);
    return text;
}
std::wstring o2w(const std::string& text, Cp2wMode mode) {
    return o2w(text.data(), text.data() + text.size(), mode);
}

std::string w2o(const std::wstring& text) {
    return win::wideToMultiByte(win::oemCodePage(), text);
}

std::wstring cp2w(const char* first, const char* last, const wchar_t (&table)[256], Cp2wMode mode) {
    // The table lookup gives one unit per byte, which fixupCp2w relies on when it pairs text[i]
    // with source[i].
    std::wstring text(static_cast<std::size_t>(last - first), L'\0');
    std::transform(first, last, text.begin(),
                   [&table](char byte) { return table[static_cast<unsigned char>(byte)]; });
    fixupCp2w(first, text, mode);
    return text;
}
std::wstring cp2w(const std::string& text, const wchar_t (&table)[256], Cp2wMode mode) {
    return cp2w(text.data(), text.data() + text.size(), table, mode);
}

void fixupCp2w(const char* source, std::wstring& text, Cp2wMode mode) {
    // Only KeepControls changes anything; any other mode leaves the converted text as it is.
    if (mode != Cp2wMode::KeepControls) {
        return;
    }
    // Pairs text[i] with source[i], so source must have at least text.size() bytes. Each byte
    // below 0x20 is written back as its own value; e.g. byte 0x0A becomes L'\n', whatever the
    // table or code page gave.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(source[i]);
        if (byte < 0x20) {
            text[i] = static_cast<wchar_t>(byte);
        }
    }
}

} // namespace str
