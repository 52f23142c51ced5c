/*
 * Implements the text helpers as templates on the unit type, with thin char and wchar_t wrappers
 * and, for line ends, QString. Several edits build their result in a separate string and only then
 * move it into place, so arguments that view the string being changed stay valid. Number
 * formatting switches the thread to a "C" locale for the length of one snprintf call and then
 * restores the previous one. The shared constants are defined here; constinit makes the
 * standard-string ones constant-initialized.
 */
#include "common/str_text.h"

#include "common/str_case.h"
#include "common/str_escape.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <locale.h>
#include <stdexcept>

namespace str {

constinit const std::string empty;
constinit const std::wstring wempty;
const QString qempty;
constinit const std::string eol = "\r\n";
constinit const std::wstring eolw = L"\r\n";

const std::wstring& getFirstIntersiteOrderSource() {
    // Built on the first call and kept for the program's life; callers get a reference, not a
    // copy.
    static const std::wstring stars(4, L'\u2606');
    return stars;
}

namespace {

using detail::isBlankUnit;
using detail::unitValue;

template <typename Ch>
std::basic_string<Ch> padLeftT(const std::basic_string<Ch>& text, std::size_t width, Ch fill) {
    if (text.size() >= width)
        return text;
    std::basic_string<Ch> result;
    result.reserve(width);
    // The fill goes in front: "7" to width 3 with '0' gives "007". A text already at the width or
    // longer comes back unchanged and is never cut.
    result.append(width - text.size(), fill);
    result += text;
    return result;
}

std::string intText(int value) {
    // 16 chars hold any 32-bit int, the longest being "-2147483648" at 11 chars.
    char buffer[16];
    const auto [end, ec] = std::to_chars(std::begin(buffer), std::end(buffer), value);
    return std::string(buffer, end);
}

std::wstring widenAscii(std::string_view text) {
    // Widens each char by its value, which is right for the ASCII digits, signs and points that
    // intText and C-locale formatting produce.
    return std::wstring(text.begin(), text.end());
}

// A "C" locale for this thread while formatting numbers, so that the decimal point is a full stop
// whatever LC_NUMERIC says.
class CLocaleScope {
public:
    // uselocale returns the thread's previous locale, which is kept for the restore. If newlocale
    // failed, nothing is switched or restored, and formatting follows whatever locale is current.
    CLocaleScope() : previous_(cLocale() ? uselocale(cLocale()) : nullptr) {}
    ~CLocaleScope() {
        if (previous_)
            uselocale(previous_);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    struct Holder {
        locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
        ~Holder() {
            if (locale)
                freelocale(locale);
        }
    };
    static locale_t cLocale() {
        // A function-local static: the locale is created once, on first use, with thread-safe
        // initialization, and freed at program exit.
        static const Holder holder;
        return holder.locale;
    }
    locale_t previous_;
};

constexpr std::size_t kFloatBufferSize = 64;

std::string formatted(const char* buffer, int written) {
    // snprintf returns the length it would have written, so longer output is clamped to the 63
    // characters the buffer actually holds. A negative return means an output error and gives
    // empty text.
    if (written < 0)
        return {};
    return std::string(
        buffer, std::min<std::size_t>(static_cast<std::size_t>(written), kFloatBufferSize - 1));
}

template <typename Ch>
std::basic_string<Ch> trimT(std::basic_string_view<Ch> text) {
    while (!text.empty() && isBlankUnit(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlankUnit(text.back()))
        text.remove_suffix(1);
    return std::basic_string<Ch>(text);
}

template <typename Ch>
bool isDigitUnit(Ch c) {
    return c >= Ch('0') && c <= Ch('9');
}

template <typename Ch>
std::basic_string<Ch> trimNonNumericT(const std::basic_string<Ch>& text) {
    // Everything between the first and last digit is kept: "ab12-34cd" gives "12-34".
    const auto first = std::find_if(text.begin(), text.end(), isDigitUnit<Ch>);
    if (first == text.end())
        return {};
    // base() of the reverse iterator points just past the last digit, which is the end the
    // constructor needs.
    const auto last = std::find_if(text.rbegin(), text.rend(), isDigitUnit<Ch>).base();
    return std::basic_string<Ch>(first, last);
}

template <typename Ch>
void splitByLastT(std::basic_string_view<Ch> text, Ch ch, std::basic_string<Ch>& before,
                  std::basic_string<Ch>& after) {
    // Built apart first: the text may view one of the outputs.
    const auto pos = text.rfind(ch);
    // With "a.b.c" and '.', before gets "a.b" and after gets "c".
    std::basic_string<Ch> head(pos == text.npos ? text : text.substr(0, pos));
    std::basic_string<Ch> tail(pos == text.npos ? std::basic_string_view<Ch>{}
                                                : text.substr(pos + 1));
    before = std::move(head);
    after = std::move(tail);
}

template <typename Ch>
std::size_t replaceT(std::basic_string<Ch>& text, std::basic_string_view<Ch> what,
                     std::basic_string_view<Ch> with) {
    if (what.empty())
        return 0;
    // The result is built apart, so a pattern or replacement that views the text stays valid.
    std::basic_string<Ch> result;
    std::size_t count = 0;
    std::size_t copied = 0;
    std::size_t pos = 0;
    // Each candidate starts at the next occurrence of the pattern's first unit. A mismatch moves
    // on by one unit, so "aab" with "ab" matches at 1. A match resumes after itself, so "aaa" with
    // "aa" replaces once and keeps the last "a". Inserted text is never searched, because it only
    // exists in result.
    while (text.size() - pos >= what.size()) {
        pos = text.find(what.front(), pos);
        if (pos == text.npos || text.size() - pos < what.size())
            break;
        if (std::basic_string_view<Ch>(text).substr(pos, what.size()) != what) {
            ++pos;
            continue;
        }
        // Memory is reserved only once a match is found, so a call without any match allocates
        // nothing and leaves text untouched.
        if (count == 0)
            result.reserve(text.size());
        result.append(text, copied, pos - copied);
        result.append(with);
        pos += what.size();
        copied = pos;
        ++count;
    }
    if (count == 0)
        return 0;
    result.append(text, copied);
    text = std::move(result);
    return count;
}

template <typename Ch>
std::size_t replaceUnitT(std::basic_string<Ch>& text, Ch what, Ch with) {
    std::size_t count = 0;
    for (Ch& c : text) {
        if (c == what) {
            c = with;
            ++count;
        }
    }
    return count;
}

template <typename Ch>
std::size_t replaceUnitByTextT(std::basic_string<Ch>& text, Ch what,
                               std::basic_string_view<Ch> with) {
    // A one-unit array viewed as the pattern reuses replaceT's matching and its building apart.
    const Ch pattern[1] = {what};
    return replaceT(text, std::basic_string_view<Ch>(pattern, 1), with);
}

// Works for std::basic_string and QString alike: CR LF, a lone CR and LF each become eol.
template <typename String, typename Unit>
String normalizeEolT(const String& text, const Unit* eol, std::size_t eolLen) {
    const Unit cr(13);
    const Unit lf(10);
    String result;
    result.reserve(text.size());
    const auto size = text.size();
    // decltype makes the index type fit both size_t and QString's signed size.
    for (decltype(text.size()) i = 0; i < size; ++i) {
        const Unit c = text[i];
        if (c == cr || c == lf) {
            // A CR directly followed by LF is taken as one break, so "a\r\nb" gets one eol while
            // "\n\r" gets two.
            if (c == cr && i + 1 < size && text[i + 1] == lf)
                ++i;
            for (std::size_t k = 0; k < eolLen; ++k)
                result.push_back(eol[k]);
        } else {
            result.push_back(c);
        }
    }
    return result;
}

} // namespace

std::string padLeft(const std::string& text, std::size_t width, char fill) {
    return padLeftT(text, width, fill);
}

std::wstring padLeft(const std::wstring& text, std::size_t width, wchar_t fill) {
    return padLeftT(text, width, fill);
}

std::string i2aPad(int value, std::size_t width, char fill) {
    return padLeft(intText(value), width, fill);
}

std::wstring i2wPad(int value, std::size_t width, wchar_t fill) {
    return padLeft(widenAscii(intText(value)), width, fill);
}

std::wstring timeHMS2w(unsigned long long seconds) {
    const unsigned long long hours = seconds / 3600;
    // 3725 seconds gives hours 1, minutes 2 and secs 5, so "1:02:05". Minutes and seconds are
    // below 60, so the int casts are exact.
    const auto minutes = static_cast<int>(seconds / 60 % 60);
    const auto secs = static_cast<int>(seconds % 60);
    return std::to_wstring(hours) + L':' + i2wPad(minutes, 2, L'0') + L':' + i2wPad(secs, 2, L'0');
}

std::string f2a(double value) {
    char buffer[kFloatBufferSize];
    const CLocaleScope cLocale;
    return formatted(buffer, std::snprintf(buffer, sizeof buffer, "%g", value));
}

std::string f2a(double value, int decimals) {
    char buffer[kFloatBufferSize];
    const CLocaleScope cLocale;
    // A negative decimals counts as if no precision were given, which means six.
    return formatted(buffer, std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value));
}

std::wstring f2w(double value) {
    return widenAscii(f2a(value));
}
std::wstring f2w(double value, int decimals) {
    return widenAscii(f2a(value, decimals));
}

std::string trim(std::string_view text) {
    return trimT(text);
}
std::wstring trim(std::wstring_view text) {
    return trimT(text);
}
std::string trim(const char* text) {
    return trimT(std::string_view(text));
}
std::wstring trim(const wchar_t* text) {
    return trimT(std::wstring_view(text));
}

std::wstring trim(std::wstring&& text) {
    // Trimming only removes units at the ends, so when neither end is blank the argument is moved
    // out without a copy.
    if (text.empty() || (!isBlankUnit(text.front()) && !isBlankUnit(text.back())))
        return std::move(text);
    return trimT(std::wstring_view(text));
}

std::string trimNonNumeric(const std::string& text) {
    return trimNonNumericT(text);
}
std::wstring trimNonNumeric(const std::wstring& text) {
    return trimNonNumericT(text);
}

void splitByLast(std::string_view text, char ch, std::string& before, std::string& after) {
    splitByLastT(text, ch, before, after);
}

void splitByLast(std::wstring_view text, wchar_t ch, std::wstring& before, std::wstring& after) {
    splitByLastT(text, ch, before, after);
}

std::size_t replace(std::string& text, std::string_view what, std::string_view with) {
    return replaceT(text, what, with);
}

std::size_t replace(std::wstring& text, std::wstring_view what, std::wstring_view with) {
    return replaceT(text, what, with);
}

std::size_t replace(std::string& text, char what, char with) {
    return replaceUnitT(text, what, with);
}

std::size_t replace(std::wstring& text, wchar_t what, wchar_t with) {
    return replaceUnitT(text, what, with);
}

std::size_t replace(std::string& text, char what, const char* with, std::size_t length) {
    return replaceUnitByTextT(text, what, std::string_view(with, length));
}

std::size_t replace(std::string& text, char what, std::string_view with) {
    return replaceUnitByTextT(text, what, with);
}

std::size_t replace(std::wstring& text, wchar_t what, std::wstring_view with) {
    return replaceUnitByTextT(text, what, with);
}

std::string normalizeEol(std::string text, std::string_view eol) {
    return normalizeEolT(text, eol.data(), eol.size());
}

std::wstring normalizeEol(std::wstring text, std::wstring_view eol) {
    return normalizeEolT(text, eol.data(), eol.size());
}

std::string normalizeEol(std::string text, char eol) {
    return normalizeEolT(text, &eol, 1);
}
std::wstring normalizeEol(std::wstring text, wchar_t eol) {
    return normalizeEolT(text, &eol, 1);
}
QString normalizeEol(QString text, QChar eol) {
    return normalizeEolT(text, &eol, 1);
}

std::wstring shorten(std::wstring_view text, std::size_t maxLen, std::wstring_view ellipsis) {
    if (ellipsis.size() >= maxLen)
        throw std::invalid_argument("[str::shorten] Too long ellipsis");
    if (text.size() <= maxLen)
        return std::wstring(text);
    const std::size_t room = maxLen - ellipsis.size();
    // The odd unit of room goes to the head. With maxLen 10 and "..." the room is 7, split as head
    // 4 and tail 3, so "abcdefghijklmno" becomes "abcd...mno".
    const std::size_t tail = room / 2;
    const std::size_t head = room - tail;
    std::wstring result;
    result.reserve(maxLen);
    result.append(text.substr(0, head));
    result.append(ellipsis);
    result.append(text.substr(text.size() - tail));
    return result;
}

std::wstring w32RemoveHotkeys(const std::wstring& text) {
    std::size_t markers = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An '&' consumes the unit after it, so "&&" counts as one marker and keeps the second
        // '&'. A final '&' with nothing after it stays. Counting first lets the second pass
        // reserve the exact size, or be skipped.
        if (text[i] == L'&' && i + 1 < text.size()) {
            ++markers;
            ++i;
        }
    }
    if (markers == 0)
        return text;
    std::wstring result;
    result.reserve(text.size() - markers);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size())
            ++i;
        result.push_back(text[i]);
    }
    return result;
}

