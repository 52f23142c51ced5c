/*
 * Implements the typed JSON member readers. Every lookup goes through findMember, a linear scan of
 * the object's members. A MemberKind constant for each value type says which JSON kinds are taken
 * as they are, how a text converts, and which name appears in errors and logs. Three templates
 * turn each kind into the out-parameter, non-throwing and returning forms. The string, boolean,
 * date and path readers add their own handling on top of findMember.
 */
#include "webclient/json_fields.h"

#include "common/str_bool.h"
#include "common/str_encoding.h"
#include "common/u_DateParser.h"
#include "webclient/text_to_number.h"

#include <QString>
#include <cstring>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <stdexcept>
#include <utility>

namespace json {

namespace {

// Scans every member on each call, so repeated lookups in a large object cost linear time each. It
// returns at the first match, so a later duplicate name is never seen.
const Value* findMember(const Value& value, std::string_view key) {
    if (!value.IsObject()) {
        return nullptr;
    }
    for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it) {
        const Value& name = it->name;
        // The length test comes first, so a key that is a prefix of a name does not match: key
        // "id" (2 bytes) never matches name "idx" (3 bytes). Comparing by length and bytes also
        // lets names holding NUL bytes compare in full.
        if (name.GetStringLength() == key.size() &&
            std::memcmp(name.GetString(), key.data(), key.size()) == 0) {
            return &it->value;
        }
    }
    return nullptr;
}

[[noreturn]] void throwMissing(std::string_view key) {
    throw std::logic_error(
        fmt::format("No requested key({}) in the json doc. The API has changed!", key));
}

[[noreturn]] void throwWrongType(std::string_view key, ValueType type) {
    throw std::logic_error(
        fmt::format("The requested key ({}) is not {}. The API has changed!", key, enumName(type)));
}

// A string's text up to its first NUL.
std::string textOf(const Value& string) {
    return std::string(string.GetString());
}

// The JSON kinds a reader takes as they are and, for the number readers, how a text converts.
template <typename T>
struct MemberKind {
    // The type named in the wrong-type error.
    ValueType type;
    // Returns the value when the member's JSON kind is accepted as it is, else nullopt.
    std::optional<T> (*fromValue)(const Value&);
    T (*fromText)(std::string_view) = nullptr; // null: a text of no accepted kind is mistyped
    // The public Ne reader's name, quoted in the conversion-failure log.
    const char* neName = nullptr;
};

// The out-parameter form.
template <typename Out, typename T>
bool readMember(const Value& value, std::string_view key, Out& out, const MemberKind<T>& kind) {
    const Value* member = findMember(value, key);
    if (member == nullptr) {
        throwMissing(key);
    }
    // Null is tested before any kind check, so null gives false for every kind, strings included.
    if (member->IsNull()) {
        return false;
    }
    if (std::optional<T> read = kind.fromValue(*member)) {
        out = std::move(*read);
        return true;
    }
    // Only number kinds have fromText. For stringKind, a string is already accepted by fromValue,
    // so any other kind falls through to the wrong-type error.
    if (kind.fromText != nullptr && member->IsString()) {
        // No try here, so the conversion's exception reaches the caller; only readNumberNe catches
        // it. Example: {"n":"42"} with intKind fails IsInt, then converts the text "42" to 42.
        out = kind.fromText(textOf(*member));
        return true;
    }
    throwWrongType(key, kind.type);
}

// Calls kind.fromText without a null test, so it must only be given kinds that have one, which
// holds for the four number kinds.
template <typename Out, typename T>
bool readNumberNe(const Value& value, std::string_view key, Out& out, const MemberKind<T>& kind) {
    const Value* member = findMember(value, key);
    if (member == nullptr || member->IsNull()) {
        return false;
    }
    if (const std::optional<T> number = kind.fromValue(*member)) {
        out = *number;
        return true;
    }
    if (!member->IsString()) {
        return false;
    }
    const std::string text = textOf(*member);
    try {
        out = kind.fromText(text);
        return true;
    } catch (...) {
        spdlog::error("[Json parsing] Failed to convert string('{}') into number in json::{}", text,
                      kind.neName);
        return false;
    }
}

// The returning form: texts are not converted.
template <typename T>
T readMemberValue(const Value& value, std::string_view key, const MemberKind<T>& kind) {
    const Value* member = findMember(value, key);
    // A null member raises the same missing-key error as an absent one.
    if (member == nullptr || member->IsNull()) {
        throwMissing(key);
    }
    if (std::optional<T> read = kind.fromValue(*member)) {
        return std::move(*read);
    }
    throwWrongType(key, kind.type);
}

const MemberKind<std::string> stringKind{ValueType::String, [](const Value& v) {
                                             return v.IsString() ? std::optional(textOf(v))
                                                                 : std::nullopt;
                                         }};

const MemberKind<bool> boolKind{ValueType::Bool, [](const Value& v) {
                                    return v.IsBool() ? std::optional(v.GetBool()) : std::nullopt;
                                }};

// IsInt holds only for integers that fit in 32 signed bits. For example, 3000000000 is neither
// accepted nor a string, so getInt throws the wrong-type error and getIntNe returns false.
const MemberKind<std::int32_t> intKind{ValueType::Integer,
                                       [](const Value& v) {
                                           return v.IsInt()
                                                      ? std::optional(std::int32_t(v.GetInt()))
                                                      : std::nullopt;
                                       },
                                       detail::toInt32, "getIntNe"};

const MemberKind<std::uint64_t> uint64Kind{
    ValueType::UInt_64,
    [](const Value& v) {
        // A negative integer such as -1 fails IsUint64. A text "-1" instead goes through toUInt64.
        return v.IsUint64() ? std::optional(std::uint64_t(v.GetUint64())) : std::nullopt;
    },
    detail::toUInt64, "getUInt64Ne"};

const MemberKind<std::uint32_t> uintKind{ValueType::Unsigned,
                                         [](const Value& v) {
                                             return v.IsUint()
                                                        ? std::optional(std::uint32_t(v.GetUint()))
                                                        : std::nullopt;
                                         },
                                         detail::toUInt32, "getUIntNe"};

// Integers beyond 32 bits are refused rather than read with a loss of precision.
const MemberKind<double> doubleKind{ValueType::Number,
                                    [](const Value& v) -> std::optional<double> {
                                        // IsDouble is true only for numbers RapidJSON stored as
                                        // double, that is, ones written with a fraction or an
                                        // exponent.
                                        if (v.IsDouble()) {
                                            return v.GetDouble();
                                        }
                                        if (v.IsInt()) {
                                            return double(v.GetInt());
                                        }
                                        return std::nullopt;
                                    },
                                    detail::toDouble, "getDoubleNe"};

const Value* findString(const Value& value, std::string_view key) {
    const Value* member = findMember(value, key);
    // Missing, null and non-string members all collapse to null, so the string and date Ne readers
    // convert no other kind.
    return member != nullptr && member->IsString() ? member : nullptr;
}

} // namespace

