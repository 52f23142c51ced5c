#pragma once
// Records as their JSON form, so that a test compares every field at once and prints a
// mismatch readably.

#include "proxy/import_records.h"

#include <nlohmann/json.hpp>
#include <vector>

namespace importertest {

template <class Record>
nlohmann::json asJson(const std::vector<Record>& records) {
    nlohmann::json out = nlohmann::json::array();
    for (const Record& record : records) {
        out.push_back(record);
    }
    return nlohmann::json::parse(out.dump()); // a NaN number as the null that goes out
}

// base with patch merged over it (a null in patch removes a member).
inline nlohmann::json patched(nlohmann::json base, const nlohmann::json& patch) {
    base.merge_patch(patch);
    return base;
}

// record with the member set to null, as an unreadable number goes out.
inline nlohmann::json withNull(nlohmann::json record, const char* key) {
    record[key] = nullptr;
    return record;
}

} // namespace importertest
