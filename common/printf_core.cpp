/*
 * Parses a format into a linked list of pending placeholders and fills the arguments one at a time
 * into the same text. parse records each placeholder's argument, gap and length and links them in
 * text order. Each fill, fillBool or fillEnum builds an Iterator that takes the next argument
 * number, walks the list with seek, and replaces every placeholder of that argument with new text
 * or with an unescaped option value that memProp finds inside the placeholder. A replacement
 * unlinks its record and adds its gap and new length to the next record's gap, so no later
 * position has to be recomputed.
 */
#include "common/printf_core.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>

namespace {

template <typename T>
PrintfNumType numType(T v) {
    // For the unsigned types this test is always false.
    if (v < 0) {
        return PrintfNumType::Negative;
    }
    if (v == 0) {
        return PrintfNumType::Zero;
    }
    return v == 1 ? PrintfNumType::One : PrintfNumType::Other;
}

// 1 to 9, then A to Z for 10 to 35; 0 for anything else.
template <typename Ch>
int argNumber(Ch c) {
    if (c >= Ch('1') && c <= Ch('9')) {
        return static_cast<int>(c - Ch('0'));
    }
    if (c >= Ch('A') && c <= Ch('Z')) {
        return static_cast<int>(c - Ch('A')) + 10;
    }
    // "0", lowercase letters and any other character give 0, which parse treats as no placeholder.
    return 0;
}

template <typename Ch>
const Ch* unitSeparator(const PluralRule& rule) {
    if constexpr (std::is_same_v<Ch, char>) {
        return rule.unitChar();
    } else {
        return rule.unitWchar();
    }
}

template <typename Ch>
bool pointsInto(const std::basic_string<Ch>& s, const Ch* p) {
    // std::less_equal gives a total order over pointers, so comparing a pointer from elsewhere
    // with the string's buffer is well defined, unlike the built-in <=.
    const std::less_equal<const Ch*> le;
    return p != nullptr && le(s.data(), p) && le(p, s.data() + s.size());
}

} // namespace

PrintfNumType printfNumType(int v) {
    return numType(v);
}
PrintfNumType printfNumType(unsigned v) {
    return numType(v);
}
PrintfNumType printfNumType(long v) {
    return numType(v);
}
PrintfNumType printfNumType(unsigned long v) {
    return numType(v);
}
PrintfNumType printfNumType(long long v) {
    return numType(v);
}
PrintfNumType printfNumType(unsigned long long v) {
    return numType(v);
}
PrintfNumType printfNumType(double v) {
    // NaN fails every comparison and would otherwise come out as Other.
    return std::isnan(v) ? PrintfNumType::NaN : numType(v);
}

// Walks the pending placeholders of the argument being filled, tracking the current one's
// position in the text.
template <typename Ch>
class PrintfCore<Ch>::Iterator {
public:
    // Takes the next argument; invalid at once when every argument is filled already.
    explicit Iterator(PrintfCore& f) : f_(f) {
        if (f_.filled_ >= f_.maxArg_) {
            return;
        }
        // Arguments are taken in order 1, 2, … up to the highest number parsed; an invalid
        // iterator leaves filled_ unchanged.
        arg_ = static_cast<int>(++f_.filled_);
        cur_ = f_.firstPending_;
        if (cur_ != npos) {
            // The head's gap is counted from the start of the text, so it is the head's position.
            pos_ = rec(cur_).gap;
        }
        seek();
    }

    bool valid() const { return cur_ != npos; }
    std::size_t position() const { return pos_; }
    std::size_t length() const { return rec(cur_).length; }

    // Raises the capacity once to what plain replacements by `len` characters need.
    void reserve(std::size_t len) {
        std::size_t count = 0;
        std::size_t replaced = 0;
        for (std::size_t i = cur_; i != npos; i = rec(i).next) {
            if (rec(i).argNo == arg_) {
                ++count;
                replaced += rec(i).length;
            }
        }
        // Only growth is reserved; replacements that shrink the text need no capacity.
        if (count * len > replaced) {
            f_.text_.reserve(f_.text_.size() + count * len - replaced);
        }
    }

    // Skips placeholders of other arguments.
    void seek() {
        while (cur_ != npos && rec(cur_).argNo != arg_) {
            // Move past the other argument's placeholder, then across the gap to the next one;
            // prev_ follows so an unlink can relink around cur_.
            pos_ += rec(cur_).length;
            prev_ = cur_;
            cur_ = rec(cur_).next;
            if (cur_ != npos) {
                pos_ += rec(cur_).gap;
            }
        }
    }

    // Replaces the current placeholder and moves to the next pending record.
    void replace(const Ch* text, std::size_t len) {
        f_.text_.replace(pos_, length(), text, len);
        finishReplace(len);
    }

