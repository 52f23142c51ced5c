/*
 * Parses the text of the connection-bounds variable: either one bound for all three or exactly
 * three comma-separated bounds, each checked by parseOneBound. An unset or invalid variable leaves
 * the defaults.
 */
#include "proxy/connection_bounds.h"

#include <charconv>
#include <cstdlib>
#include <vector>

namespace {

std::optional<std::chrono::milliseconds> parseOneBound(std::string_view text) {
    long long ms = 0;
    // from_chars accepts no leading space or plus sign. The whole piece must be consumed, so "",
    // "5 " and "5ms" fail, and so does an out-of-range value.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    const std::chrono::milliseconds bound{ms};
    // Accepts 1 to 3,600,000 ms; zero and negative numbers fail.
    if (bound < std::chrono::milliseconds{1} || bound > std::chrono::hours{1}) {
        return std::nullopt;
    }
    return bound;
}

} // namespace

std::optional<ConnectionBounds> parseConnectionBounds(std::string_view text) {
    std::vector<std::chrono::milliseconds> bounds;
    for (std::size_t start = 0;;) {
        // For the last piece comma is npos. The oversized count then makes substr run to the end.
        // "100,200,300" gives three pieces, while "100," leaves an empty last piece and fails.
        const std::size_t comma = text.find(',', start);
        const auto bound = parseOneBound(text.substr(start, comma - start));
        if (!bound) {
            return std::nullopt;
        }
        bounds.push_back(*bound);
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    if (bounds.size() == 1) {
        return ConnectionBounds{bounds[0], bounds[0], bounds[0]};
    }
    if (bounds.size() == 3) {
        return ConnectionBounds{bounds[0], bounds[1], bounds[2]};
    }
    // Two values, or four or more, are rejected as a whole.
    return std::nullopt;
}

ConnectionBounds connectionBoundsFromEnvironment() {
    const char* value = std::getenv(connectionBoundsVariable);
    if (!value) {
        return {};
    }
    // A set but invalid value falls back to the defaults without any message.
    return parseConnectionBounds(value).value_or(ConnectionBounds{});
}
