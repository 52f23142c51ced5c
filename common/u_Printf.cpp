/*
 * Implements the CRTP formatter base `BasicPrintf` and its two final types, `Wprintf` for wide
 * text and `Printf` for narrow text. Each typed method first produces text: numbers go through a
 * printf-family conversion into `NumberText`, and characters, strings and nested formats pass
 * their text directly. It then asks the plural rule from `rule()` for a form index and hands text,
 * length, form and a `PrintfNumType` to the base's `fill` through the four-argument `s`. `b` and
 * `enu` go to `fillBool` and `fillEnum` instead. Every method returns the derived object, so calls
 * chain.
 */
#include "common/u_Printf.h"

#include "common/str_encoding.h"
#include "common/str_escape.h"

#include <cstdio>
#include <cwchar>
#include <ostream>
#include <type_traits>
#include <vector>

using printf_detail::Conversion;

namespace {

// The text of one number: in a local buffer, or allocated when it does not fit.
template <typename Ch>
class NumberText {
public:
    template <typename... Args>
    explicit NumberText(Conversion conversion, Args... args) {
        if constexpr (std::is_same_v<Ch, char>) {
            // The return value is the full length even when the output was cut, so a value of 64
            // or more means the local buffer truncated it.
            const int n = std::snprintf(local_, sizeof local_, conversion.narrow, args...);
            // On an encoding error size_ stays 0, and data() returns the zeroed local buffer, an
            // empty text.
            if (n < 0) {
                return;
            }
            size_ = static_cast<std::size_t>(n);
            if (size_ >= std::size(local_)) {
                // The string keeps room for its terminator, so writing size_ + 1 units fits: a
                // 100-character %.*f result resizes long_ to 100 and formats again.
                long_.resize(size_);
                std::snprintf(long_.data(), size_ + 1, conversion.narrow, args...);
            }
        } else {
            // Unlike snprintf, swprintf returns a negative value when the output does not fit, so
            // it does not report the needed length.
            const int n = std::swprintf(local_, std::size(local_), conversion.wide, args...);
            if (n >= 0) {
                size_ = static_cast<std::size_t>(n);
                return;
            }
            // Too long for the buffer: the narrow text has at least as many units.
            const int bound = std::snprintf(nullptr, 0, conversion.narrow, args...);
            if (bound < 0) {
                return;
            }
            long_.resize(static_cast<std::size_t>(bound));
            const int m = std::swprintf(long_.data(), long_.size() + 1, conversion.wide, args...);
            // Trims to the units actually written; a failure leaves an empty text.
            long_.resize(m < 0 ? 0 : static_cast<std::size_t>(m));
            size_ = long_.size();
        }
    }

    // long_ is non-empty only when the text overflowed the local buffer.
    const Ch* data() const { return long_.empty() ? local_ : long_.data(); }
    std::size_t size() const { return size_; }

private:
    Ch local_[64] = {};
    std::basic_string<Ch> long_;
    std::size_t size_ = 0;
};

template <typename Ch>
std::size_t length(const Ch* text) {
    return std::char_traits<Ch>::length(text);
}

// Empty text counts as Zero for fill, anything else as Other.
PrintfNumType textKind(std::size_t len) {
    return len == 0 ? PrintfNumType::Zero : PrintfNumType::Other;
}

} // namespace

// ---- BasicPrintf

template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::s(const Ch* text, std::size_t len, int form, PrintfNumType kind) {
    // The single call to fill; every other method except b and enu ends here.
    this->fill(text, len, form, kind);
    return self();
}

template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::fillText(const Ch* text, std::size_t len) {
    // Text carries no number, so the form comes from decideUnknownInt.
    return s(text, len, this->rule()->decideUnknownInt(), textKind(len));
}

template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::s(const Ch* text, std::size_t len) {
    return fillText(text, len);
}

template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::s(const Ch* text) {
    return fillText(text, length(text));
}

template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::s(const String& text) {
    return fillText(text.data(), text.size());
}

template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::s(View text) {
    return fillText(text.data(), text.size());
}

