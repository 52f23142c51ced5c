/*
 * Converts dates, times and stamps to JSON strings in the STD layouts and back, and supplies
 * nlohmann adl_serializer specializations for wide strings, UUIDs and optional tenant ids. Writers
 * emit "" for anything that is not a valid date or a time of day. The Date and Stamp readers map
 * "" back to ZERO and otherwise try parsers in turn, reading into a local before throwing
 * ParseException with the function signature and the text. The Time reader has no "" case and
 * hands every text to parseTime.
 */
#include "common/u_JsonUtils.h"

#include "common/date_format.h"
#include "common/date_layout.h"
#include "common/parse_exception.h"
#include "common/str_encoding.h"
#include "common/u_DateParser.h"

namespace dt {

namespace {

// Hours, minutes and seconds negative or out of range fail the unsigned comparison.
bool isTimeOfDay(const Time& time) noexcept {
    // Casting to unsigned turns a negative field into a huge value, so one comparison covers both
    // bounds; unlike isValid_2400 this rejects 24:00:00, which is therefore written as "".
    return static_cast<unsigned>(time.hour) <= 23 && static_cast<unsigned>(time.minute) <= 59 &&
           static_cast<unsigned>(time.second) <= 59;
}

[[noreturn]] void throwUnreadable(std::string_view signature, const std::string& text,
                                  std::string_view what) {
    std::string message;
    message.append("[").append(signature).append("] Couldn't convert ");
    message.append(text).append(" to ").append(what);
    throw ParseException(message);
}

// STD is the layout the writers use, so it is tried before the configured layouts: what to_json
// wrote always reads back, whatever the process-wide list holds.
bool readDate(const std::string& text, Date& date) {
    // The year form and precision are outputs parseDate requires; they are not used here.
    YearFormat yearFormat = YearFormat::AsLayout;
    TimePrecision precision = TimePrecision::Day;
    if (parseDate(text, DateFormat::STD, date, yearFormat, precision)) {
        return true;
    }
    if (parseDate(text, date) != nullptr) {
        return true;
    }
    Stamp stamp;
    DateTimeFormat format;
    if (parseStamp(text, stamp, format, dateFormats) != nullptr) {
        date = stamp.date;
        return true;
    }
    StampTz stampTz;
    if (parseStampTz(text, stampTz, format, DateFormat::STD)) {
        date = stampTz.date;
        return true;
    }
    return false;
}

bool readStamp(const std::string& text, Stamp& stamp) {
    DateTimeFormat format;
    // || stops at the first success, so the configured layouts are tried only when STD fails.
    return parseStamp(text, stamp, format, DateFormat::STD) != nullptr ||
           parseStamp(text, stamp, format, dateFormats) != nullptr;
}

} // namespace

void to_json(nlohmann::json& j, const Date& date) {
    // ZERO fails isValid because year 0 is below firstValidYear.
    if (!date.isValid()) {
        j = "";
        return;
    }
    j = dateToString(date, DateFormat::STD, YearFormat::AsLayout, TimePrecision::Day);
}

void from_json(const nlohmann::json& j, Date& date) {
    const auto text = j.get<std::string>();
    if (text.empty()) {
        date = Date::ZERO;
        return;
    }
    // Parsed into a local so that date keeps its old value when the text cannot be read.
    Date read;
    if (!readDate(text, read)) {
        throwUnreadable("void dt::from_json(const nlohmann::json &, dt::Date &)", text, "a date");
    }
    date = read;
}

void to_json(nlohmann::json& j, const Stamp& stamp) {
    // A time of 24:00:00 or out of range gives "" even with a valid date.
    if (!stamp.date.isValid() || !isTimeOfDay(stamp.time)) {
        j = "";
        return;
    }
    j = stampToString(stamp, DateTimeFormat::STD);
}

void from_json(const nlohmann::json& j, Stamp& stamp) {
    const auto text = j.get<std::string>();
    // The writer's form of every stamp it cannot write.
    if (text.empty()) {
        stamp = Stamp::ZERO;
        return;
    }
    // As with Date, stamp is written only after a successful read.
    Stamp read;
    if (!readStamp(text, read)) {
        throwUnreadable("void dt::from_json(const nlohmann::json &, dt::Stamp &)", text, "a stamp");
    }
    stamp = read;
}

void to_json(nlohmann::json& j, const Time& time) {
    if (!isTimeOfDay(time)) {
        j = "";
        return;
    }
    j = timeToString(time, TimeFormat::STD);
}

void from_json(const nlohmann::json& j, Time& time) {
    const auto text = j.get<std::string>();
    Time read;
    TimeFormat format;
    if (!parseTime(std::string_view(text), read, format)) {
        throwUnreadable("void dt::from_json(const nlohmann::json &, dt::Time &)", text, "a time");
    }
    time = read;
}

} // namespace dt

namespace nlohmann {

void adl_serializer<std::wstring_view>::to_json(json& j, std::wstring_view text) {
    j = str::w2u(text);
}

void adl_serializer<std::wstring>::to_json(json& j, const std::wstring& text) {
    j = str::w2u(text);
}

void adl_serializer<std::wstring>::from_json(const json& j, std::wstring& text) {
    str::u2w(text, j.get<std::string>());
}

void adl_serializer<Uuid>::to_json(json& j, const Uuid& uuid) {
    j = uuid.toString();
}

void adl_serializer<Uuid>::from_json(const json& j, Uuid& uuid) {
    uuid = Uuid::fromStringThrow(j.get<std::string>());
}

void adl_serializer<std::optional<StringId<char, TenantIdTag>>>::to_json(
    json& j, const std::optional<StringId<char, TenantIdTag>>& id) {
    // An empty optional becomes JSON null, which from_json turns back into an empty optional.
    if (id) {
        j = id->str();
    } else {
        j = nullptr;
    }
}

void adl_serializer<std::optional<StringId<char, TenantIdTag>>>::from_json(
    const json& j, std::optional<StringId<char, TenantIdTag>>& id) {
    if (j.is_null()) {
        id.reset();
        return;
    }
    // Any other value must be a string; get throws nlohmann-json's type error for other JSON
    // types.
    id.emplace(j.get<std::string>());
}

} // namespace nlohmann