    // Replaces the current placeholder by the unescaped [first, last), a range inside it,
    // written over the placeholder's start in the same buffer.
    void replaceEscaped(std::size_t first, std::size_t last) {
        Ch* data = f_.text_.data();
        // The value lies inside the placeholder after pos_ and unescaping never lengthens it, so
        // writing from pos_ never overtakes characters still to be read.
        const std::size_t n = copyUnescaped(data + first, data + last, data + pos_);
        // Whatever remains of the placeholder after the n copied characters is removed.
        f_.text_.erase(pos_ + n, length() - n);
        finishReplace(n);
    }

private:
    Placeholder& rec(std::size_t i) const { return f_.placeholders_[i]; }

    // Unlinks the current record; the next one's gap absorbs its gap and the n new characters.
    void finishReplace(std::size_t n) {
        Placeholder& done = rec(cur_);
        const std::size_t next = done.next;
        if (prev_ != npos) {
            rec(prev_).next = next;
        } else {
            f_.firstPending_ = next;
        }
        // base is the end of the previous pending placeholder, or the start of the text. With a
        // gap of 3, a length of 5 and a next gap of 2, a 4-character replacement makes the next
        // gap 2 + 3 + 4 = 9, its position 0 + 9.
        const std::size_t base = pos_ - done.gap;
        if (next != npos) {
            rec(next).gap += done.gap + n;
            pos_ = base + rec(next).gap;
        }
        // prev_ stays as it is, because the replaced record is gone from the list and prev_ now
        // precedes next.
        done.length = 0;
        done.next = npos;
        cur_ = next;
    }

    PrintfCore& f_;
    int arg_ = 0;
    // The last linked record before cur_, or npos while cur_ is the head.
    std::size_t prev_ = npos;
    std::size_t cur_ = npos;
    std::size_t pos_ = 0;
};

template <typename Ch>
typename PrintfCore<Ch>::String PrintfCore<Ch>::takeText() {
    String out = std::move(text_);
    // A moved-from string is in an unspecified state, so it is cleared; clear() also zeroes
    // maxArg_, so later iterators start invalid.
    text_.clear();
    clear();
    return out;
}

template <typename Ch>
void PrintfCore<Ch>::clear() {
    placeholders_.clear();
    filled_ = 0;
    maxArg_ = 0;
    firstPending_ = npos;
}

template <typename Ch>
void PrintfCore<Ch>::parse(String format) {
    clear();
    text_ = std::move(format);
    std::size_t prevEnd = 0;
    std::size_t i = 0;
    while ((i = text_.find(Ch('{'), i)) != String::npos) {
        // A "{" as the last character stays literal.
        if (i + 1 == text_.size()) {
            break;
        }
        const Ch c = text_[i + 1];
        if (c == Ch('{')) {
            // "{{" keeps a single "{", and i moves past the kept one.
            text_.erase(i, 1);
            ++i;
            continue;
        }
        if (c == Ch('}')) {
            // "{}" is left as text.
            i += 2;
            continue;
        }
        std::size_t close = i + 2;
        while (close < text_.size() && text_[close] != Ch('}')) {
            // Inside a placeholder "{" escapes the next character, so "{}" does not end it.
            close += text_[close] == Ch('{') ? 2 : 1;
        }
        const int arg = argNumber(c);
        // An unterminated placeholder or a character that is not an argument leaves the two
        // characters as text.
        if (close >= text_.size() || arg == 0) {
            i += 2;
            continue;
        }
        // "ab{1}c{2}" gives records (1, gap 2, length 3) and (2, gap 1, length 3), each gap
        // counted from the previous placeholder's end.
        placeholders_.push_back({arg, i - prevEnd, close + 1 - i, npos});
        maxArg_ = std::max<unsigned long long>(maxArg_, arg);
        prevEnd = close + 1;
        i = close + 1;
    }
    for (std::size_t k = 1; k < placeholders_.size(); ++k) {
        placeholders_[k - 1].next = k;
    }
    firstPending_ = placeholders_.empty() ? npos : 0;
}

template <typename Ch>
const Ch* PrintfCore<Ch>::findNonEscaped(const Ch* first, const Ch* last, Ch ch) {
    while (first < last) {
        if (*first == Ch('{')) {
            if (last - first < 2) {
                return last;
            }
            first += 2;
        } else if (*first == ch) {
            return first;
        } else {
            ++first;
        }
    }
    return last;
}

template <typename Ch>
std::size_t PrintfCore<Ch>::findNonEscaped(std::size_t from, Ch ch) const {
    if (from >= text_.size()) {
        return npos;
    }
    const Ch* last = text_.data() + text_.size();
    const Ch* found = findNonEscaped(text_.data() + from, last, ch);
    return found == last ? npos : static_cast<std::size_t>(found - text_.data());
}

