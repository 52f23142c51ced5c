// Reading an "export_data" order entry.

#include "common/date_format.h"
#include "common/u_DateParser.h"
#include "common/u_JsonUtils.h"
#include "proxy/import_records.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// A floating id is cut to its integer part, which must fit the unsigned 64-bit id: a plain cast
// of a negative, too large or non-finite value is undefined, and a negative integer would wrap
// into a different id that the server never sent.
std::uint64_t readId(const nlohmann::json& value) {
    constexpr double limit = 18446744073709551616.0; // 2^64
    const bool fits =
        value.is_number_unsigned() ||
        (value.is_number_integer() && value.get<std::int64_t>() >= 0) ||
        (value.is_number_float() && value.get<double>() > -1.0 && value.get<double>() < limit);
    if (value.is_number() && !fits) {
        throw nlohmann::json::out_of_range::create(
            406, "\"id\" " + value.dump() + " is not an unsigned 64-bit integer", &value);
    }
    return value.get<std::uint64_t>(); // type_error 302 for anything but a number
}

dt::Date readDate(const std::string& text) {
    dt::Date date;
    dt::YearFormat yearFormat = dt::YearFormat::AsLayout;
    dt::TimePrecision precision = dt::TimePrecision::Day;
    // A failed parse may have written some fields; the entry gets no date rather than those.
    if (!dt::parseDate(std::string_view(text), dt::DateFormat::STD, date, yearFormat, precision)) {
        return dt::Date::ZERO;
    }
    return date;
}

} // namespace

void from_json(const nlohmann::json& j, QbEntry& e) {
    j.at("itemCode").get_to(e.itemCode);
    j.at("location").get_to(e.location);
    j.at("vendorCode").get_to(e.vendorCode);
    j.at("orderQty").get_to(e.orderQty);
    e.id = readId(j.at("id"));
    e.type = parseEnum<im::OrderType>(j.at("type").get<std::string>()).value();
    e.arrivalDate = readDate(j.at("arrivalDate").get<std::string>());
}