bool getString(const Value& value, std::string_view key, std::string& out) {
    return readMember(value, key, out, stringKind);
}

bool getStringNe(const Value& value, std::string_view key, std::string& out) {
    const Value* member = findString(value, key);
    if (member == nullptr) {
        return false;
    }
    // Reads the text directly instead of through readMember, so no exception can come from here.
    out = textOf(*member);
    return true;
}

std::string getString(const Value& value, std::string_view key) {
    return readMemberValue(value, key, stringKind);
}

bool getWstring(const Value& value, std::string_view key, std::wstring& out) {
    std::string text;
    // A missing or mistyped member throws from getString. Null returns false before u2w runs,
    // leaving out unchanged.
    if (!getString(value, key, text)) {
        return false;
    }
    out = str::u2w(text);
    return true;
}

bool getWstringNe(const Value& value, std::string_view key, std::wstring& out) {
    const Value* member = findString(value, key);
    if (member == nullptr) {
        return false;
    }
    out = str::u2w(member->GetString());
    return true;
}

std::wstring getWstring(const Value& value, std::string_view key) {
    return str::u2w(getString(value, key));
}

bool getInt(const Value& value, std::string_view key, std::int32_t& out) {
    return readMember(value, key, out, intKind);
}
bool getIntNe(const Value& value, std::string_view key, std::int32_t& out) {
    return readNumberNe(value, key, out, intKind);
}
std::int32_t getInt(const Value& value, std::string_view key) {
    return readMemberValue(value, key, intKind);
}

bool getUInt64(const Value& value, std::string_view key, std::uint64_t& out) {
    return readMember(value, key, out, uint64Kind);
}
bool getUInt64Ne(const Value& value, std::string_view key, std::uint64_t& out) {
    return readNumberNe(value, key, out, uint64Kind);
}
std::uint64_t getUInt64(const Value& value, std::string_view key) {
    return readMemberValue(value, key, uint64Kind);
}

