#pragma once
// The placeholder engine under Wprintf and Printf (common/u_Printf.h): parsing a format into
// numbered placeholders, the options inside them, and replacing every placeholder of one argument
// in place.
//
// Format: "{1}" to "{9}" and "{A}" to "{Z}" (arguments 10 to 35); "{{" outside a placeholder is
// a literal "{". Inside a placeholder "{x" stands for the character x, and options follow the
// argument character as "|L=value":
//   "-" (negative number), "0" (zero or empty text), "1" (exactly one): the value replaces it;
//   "q": argument, unit separator, then a word from "word0,word1" or "stem:ending,ending";
//   "Q": alternative number `form` of a comma list, "?" standing for the argument;
//   "M": first alternative for exactly one, else the second, "?" standing for the argument.
//
// The pending placeholders form a list in text order; each record holds its distance (gap) from
// the end of the previous pending one, so a fill walks the list without rescanning the text and
// a replacement changes only the next record.

#include "common/plural_rules.h"

#include <cstddef>
#include <string>
#include <vector>

// The kind of a filled value, for the options "-", "0", "1" and "M".
enum class PrintfNumType {
    Negative = 0, // below zero, negative infinity included
    Zero = 1,     // zero (negative zero included), an empty text
    Other = 2,    // any other number, a non-empty text, a character
    One = 3,      // exactly one
    NaN = 4,
};

PrintfNumType printfNumType(int v);
PrintfNumType printfNumType(unsigned v);
PrintfNumType printfNumType(long v);
PrintfNumType printfNumType(unsigned long v);
PrintfNumType printfNumType(long long v);
PrintfNumType printfNumType(unsigned long long v);
PrintfNumType printfNumType(double v);

template <typename Ch>
class PrintfCore {
public:
    using String = std::basic_string<Ch>;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // The text so far: the result once every argument is filled.
    const String& text() const noexcept { return text_; }
    // Moves the text out; the formatter is left empty and ignores further fills.
    String takeText();
    // Forgets the placeholders: the text stays, unfilled placeholders remain as plain text.
    void clear();
    const PluralRule* rule() const noexcept { return rule_; }

    // Position of the first unescaped ch in [first, last), or last.
    static const Ch* findNonEscaped(const Ch* first, const Ch* last, Ch ch);
    // Index of the first unescaped ch of the text from `from`, or npos.
    std::size_t findNonEscaped(std::size_t from, Ch ch) const;
    // Looks up option `letter` in the placeholder at [pos, pos + len); on success the value is
    // at [valueBegin, valueEnd) of the text. A placeholder of 5 characters or less has none.
    bool memProp(Ch letter, std::size_t pos, std::size_t len, std::size_t& valueBegin,
                 std::size_t& valueEnd) const;

    // Escape handling: "{x" stands for x, a "{" ending the range for itself.
    static std::size_t unescapedSize(const Ch* first, const Ch* last);
    // Returns the number of characters written; out may overlap the range if it starts no later.
    static std::size_t copyUnescaped(const Ch* first, const Ch* last, Ch* out);
    static void appendUnescaped(String& str, const Ch* first, const Ch* last);
    // Comma lists: 1 + the number of unescaped commas. Part numbers count from 0 and are clamped
    // to the parts there are.
    static std::size_t getNParts(const Ch* first, const Ch* last);
    static void getIthComma(const Ch* first, const Ch* last, long long i, const Ch*& partBegin,
                            const Ch*& partEnd);
    static void appendIthComma(String& str, const Ch* first, const Ch* last, long long i);
    // Appends the range unescaped, every unescaped "?" replaced by the argument.
    static void appendQuestioned(String& str, const Ch* first, const Ch* last, const Ch* arg,
                                 std::size_t argLen);

protected:
    explicit PrintfCore(const PluralRule* rule) : rule_(rule) {}

    // Replaces the text by the format and finds its placeholders.
    void parse(String format);
    void setRule(const PluralRule* rule) noexcept { rule_ = rule; }

    // Fills the next argument: every pending placeholder of it is replaced by the text or by
    // the option that the kind and the form select.
    void fill(const Ch* arg, std::size_t argLen, int form, PrintfNumType kind);
    // Fill the next argument by option "1"/"0", or "true"/"false".
    void fillBool(bool v);
    // Fill the next argument by the option named by the digit v, or "!v!".
    void fillEnum(int v);

private:
    struct Placeholder {
        int argNo;
        std::size_t gap;    // from the end of the previous pending placeholder (or text start)
        std::size_t length; // braces included; 0 once replaced
        std::size_t next;   // index of the next pending placeholder, npos for none
    };
    class Iterator;

    // Appends option q's unit word for the form.
    void appendUnit(String& out, std::size_t valueBegin, std::size_t valueEnd, int form) const;

    std::vector<Placeholder> placeholders_;
    String text_;
    unsigned long long filled_ = 0;
    unsigned long long maxArg_ = 0;
    std::size_t firstPending_ = npos;
    const PluralRule* rule_;
};

extern template class PrintfCore<char>;
extern template class PrintfCore<wchar_t>;
