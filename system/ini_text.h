#pragma once
// INI text read as the settings library reads its INI format (values in UTF-8), without the
// library: a save checks what the file held and what its copy holds from their own bytes.

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <string_view>

// A value as the library stores it: its one item, or the items of a list ("a, b"). Escapes are
// resolved; "@@" at the start of an item stands for a plain "@" and "@String(...)" for its text.
using IniValue = QStringList;
// Full key ("Group/name", top-level keys without a group) to value.
using IniKeys = QMap<QString, IniValue>;

// Lines that are neither a key, a group nor a comment are passed over, as the library passes
// them over when it reads.
IniKeys readIniText(std::string_view text);

// The keys whose values are not UTF-8 text (a Latin-1 character typed in an old editor): the
// library reads each such byte as U+FFFD, and writes that character back.
QStringList keysNotInUtf8(std::string_view text);

// Whether the text is UTF-16: it starts with a byte-order mark of either byte order, or it holds
// a NUL byte, as UTF-16 without its mark does (a script's output) and settings text never does.
// The library reads such a file as holding no keys, or junk ones, and writes its bytes back as
// junk keys.
bool isUtf16Text(std::string_view text);

// What a value set through the library reads back as, or nothing for the types that it stores
// in a binary form (rectangles, other variants).
std::optional<IniValue> iniValueOf(const QVariant& value);

// The first character of the value that the library cannot write in UTF-8, or nothing: it
// writes each half of a character beyond the Basic Multilingual Plane on its own, which is no
// text (a half without its other half gives the half).
std::optional<char32_t> unwritableCharacterIn(const IniValue& value);
