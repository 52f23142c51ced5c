#pragma once
// Typed reading of the members of a JSON object held as a RapidJSON value.
//
// Each kind of value has three readers:
//  - out-parameter form, e.g. getInt(value, key, out): the member must exist (else a logic
//    error naming the key); null gives false with out unchanged; a value of no accepted kind
//    throws a logic error naming the key and the type; otherwise out is set and the result is
//    true. A text that the integer and floating readers cannot convert lets the conversion's
//    std::invalid_argument or std::out_of_range escape.
//  - non-throwing form, ending in Ne: false for a missing, null or mistyped member, or a text
//    that does not convert (logged), with out unchanged.
//  - returning form, e.g. getInt(value, key): the member must exist and not be null; texts
//    are not converted.
// A member matches when its name equals the key byte for byte; of several, the first counts.
// A value that is not an object has no members. Texts end at their first NUL character.

#include "common/date_layout.h"
#include "common/enum_names.h"
#include "common/u_DateTime.h"

#include <QDateTime>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <rapidjson/document.h>
#include <span>
#include <string>
#include <string_view>

namespace json {

// The type names that the wrong-type message quotes.
enum class ValueType {
    String = 0,
    Integer = 1,
    Unsigned = 2,
    UInt_64 = 3,
    Float = 4,
    Double = 5,
    Bool = 6,
    Number = 7
};

} // namespace json

template <>
inline constexpr std::size_t enumCount<json::ValueType> = 8;
template <>
inline constexpr EcArray<std::string_view, json::ValueType> enumNameTable<json::ValueType> = {
    "String", "Integer", "Unsigned", "UInt_64", "Float", "Double", "Bool", "Number"};

namespace json {

inline constexpr const auto& types = enumNameTable<ValueType>;

using Value = rapidjson::Value;

// A string member.
bool getString(const Value& value, std::string_view key, std::string& out);
bool getStringNe(const Value& value, std::string_view key, std::string& out);
std::string getString(const Value& value, std::string_view key);

// A string member converted from UTF-8.
bool getWstring(const Value& value, std::string_view key, std::wstring& out);
bool getWstringNe(const Value& value, std::string_view key, std::wstring& out);
std::wstring getWstring(const Value& value, std::string_view key);

// A 32-bit signed integer; the first two forms also a text, read base 10.
bool getInt(const Value& value, std::string_view key, std::int32_t& out);
bool getIntNe(const Value& value, std::string_view key, std::int32_t& out);
std::int32_t getInt(const Value& value, std::string_view key);

// A 64-bit unsigned integer; the first two forms also a text, read base 10 (a leading minus
// wraps modulo 2^64).
bool getUInt64(const Value& value, std::string_view key, std::uint64_t& out);
bool getUInt64Ne(const Value& value, std::string_view key, std::uint64_t& out);
std::uint64_t getUInt64(const Value& value, std::string_view key);

// A 32-bit unsigned integer; the first two forms also a text, read base 10 within 32 bits
// (a leading minus wraps modulo 2^32), widened into out.
bool getUInt(const Value& value, std::string_view key, std::uint64_t& out);
bool getUIntNe(const Value& value, std::string_view key, std::uint64_t& out);
std::uint32_t getUInt(const Value& value, std::string_view key);

// A number written with a fraction or exponent, or a 32-bit signed integer; the first two
// forms also a text. Larger integers are refused.
bool getDouble(const Value& value, std::string_view key, double& out);
bool getDoubleNe(const Value& value, std::string_view key, double& out);
double getDouble(const Value& value, std::string_view key);

// JSON true or false. The Ne form also takes any number (non-zero is true) and the texts
// "1", "true", "True", "0", "false", "False".
bool getBool(const Value& value, std::string_view key, bool& out);
bool getBoolNe(const Value& value, std::string_view key, bool& out);
bool getBool(const Value& value, std::string_view key);

// Whether the member is null; throws when it is missing.
bool keyIsNull(const Value& value, std::string_view key);
// Whether the member exists and is null.
bool keyIsNullNe(const Value& value, std::string_view key);

// A string member read as a date: in the one format when given, else in the first matching
// format of the process-wide list. Never throws for a missing, null or mistyped member.
bool getDateNe(const Value& value, std::string_view key, dt::Date& out,
               std::optional<dt::DateFormat> format = std::nullopt);

// A string member read as an RFC 2822 date and time (RFC 850 and RFC 1036 forms too). Throws
// the missing-key error for a missing or null member, the wrong-type error for another type
// and "Failed to parse date at <key>" for an unreadable text.
QDateTime getDatetime(const Value& value, std::string_view key);

// The value at the end of the path of keys, each step an object member; null for an empty
// path or a step that finds no object or no member.
const Value* parseSequence(const Value& value, std::span<const std::string_view> path);
const Value* parseSequence(const Value& value, std::initializer_list<std::string_view> path);

} // namespace json
