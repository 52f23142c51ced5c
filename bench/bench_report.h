#pragma once
// The benchmark's figures and its two targets: the import's speed from "start_import" to the
// end marker, and the proxy's peak memory beyond what the loaded company takes, measured
// against the JSON it delivered.

#include "bench/company_memory.h"
#include "bench/import_run.h"

#include <cstdint>
#include <expected>
#include <string>

namespace bench {

struct Targets {
    double recordsPerSecond = 50000; // at least
    double peakPerJsonByte = 1.25;   // at most
};

struct Figures {
    std::uint64_t records = 0;
    double secondsToEndMarker = 0;
    double recordsPerSecond = 0;
    std::uint64_t jsonBytes = 0;
    std::uint64_t proxyPeakKb = 0;
    CompanyMemory company;
    std::uint64_t beyondCompanyKb = 0; // proxyPeakKb less company.peakKb
    double peakPerJsonByte = 0;        // beyondCompanyKb over jsonBytes
};

// An error when what was measured cannot be the import's: the session did not reach the end
// marker, the proxy's peak is unknown or below the loaded company's, or the records received
// are not the company's.
std::expected<Figures, std::string> figuresOf(const ImportOutcome& outcome,
                                              const CompanyMemory& company);

bool speedMet(const Figures& figures, const Targets& targets);
bool memoryMet(const Figures& figures, const Targets& targets);

// Lines ending in a line break: the figures, then each target and whether it is met.
std::string reportText(const Figures& figures, const ImportOutcome& outcome,
                       const Targets& targets);

} // namespace bench
