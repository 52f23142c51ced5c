#pragma once
// Positional formatters for message texts: Wprintf for wide text, Printf for narrow (UTF-8 or any
// byte) text. A format holds numbered placeholders with options (see common/printf_core.h); the
// caller fills arguments 1, 2, 3... in order with typed operations, each replacing every
// placeholder of its argument in place. Fills beyond the highest argument number are ignored,
// and placeholders not filled yet stay in the text as written.
//
//   Wprintf(L"{1|0=no files|q=file:s} in {2}").n(count).s(folder).text()
//
// Numbers are written by the C library's conversions, so the decimal point is the C locale's.
// A number text has no length limit: very wide or long numbers are written whole.

#include "common/printf_core.h"

#include <QString>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace printf_detail {
// A C conversion in both widths.
struct Conversion {
    const char* narrow;
    const wchar_t* wide;
};
} // namespace printf_detail

// The typed fills that both formatters share; Self is the formatter, returned for chaining.
template <typename Ch, typename Self>
class BasicPrintf : public PrintfCore<Ch> {
public:
    using String = std::basic_string<Ch>;
    using View = std::basic_string_view<Ch>;

    // The core fill: the text, its plural form and its kind as given. A null text is accepted
    // with a length of 0.
    Self& s(const Ch* text, std::size_t len, int form, PrintfNumType kind);
    // Texts: form decideUnknownInt(), kind Zero when empty, else Other.
    Self& s(const Ch* text, std::size_t len);
    Self& s(const Ch* text);
    Self& s(const String& text);
    Self& s(View text);
    // An empty (or null) value gives an empty text; otherwise `format` with the value as its
    // argument 1, formatted under this formatter's rule.
    Self& sif(const String& value, const String& format);
    Self& sif(const Ch* value, const String& format);

    // Decimal integers.
    Self& n(int v);
    Self& n(long v);
    Self& n(long long v);
    Self& n(unsigned v);
    Self& n(unsigned long v);
    Self& n(unsigned long long v);
    // Hexadecimal, upper or lower case, with leading zeros up to `width` digits.
    Self& HEX(unsigned v, int width);
    Self& HEX(unsigned long v, int width);
    Self& HEX(unsigned long long v, int width);
    Self& hex(unsigned v, int width);
    Self& hex(unsigned long v, int width);
    Self& hex(unsigned long long v, int width);
    // "%g", "%.*g" and "%.*f"; the form follows the written number (a decimal point: plural).
    Self& f(double x);
    Self& f(double x, int precision);
    Self& fix(double x, int precision);

    // One character, U+0000 included.
    Self& c(Ch ch);
    // ch, or `text` when ch is U+0000.
    Self& cz(Ch ch, const Ch* text);
    // `format` with ch as its argument 1, or `text` when ch is U+0000.
    Self& czf(Ch ch, const Ch* format, const Ch* text);
    // Option "1" or "0" of the placeholder, else "true" or "false".
    Self& b(bool v);
    // For v from 0 to 9 the option named by that digit; otherwise, or without one, "!v!".
    Self& enu(int v);
    // The C library's "%p" form.
    Self& ptr(const void* p);

protected:
    using PrintfCore<Ch>::PrintfCore;

    // Fills the integer v written by the conversion, whose arguments are `args`.
    template <typename T, typename... Args>
    Self& integer(T v, printf_detail::Conversion conversion, Args... args);

private:
    Self& self() { return static_cast<Self&>(*this); }
    Self& fillText(const Ch* text, std::size_t len);
    // Fills x written by the conversion; the form follows the written text.
    template <typename... Args>
    Self& floating(double x, printf_detail::Conversion conversion, Args... args);
};

class Wprintf : public BasicPrintf<wchar_t, Wprintf> {
public:
    // Empty, under the default plural rule.
    Wprintf();
    // Parses the format, under the default plural rule.
    explicit Wprintf(std::wstring&& format);

    // Starts over with a new format.
    Wprintf& init(const std::wstring& format);
    Wprintf& init(std::wstring&& format);

    // Decimal with leading zeros up to `width` digits.
    Wprintf& n0(int v, int width);
    Wprintf& n0(long v, int width);
    Wprintf& n0(long long v, int width);
    Wprintf& n0(unsigned v, int width);
    Wprintf& n0(unsigned long v, int width);
    Wprintf& n0(unsigned long long v, int width);
    // Narrow text read in the system ANSI code page.
    Wprintf& z(const char* text);
    Wprintf& z(const std::string& text);

    QString qstr() const;

private:
    friend class BasicPrintf<wchar_t, Wprintf>;
    explicit Wprintf(const PluralRule* rule);
};

class Printf : public BasicPrintf<char, Printf> {
public:
    // Empty, under the default plural rule.
    Printf();

    // Starts over with a new format.
    Printf& init(const std::string& format);

    // Wide text as UTF-8.
    Printf& z(const wchar_t* text);
    Printf& z(const std::wstring& text);
    // The bytes as upper-case hex pairs separated by spaces, in order or from the last one.
    Printf& BIN(const unsigned char* data, std::size_t n);
    Printf& BIN_R(const unsigned char* data, std::size_t n);

    friend std::ostream& operator<<(std::ostream& out, const Printf& printf);

private:
    friend class BasicPrintf<char, Printf>;
    explicit Printf(const PluralRule* rule);
};

extern template class BasicPrintf<wchar_t, Wprintf>;
extern template class BasicPrintf<char, Printf>;
