#pragma once
// Text to number as the standard stoi/stoul/stoull/stod read it, independent of the C locale:
// leading white space is skipped, a sign is accepted, digits are read up to the first
// character that cannot continue the number and the rest is ignored ("12abc" gives 12).
// No number at all throws std::invalid_argument; a value that does not fit throws
// std::out_of_range. The unsigned readers take a leading minus and wrap the magnitude modulo
// 2^32 or 2^64, the magnitude itself having to fit.

#include <cstdint>
#include <string_view>

namespace json::detail {

std::int32_t toInt32(std::string_view text);
std::uint32_t toUInt32(std::string_view text);
std::uint64_t toUInt64(std::string_view text);
// Decimal and exponent forms, "inf" and "nan".
double toDouble(std::string_view text);

} // namespace json::detail
