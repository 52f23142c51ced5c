/*
 * Reads INI text byte by byte the way the settings library does. nextLine cuts the text into
 * logical lines: quotes and backslashes carry a line over line ends, and ';' starts a comment.
 * forEachIniKey tracks the current group from header lines and passes each key line's full key and
 * raw value bytes to a callback. readIniText and keysNotInUtf8 each supply such a callback, with
 * unescapedKey and unescapedValue resolving the escapes. iniValueOf and unwritableCharacterIn work
 * from the writing side: they predict what a stored variant reads back as, and which character
 * cannot be written.
 */
#include "system/ini_text.h"

#include "common/str_case.h"
#include "common/str_encoding.h"

#include <QByteArray>
#include <cstddef>

namespace {

using Size = std::size_t;

bool isIniSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

// One logical line: a key and value, a group or a comment; a quoted value may span lines and
// a backslash continues a line.
struct IniLine {
    // start and end are byte offsets into the whole text, with end exclusive; equals is the
    // absolute offset of the first unquoted '=', if there is one.
    Size start = 0;
    Size end = 0;
    std::optional<Size> equals;
};

// The next line from pos on (pos is moved past it); nothing at the end of the text.
std::optional<IniLine> nextLine(std::string_view text, Size& pos) {
    IniLine line;
    line.start = pos;
    // Leading blanks and empty lines are skipped, so a line never starts with whitespace.
    while (line.start < text.size() && isIniSpace(text[line.start])) {
        ++line.start;
    }
    bool inQuotes = false;
    Size i = line.start;
    while (i < text.size()) {
        const char c = text[i++];
        if (c == '=') {
            // Only the first unquoted '=' splits key from value; any later one belongs to the
            // value.
            if (!inQuotes && !line.equals) {
                line.equals = i - 1;
            }
        } else if (isLineEnd(c)) {
            if (i == line.start + 1) {
                ++line.start;
            } else if (!inQuotes) {
                // The line end is left unread, and the next call skips it as leading whitespace.
                --i;
                break;
            }
        } else if (c == '\\') {
            // A backslash takes the next byte with it, so an escaped line end continues the line;
            // a CR LF or LF CR pair after it is taken whole.
            if (i < text.size()) {
                const char escaped = text[i++];
                if (i < text.size()) {
                    const char next = text[i];
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n')) {
                        ++i;
                    }
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';') {
            if (i == line.start + 1) {
                // A comment: the line starts again after it.
                while (i < text.size() && !isLineEnd(text[i])) {
                    ++i;
                }
                while (i < text.size() && isIniSpace(text[i])) {
                    ++i;
                }
                line.start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    pos = i;
    line.end = i;
    // An empty span, as after a comment that runs to the end of the text, gives no line.
    if (line.end <= line.start) {
        return std::nullopt;
    }
    return line;
}

// "%XX" and "%UXXXX" stand for characters, '\' for the group delimiter; other bytes are
// Latin-1.
QString unescapedKey(std::string_view key) {
    QString result;
    for (Size i = 0; i < key.size();) {
        const auto c = static_cast<unsigned char>(key[i]);
        if (c == '\\') {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (c != '%' || i + 1 == key.size()) {
            result += QChar(c);
            ++i;
            continue;
        }
        Size first = i + 1;
        Size digits = 2;
        // "%20" reads two hex digits (a space), and "%U00E9" reads four.
        if (key[first] == 'U') {
            ++first;
            digits = 4;
        }
        bool ok = first + digits <= key.size();
        unsigned code = 0;
        for (Size d = 0; ok && d < digits; ++d) {
            const int v = str::hexDigitValue(key[first + d]);
            ok = v >= 0;
            code = code * 16 + static_cast<unsigned>(v);
        }
        // With too few digits or a non-hex digit, the '%' is kept as written and decoding goes on
        // with the byte after it.
        if (!ok) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(static_cast<char16_t>(code));
        i = first + digits;
    }
    return result;
}

void chopTrailingBlanks(QString& text, qsizetype limit) {
    // limit protects characters that came from escapes or quotes: blanks at or below that size are
    // kept.
    while (text.size() > limit &&
           (text.back() == QLatin1Char(' ') || text.back() == QLatin1Char('\t'))) {
        text.chop(1);
    }
}

// 0 means there is no one-character escape; the caller handles number escapes, escaped line ends
// and unknown letters.
char escapedCharacter(char c) {
    switch (c) {
    case 'a':
        return '\a';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'v':
        return '\v';
    case '"':
    case '?':
    case '\'':
    case '\\':
        return c;
    default:
        return 0;
    }
}

// A number escape: "\x" and hexadecimal digits or '\' and octal digits, as many as follow.
char16_t numberEscape(std::string_view text, Size& i, unsigned base, char16_t value) {
    for (; i < text.size(); ++i) {
        const int digit = str::hexDigitValue(text[i]);
        // hexDigitValue also accepts 8, 9 and letters; the base check stops an octal run at them.
        if (digit < 0 || static_cast<unsigned>(digit) >= base) {
            break;
        }
        // There is no limit on the digit count, and the value is held in 16 bits, so large ones
        // wrap. For example, "\101" starts at 1 and reads 0 then 1: 1*8+0=8, then 8*8+1=65, which
        // is 'A'.
        value = static_cast<char16_t>(value * base + static_cast<unsigned>(digit));
    }
    return value;
}

// The items of a value: quotes keep blanks and commas, unquoted commas separate items.
IniValue unescapedValue(std::string_view text) {
    IniValue items;
    QString item;
    bool inQuotes = false;
    bool quoted = false;
    Size i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
            ++i;
        }
    };
    skipBlanks();
    // Trailing blanks are chopped only down to chopLimit; each escape and each closing quote
    // raises it to the item's current size.
    qsizetype chopLimit = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\') {
            if (++i >= text.size()) {
                // A lone backslash at the end keeps the blanks before it.
                chopLimit = item.size();
                break;
            }
            const char e = text[i++];
            if (const char plain = escapedCharacter(e); plain != 0) {
                item += QLatin1Char(plain);
                chopLimit = item.size();
                continue;
            }
            // A "\x" with no hex digit after it adds nothing.
            if (e == 'x') {
                if (i < text.size() && str::hexDigitValue(text[i]) >= 0) {
                    item += QChar(numberEscape(text, i, 16, 0));
                    chopLimit = item.size();
                }
            } else if (e >= '0' && e <= '7') {
                item += QChar(numberEscape(text, i, 8, static_cast<char16_t>(e - '0')));
                chopLimit = item.size();
            } else if (isLineEnd(e)) {
                if (i < text.size() && isLineEnd(text[i]) && text[i] != e) {
                    ++i;
                }
                chopLimit = item.size();
            } else {
                // An unknown escape drops both the backslash and its character.
                chopLimit = item.size();
            }
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            // Blanks after a closing quote are skipped, and what the quotes held is protected from
            // chopping.
            if (!inQuotes) {
                skipBlanks();
                chopLimit = item.size();
            }
        } else if (c == ',' && !inQuotes) {
            // An item that had quotes is never chopped, so a quoted value with a trailing blank
            // keeps that blank.
            if (!quoted) {
                chopTrailingBlanks(item, chopLimit);
            }
            items.append(item);
            item.clear();
            quoted = false;
            ++i;
            skipBlanks();
            chopLimit = 0;
        } else {
            // A run of plain bytes up to the next backslash, quote or comma is decoded as UTF-8 at
            // once; a comma inside quotes starts such a run, so it is kept.
            Size j = i + 1;
            while (j < text.size() && text[j] != '\\' && text[j] != '"' && text[j] != ',') {
                ++j;
            }
            item += QString::fromUtf8(text.data() + i, static_cast<qsizetype>(j - i));
            i = j;
        }
    }
    if (!quoted) {
        chopTrailingBlanks(item, chopLimit);
    }
    // The last item is always appended, so an empty value gives one empty item rather than an
    // empty list.
    items.append(item);
    // What the library turns the stored text into.
    for (QString& each : items) {
        if (each.startsWith(QLatin1String("@@"))) {
            each.remove(0, 1);
        } else if (each.startsWith(QLatin1String("@String(")) && each.endsWith(QLatin1Char(')'))) {
            // For example, "@String(ab)" has 11 characters, and mid(8, 2) leaves "ab".
            each = each.mid(8, each.size() - 9);
        }
    }
    return items;
}

QString groupOf(std::string_view header) {
    QByteArray name(header.data(), static_cast<qsizetype>(header.size()));
    name = name.trimmed();
    // A [General] header in any letter case means the top level, with no prefix; "%general" names
    // a real group, keeping its letters as written.
    if (name.compare("general", Qt::CaseInsensitive) == 0) {
        return {};
    }
    if (name.compare("%general", Qt::CaseInsensitive) == 0) {
        return QString::fromLatin1(name.mid(1)) + QLatin1Char('/');
    }
    // Other headers are unescaped like keys and end in '/', so [a%20b] with key k gives "a b/k".
    return unescapedKey(std::string_view(name.constData(), static_cast<Size>(name.size()))) +
           QLatin1Char('/');
}

// Calls found(key, value bytes) for each key line, in order.
template <typename Found>
void forEachIniKey(std::string_view text, Found&& found) {
    // A UTF-8 byte-order mark is dropped before parsing.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    QString group;
    Size pos = 0;
    while (const auto line = nextLine(text, pos)) {
        const std::string_view whole = text.substr(line->start, line->end - line->start);
        // A header without ']' takes the rest of its line as the group name; a group stays in
        // force until the next header.
        if (whole.front() == '[') {
            const Size close = whole.find(']');
            group = groupOf(
                whole.substr(1, close == std::string_view::npos ? whole.size() - 1 : close - 1));
            continue;
        }
        // Lines with no unquoted '=' are passed over.
        if (!line->equals) {
            continue;
        }
        Size keyEnd = *line->equals;
        // Blanks before '=' are not part of the key; blanks at its start were already skipped by
        // nextLine.
        while (keyEnd > line->start && (text[keyEnd - 1] == ' ' || text[keyEnd - 1] == '\t')) {
            --keyEnd;
        }
        // The value is the raw bytes after '=' up to the line end, with escapes and quotes still
        // in place.
        found(group + unescapedKey(text.substr(line->start, keyEnd - line->start)),
              text.substr(*line->equals + 1, line->end - *line->equals - 1));
    }
}

} // namespace

IniKeys readIniText(std::string_view text) {
    IniKeys keys;
    forEachIniKey(text, [&](const QString& key, std::string_view value) {
        // QMap::insert replaces, so a key given twice keeps its last value.
        keys.insert(key, unescapedValue(value));
    });
    return keys;
}

QStringList keysNotInUtf8(std::string_view text) {
    QStringList keys;
    forEachIniKey(text, [&](const QString& key, std::string_view value) {
        unsigned long long length = 0;
        // The raw value bytes are checked before any escape is resolved; a key is listed once,
        // however many lines hold it.
        if (str::u2wLenStrict(value.data(), value.data() + value.size(), length) != nullptr &&
            !keys.contains(key)) {
            keys.append(key);
        }
    });
    return keys;
}

bool isUtf16Text(std::string_view text) {
    return text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF") ||
           text.find('\0') != std::string_view::npos;
}

std::optional<IniValue> iniValueOf(const QVariant& value) {
    switch (value.userType()) {
    // An invalid variant and an empty string list both read back as the single item @Invalid().
    case QMetaType::UnknownType:
        return IniValue{QStringLiteral("@Invalid()")};
    case QMetaType::QByteArray:
        // Byte arrays keep their bytes as Latin-1 characters inside the @ByteArray(...) wrapper.
        return IniValue{QStringLiteral("@ByteArray(") + QString::fromLatin1(value.toByteArray()) +
                        QLatin1Char(')')};
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Double:
        return IniValue{value.toString()};
    case QMetaType::QStringList: {
        const QStringList list = value.toStringList();
        return list.isEmpty() ? IniValue{QStringLiteral("@Invalid()")} : list;
    }
    default:
        return std::nullopt;
    }
}

std::optional<char32_t> unwritableCharacterIn(const IniValue& value) {
    for (const QString& item : value) {
        for (int i = 0; i < item.size(); ++i) {
            const QChar c = item[i];
            // Characters that are not surrogate halves can be written and are passed over.
            if (!c.isSurrogate()) {
                continue;
            }
            // A valid pair is returned as its combined code point: D83D DE00 gives 0x1F600. A lone
            // half is returned as its own code unit.
            if (c.isHighSurrogate() && i + 1 < item.size() && item[i + 1].isLowSurrogate()) {
                return QChar::surrogateToUcs4(c, item[i + 1]);
            }
            return c.unicode();
        }
    }
    return std::nullopt;
}