template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::sif(const Ch* value, const String& format) {
    const int form = this->rule()->decideUnknownInt();
    // Null or empty input yields no text and the Zero kind, and the format is not applied.
    if (value == nullptr || *value == Ch(0)) {
        return s(nullptr, 0, form, PrintfNumType::Zero);
    }
    // The nested formatter shares this rule, parses the format and receives the value; its
    // finished text is then passed on as one piece.
    Self inner(this->rule());
    inner.init(format);
    inner.s(value);
    const String& text = inner.text();
    return s(text.data(), text.size(), form, textKind(text.size()));
}

template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::sif(const String& value, const String& format) {
    const int form = this->rule()->decideUnknownInt();
    if (value.empty()) {
        return s(nullptr, 0, form, PrintfNumType::Zero);
    }
    Self inner(this->rule());
    inner.init(format);
    inner.s(value);
    const String& text = inner.text();
    return s(text.data(), text.size(), form, textKind(text.size()));
}

template <typename Ch, typename Self>
template <typename T, typename... Args>
Self& BasicPrintf<Ch, Self>::integer(T v, Conversion conversion, Args... args) {
    // The form is chosen from the value widened by signedness, while the text comes from the
    // conversion arguments.
    const NumberText<Ch> text(conversion, args...);
    int form;
    if constexpr (std::is_signed_v<T>) {
        form = this->rule()->decide(static_cast<long long>(v));
    } else {
        form = this->rule()->decide(static_cast<unsigned long long>(v));
    }
    return s(text.data(), text.size(), form, printfNumType(v));
}

template <typename Ch, typename Self>
template <typename... Args>
Self& BasicPrintf<Ch, Self>::floating(double x, Conversion conversion, Args... args) {
    const NumberText<Ch> text(conversion, args...);
    // decideFracC receives the printed text along with x, so the choice can depend on the digits
    // as formatted.
    const int form = this->rule()->decideFracC(text.data(), text.size(), x);
    return s(text.data(), text.size(), form, printfNumType(x));
}

template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::n(int v) {
    // Each length modifier matches its argument type, as a variadic call requires.
    return integer(v, {"%i", L"%i"}, v);
}
template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::n(long v) {
    return integer(v, {"%li", L"%li"}, v);
}
template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::n(long long v) {
    return integer(v, {"%lld", L"%lld"}, v);
}
template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::n(unsigned v) {
    return integer(v, {"%u", L"%u"}, v);
}
template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::n(unsigned long v) {
    return integer(v, {"%lu", L"%lu"}, v);
}
template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::n(unsigned long long v) {
    return integer(v, {"%llu", L"%llu"}, v);
}

template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::HEX(unsigned v, int width) {
    // The * takes the width from the arguments before the value and the 0 flag pads with zeros: v
    // = 255 with width 4 gives "00FF".
    return integer(v, {"%0*X", L"%0*X"}, width, v);
}
template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::HEX(unsigned long v, int width) {
    return integer(v, {"%0*lX", L"%0*lX"}, width, v);
}
template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::HEX(unsigned long long v, int width) {
    return integer(v, {"%0*llX", L"%0*llX"}, width, v);
}
template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::hex(unsigned v, int width) {
    return integer(v, {"%0*x", L"%0*x"}, width, v);
}
template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::hex(unsigned long v, int width) {
    return integer(v, {"%0*lx", L"%0*lx"}, width, v);
}
template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::hex(unsigned long long v, int width) {
    return integer(v, {"%0*llx", L"%0*llx"}, width, v);
}

template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::f(double x) {
    // %g uses the default precision of 6.
    return floating(x, {"%g", L"%g"}, x);
}
template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::f(double x, int precision) {
    return floating(x, {"%.*g", L"%.*g"}, precision, x);
}
template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::fix(double x, int precision) {
    // x = 2.5 with precision 2 gives "2.50".
    return floating(x, {"%.*f", L"%.*f"}, precision, x);
}

template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::c(Ch ch) {
    // ch is passed by address, and fill receives it only during this call.
    return s(&ch, 1, this->rule()->decideUnknownInt(), PrintfNumType::Other);
}

template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::cz(Ch ch, const Ch* text) {
    // A zero character falls back to the given text.
    return ch != Ch(0) ? c(ch) : s(text);
}