template <typename Ch>
bool PrintfCore<Ch>::memProp(Ch letter, std::size_t pos, std::size_t len, std::size_t& valueBegin,
                             std::size_t& valueEnd) const {
    if (len <= 5 || pos + len > text_.size()) {
        return false;
    }
    const std::size_t close = pos + len - 1;
    // A bar in the last four characters could only start an option with an empty last value.
    const std::size_t limit = pos + len - 4;
    for (std::size_t k = pos; k < limit;) {
        const Ch c = text_[k];
        // The scan starts at the opening brace, which is skipped with the argument character like
        // an escape; an escaped "{|" is never taken as an option start.
        if (c == Ch('{')) {
            k += 2;
        } else if (c == Ch('|') && text_[k + 1] == letter && text_[k + 2] == Ch('=')) {
            valueBegin = k + 3;
            const Ch* data = text_.data();
            valueEnd = static_cast<std::size_t>(
                findNonEscaped(data + valueBegin, data + close, Ch('|')) - data);
            return true;
        } else {
            ++k;
        }
    }
    return false;
}

template <typename Ch>
std::size_t PrintfCore<Ch>::unescapedSize(const Ch* first, const Ch* last) {
    std::size_t n = 0;
    while (first < last) {
        // A "{" at the end of the range counts as one character of itself.
        first += (*first == Ch('{') && last - first >= 2) ? 2 : 1;
        ++n;
    }
    return n;
}

template <typename Ch>
std::size_t PrintfCore<Ch>::copyUnescaped(const Ch* first, const Ch* last, Ch* out) {
    Ch* const start = out;
    while (first < last) {
        if (*first == Ch('{') && last - first >= 2) {
            ++first;
        }
        *out++ = *first++;
    }
    return static_cast<std::size_t>(out - start);
}

template <typename Ch>
void PrintfCore<Ch>::appendUnescaped(String& str, const Ch* first, const Ch* last) {
    const std::size_t at = str.size();
    str.resize(at + unescapedSize(first, last));
    copyUnescaped(first, last, str.data() + at);
}

template <typename Ch>
std::size_t PrintfCore<Ch>::getNParts(const Ch* first, const Ch* last) {
    // An empty range is one empty part.
    std::size_t n = 1;
    while ((first = findNonEscaped(first, last, Ch(','))) != last) {
        ++n;
        ++first;
    }
    return n;
}

template <typename Ch>
void PrintfCore<Ch>::getIthComma(const Ch* first, const Ch* last, long long i, const Ch*& partBegin,
                                 const Ch*& partEnd) {
    partBegin = first;
    partEnd = findNonEscaped(first, last, Ch(','));
    // An index past the last part stops on the last part; a negative one gives the first: "a,b"
    // with 5 gives "b".
    for (; i > 0 && partEnd != last; --i) {
        partBegin = partEnd + 1;
        partEnd = findNonEscaped(partBegin, last, Ch(','));
    }
}

template <typename Ch>
void PrintfCore<Ch>::appendIthComma(String& str, const Ch* first, const Ch* last, long long i) {
    const Ch* partBegin;
    const Ch* partEnd;
    getIthComma(first, last, i, partBegin, partEnd);
    appendUnescaped(str, partBegin, partEnd);
}

template <typename Ch>
void PrintfCore<Ch>::appendQuestioned(String& str, const Ch* first, const Ch* last, const Ch* arg,
                                      std::size_t argLen) {
    while (first < last) {
        const Ch* q = findNonEscaped(first, last, Ch('?'));
        appendUnescaped(str, first, q);
        if (q == last) {
            break;
        }
        str.append(arg, argLen);
        first = q + 1;
    }
}

template <typename Ch>
void PrintfCore<Ch>::appendUnit(String& out, std::size_t valueBegin, std::size_t valueEnd,
                                int form) const {
    const Ch* first = text_.data() + valueBegin;
    const Ch* last = text_.data() + valueEnd;
    const Ch* colon = findNonEscaped(first, last, Ch(':'));
    // Without a colon the value is a list of whole words indexed by form.
    if (colon == last) {
        appendIthComma(out, first, last, form);
        return;
    }
    appendUnescaped(out, first, colon);
    const Ch* endings = colon + 1;
    // With as many endings as the rule has forms, form k takes ending k; with fewer, form 0 takes
    // none and form k takes ending k - 1. English with "file:s" writes "file" for form 0 and
    // "files" for form 1.
    if (getNParts(endings, last) >= static_cast<std::size_t>(std::max(rule_->nDecisions(), 0))) {
        appendIthComma(out, endings, last, form);
    } else if (form >= 1) {
        appendIthComma(out, endings, last, form - 1);
    }
}

