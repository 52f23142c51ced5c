#pragma once
// Makes a simulated company of any size for benchmarks and large-import tests: items,
// assemblies, customers, vendors, classes, optionally inventory sites with locations, and
// documents of every kind with several lines each. The same options (the seed included) always
// give the same company.

#include "platform/qbfc/company.h"

#include <cstddef>
#include <cstdint>

namespace qbfc::generator {

struct GeneratorOptions {
    std::uint64_t seed = 1;
    // Documents of each kind (inventory transfers only with sites).
    std::size_t perKind = 10;
    std::size_t items = 40;
    std::size_t assemblies = 8;
    std::size_t customers = 20;
    std::size_t vendors = 10;
    bool sites = true;
    // Each document gets from minLines to maxLines line entries (an assembly build gets its
    // assembly's component lines instead); minLines above maxLines counts as maxLines.
    std::size_t minLines = 1;
    std::size_t maxLines = 4;
    // Documents are dated from this OLE day on, over this many days.
    double firstDay = 44927; // 1 January 2023
    std::size_t days = 730;
};

Company generateCompany(const GeneratorOptions& options);

// The number of kinds a company of these options has documents of.
std::size_t kindsGenerated(const GeneratorOptions& options);

} // namespace qbfc::generator
