#pragma once
// What the "continue_import" walk needs of a reply, read without building a JSON tree: the
// entity type and record count of a result page, or the end marker. An import delivers hundreds
// of megabytes of pages, and the server's time adds to every round trip of the walk.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plandeck {

struct PageSummary {
    std::string entityType; // empty for the end marker
    std::uint64_t records = 0;
    bool endMarker = false;
};

// The summary of {"data": [...], "entityType": "..."} or of {"importFinished": true}, with no
// other members; empty for anything else, which the caller then reads in full.
std::optional<PageSummary> summarisePage(std::string_view text);

} // namespace plandeck