template <typename Ch>
void PrintfCore<Ch>::fill(const Ch* arg, std::size_t argLen, int form, PrintfNumType kind) {
    static constexpr Ch empty[1] = {};
    // A pointer passed with length 0 is swapped for a local empty array, so no later step reads
    // through it.
    if (argLen == 0) {
        arg = empty;
    }
    String own;
    // The copy must be made before the Iterator reserves, since reserve and replace may reallocate
    // or shift the text.
    if (pointsInto(text_, arg)) {
        own.assign(arg, argLen); // the text is about to change under it
        arg = own.data();
    }
    // The kind-specific option, when the kind has one.
    Ch kindLetter = 0;
    switch (kind) {
    case PrintfNumType::Negative:
        kindLetter = Ch('-');
        break;
    case PrintfNumType::Zero:
        kindLetter = Ch('0');
        break;
    case PrintfNumType::One:
        kindLetter = Ch('1');
        break;
    default:
        break;
    }
    const auto replaceByAlternative = [&](Iterator& it, std::size_t vb, std::size_t ve,
                                          long long part) {
        const Ch* partBegin;
        const Ch* partEnd;
        getIthComma(text_.data() + vb, text_.data() + ve, part, partBegin, partEnd);
        String chosen;
        appendQuestioned(chosen, partBegin, partEnd, arg, argLen);
        it.replace(chosen.data(), chosen.size());
    };

    Iterator it(*this);
    it.reserve(argLen);
    for (; it.valid(); it.seek()) {
        const std::size_t pos = it.position();
        const std::size_t len = it.length();
        std::size_t vb = 0;
        std::size_t ve = 0;
        // The shortest placeholder with an option, "{1|-=}", has 6 characters, so a shorter one
        // can only be the plain argument.
        if (len < 6) {
            it.replace(arg, argLen);
        } else if (kindLetter != 0 && memProp(kindLetter, pos, len, vb, ve)) {
            it.replaceEscaped(vb, ve);
        } else if (memProp(Ch('q'), pos, len, vb, ve)) {
            String word(arg, argLen);
            word += unitSeparator<Ch>(*rule_);
            // Argument "3", form 1 and "{1|q=file:s}" under English give "3 files".
            appendUnit(word, vb, ve, form);
            it.replace(word.data(), word.size());
        } else if (memProp(Ch('Q'), pos, len, vb, ve)) {
            replaceByAlternative(it, vb, ve, form);
        } else if (memProp(Ch('M'), pos, len, vb, ve)) {
            // Only One picks the first alternative; Zero, Negative, NaN and Other pick the second.
            replaceByAlternative(it, vb, ve, kind == PrintfNumType::One ? 0 : 1);
        } else {
            it.replace(arg, argLen);
        }
    }
}

template <typename Ch>
void PrintfCore<Ch>::fillBool(bool v) {
    static constexpr Ch yes[] = {Ch('t'), Ch('r'), Ch('u'), Ch('e')};
    static constexpr Ch no[] = {Ch('f'), Ch('a'), Ch('l'), Ch('s'), Ch('e')};
    for (Iterator it(*this); it.valid(); it.seek()) {
        std::size_t vb = 0;
        std::size_t ve = 0;
        // With true, "{1|1=yes|0=no}" becomes "yes"; without a matching option the literal word is
        // written.
        if (memProp(Ch(v ? '1' : '0'), it.position(), it.length(), vb, ve)) {
            it.replaceEscaped(vb, ve);
        } else if (v) {
            it.replace(yes, std::size(yes));
        } else {
            it.replace(no, std::size(no));
        }
    }
}

template <typename Ch>
void PrintfCore<Ch>::fillEnum(int v) {
    // The unsigned cast sends negatives above 9, so only 0 to 9 look for a digit option.
    const bool digit = static_cast<unsigned>(v) <= 9;
    for (Iterator it(*this); it.valid(); it.seek()) {
        std::size_t vb = 0;
        std::size_t ve = 0;
        if (digit && memProp(Ch('0' + v), it.position(), it.length(), vb, ve)) {
            it.replaceEscaped(vb, ve);
            continue;
        }
        char buf[16];
        // "!%i!" of any int is at most 13 characters, which fits in 16 with the terminator; n
        // leaves the terminator out.
        const int n = std::snprintf(buf, sizeof buf, "!%i!", v);
        Ch out[16];
        // Each narrow character is widened into Ch for the replacement.
        std::copy(buf, buf + n, out);
        it.replace(out, static_cast<std::size_t>(n));
    }
}

// These explicit instantiations match the extern declarations in the header, so the member
// definitions here are compiled once for each character type.
template class PrintfCore<char>;
template class PrintfCore<wchar_t>;
