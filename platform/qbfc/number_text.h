#pragma once
// Number texts as the accounting program reports them, without any locale: the shortest text
// that reads back as the same double ("12.5", "40", "-3"), and the reverse.

#include <optional>
#include <string>
#include <string_view>

namespace qbfc {

std::wstring numberText(double value);
std::wstring numberText(long long value);
// The whole text as a decimal number ('.' as the point, optional sign and exponent); nullopt
// for anything else, an empty text or a value that is not finite.
std::optional<double> parseNumberText(std::wstring_view text);

} // namespace qbfc
