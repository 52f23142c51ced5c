#pragma once
// What an "export_data" request achieved.

#include <cstdint>
#include <string>
#include <vector>

namespace im {

struct QbProxyExportResult {
    // The ids of the entries whose order QuickBooks accepted.
    std::vector<std::uint64_t> confirmedIds;
    // Why the first refused entry was refused; empty when none was.
    std::wstring errorMessage;
};

} // namespace im
