#pragma once
// nlohmann-json conversions of the library's value types: wide strings as UTF-8 strings, dates,
// times and stamps in the STD layouts, UUIDs in braces, optional tenant ids as null or a string.
// Text that cannot be read throws ParseException; a value of the wrong JSON type throws
// nlohmann-json's own type error first.

#include "common/string_id.h"
#include "common/u_DateTime.h"
#include "common/u_Uuid.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace dt {

// "2025-07-06"; "" for an invalid date, the zero date among them.
void to_json(nlohmann::json& j, const Date& date);
// "" is the zero date. Otherwise the STD layout, the layouts of dateFormats, a stamp in those
// layouts, or an STD stamp with a UTC offset (whose time and offset are dropped).
void from_json(const nlohmann::json& j, Date& date);

// "2025-07-06 14:05:09"; "" unless the date is valid and the time lies within 00:00:00-23:59:59.
void to_json(nlohmann::json& j, const Stamp& stamp);
// "" is the zero stamp. Otherwise a stamp in the STD layout or in those of dateFormats.
void from_json(const nlohmann::json& j, Stamp& stamp);

// "14:05:09"; "" outside 00:00:00-23:59:59.
void to_json(nlohmann::json& j, const Time& time);
// 14:05, 14:05:09, 14:05:09.5, 140509, 2:05 PM, 24:00:00.
void from_json(const nlohmann::json& j, Time& time);

} // namespace dt

namespace nlohmann {

// Unpaired surrogates are dropped on the way out, invalid UTF-8 on the way in.
template <>
struct adl_serializer<std::wstring_view> {
    static void to_json(json& j, std::wstring_view text);
};

template <>
struct adl_serializer<std::wstring> {
    static void to_json(json& j, const std::wstring& text);
    // Replaces the content of `text`.
    static void from_json(const json& j, std::wstring& text);
};

template <>
struct adl_serializer<Uuid> {
    static void to_json(json& j, const Uuid& uuid);
    static void from_json(const json& j, Uuid& uuid);
};

template <>
struct adl_serializer<std::optional<StringId<char, TenantIdTag>>> {
    static void to_json(json& j, const std::optional<StringId<char, TenantIdTag>>& id);
    // null empties the optional; a string (even "") becomes the id.
    static void from_json(const json& j, std::optional<StringId<char, TenantIdTag>>& id);
};

} // namespace nlohmann