bool getUInt(const Value& value, std::string_view key, std::uint64_t& out) {
    // uintKind yields a 32-bit value, widened on assignment into the 64-bit out.
    return readMember(value, key, out, uintKind);
}
bool getUIntNe(const Value& value, std::string_view key, std::uint64_t& out) {
    return readNumberNe(value, key, out, uintKind);
}
std::uint32_t getUInt(const Value& value, std::string_view key) {
    return readMemberValue(value, key, uintKind);
}

bool getDouble(const Value& value, std::string_view key, double& out) {
    return readMember(value, key, out, doubleKind);
}
bool getDoubleNe(const Value& value, std::string_view key, double& out) {
    return readNumberNe(value, key, out, doubleKind);
}
double getDouble(const Value& value, std::string_view key) {
    return readMemberValue(value, key, doubleKind);
}

bool getBool(const Value& value, std::string_view key, bool& out) {
    return readMember(value, key, out, boolKind);
}

bool getBoolNe(const Value& value, std::string_view key, bool& out) {
    const Value* member = findMember(value, key);
    if (member == nullptr) {
        return false;
    }
    if (member->IsBool()) {
        out = member->GetBool();
        return true;
    }
    if (member->IsNumber()) {
        // GetDouble also reads integer members, so 2 gives true and 0 gives false.
        out = member->GetDouble() != 0.0; // NaN differs from zero
        return true;
    }
    if (member->IsString()) {
        // A text that parseBool rejects falls through to false, with out unchanged.
        if (const std::optional<bool> parsed = str::parseBool(std::string_view(textOf(*member)))) {
            out = *parsed;
            return true;
        }
    }
    return false;
}

bool getBool(const Value& value, std::string_view key) {
    return readMemberValue(value, key, boolKind);
}

bool keyIsNull(const Value& value, std::string_view key) {
    const Value* member = findMember(value, key);
    if (member == nullptr) {
        // Unlike keyIsNullNe, an absent key is an error here, not false.
        throwMissing(key);
    }
    return member->IsNull();
}

bool keyIsNullNe(const Value& value, std::string_view key) {
    const Value* member = findMember(value, key);
    return member != nullptr && member->IsNull();
}

bool getDateNe(const Value& value, std::string_view key, dt::Date& out,
               std::optional<dt::DateFormat> format) {
    const Value* member = findString(value, key);
    if (member == nullptr) {
        return false;
    }
    const std::string text = textOf(*member);
    dt::Date date;
    bool parsed = false;
    if (format) {
        dt::YearFormat yearFormat{};
        dt::TimePrecision precision{};
        // The detected year format and time precision are discarded; only the parse result is
        // used.
        parsed = dt::parseDate(std::string_view(text), *format, date, yearFormat, precision);
    } else {
        // This overload reports success as a non-null pointer.
        parsed = dt::parseDate(std::string_view(text), date) != nullptr;
    }
    // The date is parsed into a local, so a failed parse never touches out.
    if (parsed) {
        out = date;
    }
    return parsed;
}

QDateTime getDatetime(const Value& value, std::string_view key) {
    // A missing or null member throws the missing-key error through the returning getString,
    // before any date parsing.
    const std::string text = getString(value, key);
    const QDateTime result =
        QDateTime::fromString(QString::fromUtf8(text.data(), int(text.size())), Qt::RFC2822Date);
    if (!result.isValid()) {
        throw std::logic_error(fmt::format("Failed to parse date at {}", key));
    }
    return result;
}

const Value* parseSequence(const Value& value, std::span<const std::string_view> path) {
    // The object test covers only the root. Later steps rely on findMember returning null for a
    // non-object. Example: path {"a","b"} on {"a":5} stops at the second step and returns null,
    // while on {"a":{"b":1}} it returns the 1.
    if (path.empty() || !value.IsObject()) {
        return nullptr;
    }
    const Value* current = &value;
    for (const std::string_view key : path) {
        current = findMember(*current, key);
        if (current == nullptr) {
            return nullptr;
        }
    }
    return current;
}

const Value* parseSequence(const Value& value, std::initializer_list<std::string_view> path) {
    // The list's backing array lives until the full call ends, so the span stays valid throughout
    // the lookup.
    return parseSequence(value, std::span<const std::string_view>(path.begin(), path.size()));
}

} // namespace json
