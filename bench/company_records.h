#pragma once
// The records that the proxy's importer reads from a company file, counted by importing it in
// this process as the proxy does for the bench's "start_import": what the walk must deliver.

#include "common/u_DateTime.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

class QbImporter;

namespace bench {

// Runs an import in this process with the stand-in's classes registered; a COM or library
// failure becomes the error.
using RecordCount = std::expected<std::uint64_t, std::string>;
RecordCount importInProcess(const std::function<RecordCount(QbImporter&)>& import);

// The records in the pages that the importer has queued, which it hands over.
RecordCount takePagedRecords(QbImporter& importer);

RecordCount importedRecordCount(const std::filesystem::path& file, const dt::Date& from);

} // namespace bench