template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::czf(Ch ch, const Ch* format, const Ch* text) {
    if (ch == Ch(0)) {
        return s(text);
    }
    // The wide formatter formats the character under the default rule, the narrow one under
    // its own.
    Self inner = [this] {
        if constexpr (std::is_same_v<Ch, wchar_t>) {
            return Self();
        } else {
            return Self(this->rule());
        }
    }();
    // The finished text goes through s(const String&), so its form is the unknown-int one and its
    // kind depends only on whether it is empty.
    inner.init(String(format));
    inner.c(ch);
    return s(inner.text());
}

template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::b(bool v) {
    // b and enu bypass s and call their own fill variants.
    this->fillBool(v);
    return self();
}

template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::enu(int v) {
    this->fillEnum(v);
    return self();
}

template <typename Ch, typename Self>
Self& BasicPrintf<Ch, Self>::ptr(const void* p) {
    // %p output follows the platform's format and is not counted as a number.
    const NumberText<Ch> text(Conversion{"%p", L"%p"}, p);
    return s(text.data(), text.size(), this->rule()->decideUnknownInt(), PrintfNumType::Other);
}

// ---- Wprintf

Wprintf::Wprintf() : BasicPrintf(defaultPluralRule()) {}

Wprintf::Wprintf(std::wstring&& format) : BasicPrintf(defaultPluralRule()) {
    parse(std::move(format));
}

Wprintf::Wprintf(const PluralRule* rule) : BasicPrintf(rule) {}

Wprintf& Wprintf::init(const std::wstring& format) {
    parse(format);
    return *this;
}

Wprintf& Wprintf::init(std::wstring&& format) {
    parse(std::move(format));
    return *this;
}

Wprintf& Wprintf::n0(int v, int width) {
    // The width includes the sign: n0(-5, 4) gives "-005".
    return integer(v, {"%0*i", L"%0*i"}, width, v);
}
Wprintf& Wprintf::n0(long v, int width) {
    return integer(v, {"%0*li", L"%0*li"}, width, v);
}
Wprintf& Wprintf::n0(long long v, int width) {
    return integer(v, {"%0*lld", L"%0*lld"}, width, v);
}
Wprintf& Wprintf::n0(unsigned v, int width) {
    return integer(v, {"%0*u", L"%0*u"}, width, v);
}
Wprintf& Wprintf::n0(unsigned long v, int width) {
    return integer(v, {"%0*lu", L"%0*lu"}, width, v);
}
Wprintf& Wprintf::n0(unsigned long long v, int width) {
    return integer(v, {"%0*llu", L"%0*llu"}, width, v);
}

Wprintf& Wprintf::z(const char* text) {
    std::wstring wide;
    // Converted over the range [text, text + length) and then added as wide text.
    str::a2w(wide, text, text + length(text));
    return s(wide);
}

Wprintf& Wprintf::z(const std::string& text) {
    return s(str::a2w(text));
}

QString Wprintf::qstr() const {
    // The length is narrowed to int for QString.
    return QString::fromWCharArray(text().data(), static_cast<int>(text().size()));
}

// ---- Printf

Printf::Printf() : BasicPrintf(defaultPluralRule()) {}

Printf::Printf(const PluralRule* rule) : BasicPrintf(rule) {}

Printf& Printf::init(const std::string& format) {
    parse(format);
    return *this;
}

Printf& Printf::z(const wchar_t* text) {
    // Converted to narrow text with w2u before it is added.
    return s(str::w2u(text));
}

Printf& Printf::z(const std::wstring& text) {
    return s(str::w2u(std::wstring_view(text)));
}

Printf& Printf::BIN(const unsigned char* data, std::size_t n) {
    return s(str::BIN(n, data));
}

Printf& Printf::BIN_R(const unsigned char* data, std::size_t n) {
    // Copies the n bytes in reverse order, so {1, 2, 3} is rendered as {3, 2, 1} by the same BIN
    // routine.
    const std::vector<unsigned char> reversed(std::make_reverse_iterator(data + n),
                                              std::make_reverse_iterator(data));
    return s(str::BIN(n, reversed.data()));
}

std::ostream& operator<<(std::ostream& out, const Printf& printf) {
    // Writes only the accumulated text.
    return out << printf.text();
}

// Explicit instantiations: both final types are built from this file.
template class BasicPrintf<wchar_t, Wprintf>;
template class BasicPrintf<char, Printf>;
