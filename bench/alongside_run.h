#pragma once
// The import with the floors timed alongside it on the proxy's core: the floors' thread is
// started first and the import begins once the company is loaded there, so that the two take
// turns on the core from "start_import" to the end marker.

#include "bench/bench_report.h"
#include "bench/import_run.h"

#include <expected>
#include <string>

namespace bench {

// An error when setup names no cores, the floors or the import fail, or the import's figures
// are not the proxy's (figuresOf).
std::expected<Alongside, std::string>
importAlongside(const ImportSetup& setup, const CompanyMemory& company, const dt::Date& from);

} // namespace bench
