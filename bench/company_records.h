#pragma once
// The records that the proxy's importer reads from a company file, counted by importing it in
// this process as the proxy does for the bench's "start_import": what the walk must deliver.

#include "common/u_DateTime.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace bench {

std::expected<std::uint64_t, std::string> importedRecordCount(const std::filesystem::path& file,
                                                              const dt::Date& from);

} // namespace bench
