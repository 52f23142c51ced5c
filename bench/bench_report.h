#pragma once
// The benchmark's figures and its two targets: the import's time from "start_import" to the
// end marker over the sum of its two floors (import_floors.h), the median of the runs; and the
// proxy's peak memory beyond what the loaded company takes, measured against the JSON it
// delivered, the largest of the runs.

#include "bench/company_memory.h"
#include "bench/import_floors.h"
#include "bench/import_run.h"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace bench {

struct Targets {
    double importPerFloors = 1.5;  // at most
    double peakPerJsonByte = 1.25; // at most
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

// One run: the import, then its floors on the same company.
struct Round {
    ImportOutcome outcome;
    Figures figures;
    FloorTimes floors;
    double importPerFloors = 0; // the import's time over the floors' sum
};

Round makeRound(const ImportOutcome& outcome, const Figures& figures, const FloorTimes& floors);
// The line a run prints as it ends.
std::string roundLine(std::size_t index, const Round& round);

// What the targets are judged on: the run of the median ratio, and the largest memory ratio.
struct Verdict {
    const Round* median = nullptr;
    double peakPerJsonByte = 0;
};
// rounds is not empty.
Verdict verdictOf(const std::vector<Round>& rounds);

bool speedMet(const Verdict& verdict, const Targets& targets);
bool memoryMet(const Verdict& verdict, const Targets& targets);

// Lines ending in a line break: the median run's figures, then each target and whether it is
// met.
std::string reportText(const std::vector<Round>& rounds, const Targets& targets);

} // namespace bench