std::string EnquoteParam(const std::string& text) {
    // The text is wrapped as it stands: "a b" gives "\"a b\"".
    if (text.find_first_of(" &") == std::string::npos)
        return text;
    std::string result;
    append(result, "\"", text, "\"");
    return result;
}

bool DoesEndWithWord(const std::string& text, const std::string& word) {
    if (text == word)
        return true;
    if (text.size() <= word.size() || !text.ends_with(word))
        return false;
    // The length check above makes this index valid. With word "end", "log end" is true and
    // "blend" is false, because 'l' precedes the word.
    const char before = text[text.size() - word.size() - 1];
    return before == ' ' || before == '\t';
}

std::wstring fixupImportString(std::wstring text) {
    fixupImportStringRef(text);
    return text;
}

void fixupImportStringRef(std::wstring& text) {
    // Trimming comes first, and CR and LF count as blanks, so breaks at the ends vanish; only
    // inner breaks become spaces, as in "a\r\nb" to "a b". Filtering runs only when needed, which
    // saves a rebuild.
    text = trim(std::move(text));
    if (containsXmlUnsupportableChars(text))
        text = filterOutXmlUnsupportableChars(std::move(text));
    text = normalizeEol(std::move(text), L' ');
}

std::wstring toLowerAlphanumeric(std::wstring text) {
    // Units are filtered by value before lowering, so non-ASCII letters are removed rather than
    // lowered.
    std::erase_if(text, [](wchar_t c) { return !latIsAlnum(static_cast<int>(unitValue(c))); });
    latLowerIp(text.data(), text.data() + text.size());
    return text;
}

namespace detail {

void appendParts(std::string& out, std::initializer_list<std::string_view> parts) {
    std::size_t total = 0;
    bool aliased = false;
    const std::less<const char*> before;
    const char* const begin = out.data();
    // The check covers the whole capacity, since reserve may reallocate the buffer. std::less
    // gives a total order even for pointers into unrelated objects, where plain < is unspecified.
    const char* const end = begin + out.capacity();
    for (const std::string_view part : parts) {
        total += part.size();
        aliased = aliased || (!before(part.data(), begin) && before(part.data(), end));
    }
    // A part that views out itself would dangle once out grows: build apart then.
    if (aliased) {
        std::string joined;
        joined.reserve(out.size() + total);
        joined += out;
        for (const std::string_view part : parts)
            joined += part;
        out = std::move(joined);
        return;
    }
    // One reserve of the full size means the appends below do not reallocate.
    out.reserve(out.size() + total);
    for (const std::string_view part : parts)
        out += part;
}

} // namespace detail

} // namespace str
