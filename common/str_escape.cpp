/*
 * Escapes text for HTML, URLs, JSON, doubled-quote quoting and hex dumps, and tests for or removes
 * characters XML cannot hold. The HTML escaper is one template over std::string, std::wstring and
 * QString. URL encoding works on bytes, so wide text is first turned into UTF-8 by w2u. JSON
 * escaping walks the code points twice: once with a length sink to size the result, then with a
 * writer sink that fills that exact buffer. The URL lookup tables are built at compile time from
 * byte predicates, and most entry points size their output before filling it.
 */
#include "common/str_escape.h"

#include "common/str_encoding.h"

#include <algorithm>
#include <array>
#include <type_traits>

namespace str {

namespace {

// Upper-case digits indexed by a nibble, 0 to 15.
constexpr char hexDigits[] = "0123456789ABCDEF";

// Going through an unsigned type makes bytes 0x80-0xFF give 128-255 instead of negative values, so
// they can index the 256-entry tables.
constexpr unsigned unitValue(char c) {
    return static_cast<unsigned char>(c);
}
constexpr unsigned unitValue(wchar_t c) {
    return static_cast<std::make_unsigned_t<wchar_t>>(c);
}
// The UTF-16 unit of the character.
unsigned unitValue(QChar c) {
    return c.unicode();
}

constexpr bool isUnreservedByte(unsigned b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
           b == '.' || b == '_' || b == '~';
}

// The list includes '%' so existing percent escapes may stand; fixupUrl checks '%' itself before
// consulting the table.
constexpr bool isAllowedByte(unsigned b) {
    return isUnreservedByte(b) ||
           std::string_view(":/?#[]@!$&'()*+,;=%").find(char(b)) != std::string_view::npos;
}

// Evaluates the predicate for each of the 256 byte values at compile time; lookups index it with
// unitValue of a char, which is always below 256.
constexpr auto makeTable(bool (*test)(unsigned)) {
    std::array<bool, 256> table{};
    for (unsigned b = 0; b < 256; ++b)
        table[b] = test(b);
    return table;
}

// RFC 3986 unreserved characters.
constexpr auto isCharUnreservedInUrl = makeTable(isUnreservedByte);
// Unreserved, reserved and the percent sign: what may stand in a URL as it is.
constexpr auto isCharAllowedInUrl = makeTable(isAllowedByte);

constexpr bool isHexDigit(unsigned b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f');
}

// Two upper-case hex digits of a byte in 0..255; a space (0x20) gives "%20".
template <typename String>
void appendPercent(String& out, unsigned byte) {
    using Ch = typename String::value_type;
    out.push_back(Ch('%'));
    out.push_back(Ch(hexDigits[byte >> 4 & 0xF]));
    out.push_back(Ch(hexDigits[byte & 0xF]));
}

// ---- HTML

void appendAscii(std::string& out, std::string_view text) {
    out.append(text);
}
void appendAscii(std::wstring& out, std::string_view text) {
    // Widens each char to one wide unit; only ASCII entities and digits are passed here.
    out.append(text.begin(), text.end());
}
void appendAscii(QString& out, std::string_view text) {
    out.append(QLatin1String(text.data(), static_cast<int>(text.size())));
}

// Only called for values below 0x20, so at most two decimal digits are needed: 27 gives "&#27;", 9
// gives "&#9;".
template <typename Out>
void appendNumericReference(Out& out, unsigned value) {
    char digits[4];
    const int n = value >= 10 ? 2 : 1;
    digits[0] = char('0' + (n == 2 ? value / 10 : value));
    digits[1] = char('0' + value % 10);
    appendAscii(out, "&#");
    appendAscii(out, std::string_view(digits, n));
    appendAscii(out, ";");
}

// Out is std::string, std::wstring or QString; Unit its unit type. The left-to-right mark is
// escaped only in wide text (in narrow UTF-8 it spans three bytes).
template <typename Out, typename Unit>
Out s2hT(const Unit* text, std::size_t len, bool numericEol, bool escapeLrm) {
    Out out;
    // Leaves about one extra unit in eight for entities: 80 units reserve 90.
    out.reserve(static_cast<decltype(out.size())>(len + len / 8));
    // True while the last output came from a CR or LF. For "a\r\nb" the CR writes <br> and the LF
    // after it writes nothing; "\n\n" also gives one <br>, while "\r\r" gives two.
    bool afterBreak = false;
    for (std::size_t i = 0; i < len; ++i) {
        const unsigned v = unitValue(text[i]);
        const char* entity = nullptr;
        switch (v) {
        case '"':
            entity = "&quot;";
            break;
        case '&':
            entity = "&amp;";
            break;
        case '\'':
            entity = "&#39;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        default:
            if (escapeLrm && v == 0x200E)
                entity = "&#x200e;";
        }
        if (entity) {
            appendAscii(out, entity);
            afterBreak = false;
        } else if ((v == '\r' || v == '\n') && !numericEol) {
            // CR LF, and any run of line feeds after a break, make a single <br>.
            if (v == '\r' || !afterBreak)
                appendAscii(out, "<br>");
            afterBreak = true;
        } else if (v < 0x20) {
            // Tab and the other controls, and CR and LF when numericEol is set, become numeric
            // references: CR LF gives "&#13;&#10;".
            appendNumericReference(out, v);
            afterBreak = false;
        } else {
            // Copied unit by unit, so a multi-byte UTF-8 sequence in narrow text passes through
            // unchanged.
            out.push_back(text[i]);
            afterBreak = false;
        }
    }
    return out;
}

// ---- JSON

template <typename Sink>
void jsonEscapeCp(unsigned long cp, Sink&& sink) {
    switch (cp) {
    case 0x08:
        sink.escape('b');
        return;
    case 0x09:
        sink.escape('t');
        return;
    case 0x0A:
        sink.escape('n');
        return;
    case 0x0C:
        sink.escape('f');
        return;
    case 0x0D:
        sink.escape('r');
        return;
    // The apostrophe needs no escape in JSON, and "\'" is not a valid JSON escape.
    case '"':
    case '\\':
        sink.escape(static_cast<char>(cp));
        return;
    default:
        if (cp < 0x20)
            sink.control(cp);
        else
            sink.codePoint(cp);
    }
}

struct JsonLength {
    std::size_t length = 0;
    void escape(char) { length += 2; }
    void control(unsigned long) { length += 6; }
    void codePoint(unsigned long cp) { length += cpLenU(cp); }
};

// Writes into a buffer sized by JsonLength, with no bounds check.
struct JsonWriter {
    char* out;
    void escape(char c) {
        *out++ = '\\';
        *out++ = c;
    }
    void control(unsigned long cp) {
        for (const char c : {'\\', 'u', '0', '0'})
            *out++ = c;
        *out++ = hexDigits[cp >> 4 & 0xF];
        *out++ = hexDigits[cp & 0xF];
    }
    void codePoint(unsigned long cp) { putCpNe(out, cp); }
};

template <unsigned UnitSize, typename Sink>
void jsonEscapeEach(const wchar_t* first, const wchar_t* last, Sink& sink) {
    // The loop stops at `last`, so getCpT never returns cpEnd here; cpInvalid is above U+10FFFF
    // and fails isCpGood, so unpaired surrogates are dropped.
    while (first != last) {
        const auto cp = getCpT<UnitSize>(first, last);
        if (isCpGood(cp))
            jsonEscapeCp(cp, sink);
    }
}

// ---- Doubled-quote quoting

template <typename Ch>
bool needsEnclosing(std::basic_string_view<Ch> text, Ch q) {
    if (text.empty())
        return false;
    // A space or control character at either end (values up to 0x20) needs quotes to survive.
    if (unitValue(text.front()) <= 0x20 || unitValue(text.back()) <= 0x20)
        return true;
    // Any quote character forces enclosing, so IfNeeded never returns text that still holds an
    // undoubled quote.
    for (const Ch c : text) {
        if (c == q || unitValue(c) < 0x20)
            return true;
    }
    return false;
}

template <EnclosePolicy P, typename Ch>
std::basic_string<Ch> escapeWithDoubleCharT(std::basic_string_view<Ch> text, Ch q) {
    // Always encloses, IfNeeded encloses as needsEnclosing decides, and Never only doubles the
    // quotes. With q '"', Always turns a"b into "a""b": 3 units plus 1 doubled quote plus 2
    // enclosing quotes, the 6 reserved.
    const bool enclose =
        P == EnclosePolicy::Always || (P == EnclosePolicy::IfNeeded && needsEnclosing(text, q));
    if (P == EnclosePolicy::IfNeeded && !enclose)
        return std::basic_string<Ch>(text);
    const auto quotes = static_cast<std::size_t>(std::count(text.begin(), text.end(), q));
    std::basic_string<Ch> result;
    result.reserve(text.size() + quotes + (enclose ? 2 : 0));
    if (enclose)
        result.push_back(q);
    for (const Ch c : text) {
        result.push_back(c);
        if (c == q)
            result.push_back(q);
    }
    if (enclose)
        result.push_back(q);
    return result;
}

// ---- Hex dumps

template <typename Ch>
std::basic_string<Ch> hexDump(unsigned long long count, const unsigned char* bytes) {
    std::basic_string<Ch> result;
    // Returning early also keeps count * 3 - 1 below from wrapping around.
    if (count == 0)
        return result;
    // Two digits per byte with a space between: bytes 0A 1B FF give "0A 1B FF", 8 characters.
    result.reserve(static_cast<std::size_t>(count) * 3 - 1);
    for (unsigned long long i = 0; i < count; ++i) {
        if (i != 0)
            result.push_back(Ch(' '));
        result.push_back(Ch(hexDigits[bytes[i] >> 4]));
        result.push_back(Ch(hexDigits[bytes[i] & 0xF]));
    }
    return result;
}

// The C0 controls except tab, LF and CR.
constexpr bool isXmlUnsupportable(wchar_t c) {
    const unsigned v = unitValue(c);
    return v < 0x20 && v != 0x09 && v != 0x0A && v != 0x0D;
}

} // namespace

std::string s2h(const char* text, unsigned long long len, bool numericEol) {
    // Narrow text is UTF-8, where the left-to-right mark is three bytes, so it is never escaped
    // here.
    return s2hT<std::string>(text, len, numericEol, false);
}

std::string s2h(std::string_view text, bool numericEol) {
    return s2h(text.data(), text.size(), numericEol);
}

std::string s2h(const char* text, bool numericEol) {
    return s2h(std::string_view(text), numericEol);
}

std::wstring s2h(const wchar_t* text, unsigned long long len, bool numericEol) {
    return s2hT<std::wstring>(text, len, numericEol, true);
}

std::wstring s2h(std::wstring_view text, bool numericEol) {
    return s2h(text.data(), text.size(), numericEol);
}

std::wstring s2h(const wchar_t* text, bool numericEol) {
    return s2h(std::wstring_view(text), numericEol);
}

QString s2h(const QString& text, bool numericEol) {
    // QString units are UTF-16 QChars, read through unitValue(QChar).
    return s2hT<QString>(text.constData(), static_cast<std::size_t>(text.size()), numericEol, true);
}

// Only unreserved bytes stay; everything else, '/' and '?' included, is percent-encoded. The first
// pass adds 2 per escaped byte: "a b" reserves 5 and gives "a%20b".
std::string s2url(const char* text, unsigned long long len) {
    std::size_t size = len;
    for (unsigned long long i = 0; i < len; ++i)
        size += isCharUnreservedInUrl[unitValue(text[i])] ? 0 : 2;
    std::string result;
    result.reserve(size);
    for (unsigned long long i = 0; i < len; ++i) {
        const unsigned b = unitValue(text[i]);
        if (isCharUnreservedInUrl[b])
            result.push_back(text[i]);
        else
            appendPercent(result, b);
    }
    return result;
}

std::string s2url(const char* text) {
    return s2url(std::string_view(text));
}
std::string s2url(std::string_view text) {
    return s2url(text.data(), text.size());
}

std::string w2url(const wchar_t* text, unsigned long long len) {
    // Each byte of the UTF-8 form is encoded, so U+00E9 becomes "%C3%A9".
    return s2url(w2u(text, text + len));
}

std::string w2url(const wchar_t* text) {
    return s2url(w2u(text));
}
std::string w2url(const std::wstring_view& text) {
    return s2url(w2u(text));
}
std::string w2url(const std::wstring& text) {
    return s2url(w2u(std::wstring_view(text)));
}

// Only units below 0x100 that are not unreserved are escaped, as one percent byte of the unit
// value; U+00E9 gives "%E9", not its UTF-8 form, and units from 0x100 up stay as they are.
std::wstring w2urlw(const wchar_t* text, unsigned long long len) {
    const auto encoded = [](wchar_t c) {
        const unsigned v = unitValue(c);
        return v < 0x100 && !isCharUnreservedInUrl[v];
    };
    std::size_t size = len;
    for (unsigned long long i = 0; i < len; ++i)
        size += encoded(text[i]) ? 2 : 0;
    std::wstring result;
    result.reserve(size);
    for (unsigned long long i = 0; i < len; ++i) {
        if (encoded(text[i]))
            appendPercent(result, unitValue(text[i]));
        else
            result.push_back(text[i]);
    }
    return result;
}

std::wstring w2urlw(const wchar_t* text) {
    return w2urlw(text, std::char_traits<wchar_t>::length(text));
}
std::wstring w2urlw(const std::wstring& text) {
    return w2urlw(text.data(), text.size());
}

// Keeps reserved and unreserved characters and percent-encodes the rest. A '%' followed by two hex
// digits is kept as the start of an escape; any other '%' becomes "%25". "a%2Fb" stays, "100%"
// becomes "100%25", and "a b" becomes "a%20b".
std::string fixupUrl(const char* text, unsigned long long len) {
    std::size_t size = len;
    for (unsigned long long i = 0; i < len; ++i)
        size += isCharAllowedInUrl[unitValue(text[i])] ? 0 : 2;
    std::string result;
    result.reserve(size);
    for (unsigned long long i = 0; i < len; ++i) {
        const unsigned b = unitValue(text[i]);
        if (b == '%') {
            const bool escape = i + 2 < len && isHexDigit(unitValue(text[i + 1])) &&
                                isHexDigit(unitValue(text[i + 2]));
            result.append(escape ? "%" : "%25");
        } else if (isCharAllowedInUrl[b]) {
            result.push_back(text[i]);
        } else {
            appendPercent(result, b);
        }
    }
    return result;
}

std::string fixupUrl(const char* text) {
    return fixupUrl(std::string_view(text));
}
std::string fixupUrl(std::string_view text) {
    return fixupUrl(text.data(), text.size());
}

namespace detail {

template <unsigned UnitSize>
std::size_t jsonEscapeMinLenT(const wchar_t* first, const wchar_t* last) {
    JsonLength length;
    jsonEscapeEach<UnitSize>(first, last, length);
    return length.length;
}

template <unsigned UnitSize>
void doJsonEscapeMinT(const wchar_t* first, const wchar_t* last, char* out) {
    JsonWriter writer{out};
    jsonEscapeEach<UnitSize>(first, last, writer);
}

// Both unit sizes are instantiated explicitly; the public functions choose one by sizeof(wchar_t).
template std::size_t jsonEscapeMinLenT<2>(const wchar_t*, const wchar_t*);
template std::size_t jsonEscapeMinLenT<4>(const wchar_t*, const wchar_t*);
template void doJsonEscapeMinT<2>(const wchar_t*, const wchar_t*, char*);
template void doJsonEscapeMinT<4>(const wchar_t*, const wchar_t*, char*);

} // namespace detail

std::size_t jsonEscapeMinLen(const wchar_t* first, const wchar_t* last) {
    return detail::jsonEscapeMinLenT<sizeof(wchar_t)>(first, last);
}

// `out` must hold jsonEscapeMinLen bytes for the same range; no terminator is written.
void doJsonEscapeMin(const wchar_t* first, const wchar_t* last, char* out) {
    detail::doJsonEscapeMinT<sizeof(wchar_t)>(first, last, out);
}

std::string jsonEscapeMin(const wchar_t* first, const wchar_t* last) {
    // Both passes decode the range the same way, so the writer fills exactly the zeros allocated
    // here.
    std::string result(jsonEscapeMinLen(first, last), '\0');
    doJsonEscapeMin(first, last, result.data());
    return result;
}

std::string jsonEscapeMin(const wchar_t* text, unsigned long long len) {
    return jsonEscapeMin(text, text + len);
}

std::string jsonEscapeMin(const wchar_t* text) {
    return jsonEscapeMin(std::wstring_view(text));
}

std::string jsonEscapeMin(std::wstring_view text) {
    return jsonEscapeMin(text.data(), text.data() + text.size());
}

template <EnclosePolicy P>
std::wstring escapeWithDoubleChar(std::wstring_view text, wchar_t q) {
    return escapeWithDoubleCharT<P>(text, q);
}

template <EnclosePolicy P>
std::string escapeWithDoubleChar(std::string_view text, char q) {
    return escapeWithDoubleCharT<P>(text, q);
}

// The three policies instantiated for both character types.
template std::wstring escapeWithDoubleChar<EnclosePolicy::Always>(std::wstring_view, wchar_t);
template std::wstring escapeWithDoubleChar<EnclosePolicy::IfNeeded>(std::wstring_view, wchar_t);
template std::wstring escapeWithDoubleChar<EnclosePolicy::Never>(std::wstring_view, wchar_t);
template std::string escapeWithDoubleChar<EnclosePolicy::Always>(std::string_view, char);
template std::string escapeWithDoubleChar<EnclosePolicy::IfNeeded>(std::string_view, char);
template std::string escapeWithDoubleChar<EnclosePolicy::Never>(std::string_view, char);

// Space-separated upper-case hex pairs, as hexDump builds them.
std::string BIN(unsigned long long count, const unsigned char* bytes) {
    return hexDump<char>(count, bytes);
}

std::wstring wBIN(unsigned long long count, const unsigned char* bytes) {
    return hexDump<wchar_t>(count, bytes);
}

bool containsXmlUnsupportableChars(std::wstring_view text) {
    return std::any_of(text.begin(), text.end(), isXmlUnsupportable);
}

std::wstring filterOutXmlUnsupportableChars(std::wstring text) {
    // Removes every unit for which isXmlUnsupportable holds from the copy taken by value, and
    // returns it.
    std::erase_if(text, isXmlUnsupportable);
    return text;
}

} // namespace str
