#pragma once
// The benchmark's figures and its targets: the proxy's processor time from "start_import" to the
// end marker over the processor time of the import's two floors (import_floors.h), the median of
// the runs, with the runs close to each other; and the proxy's peak memory during the import
// beyond what it held before "connect" and what the loaded company keeps, measured against the
// JSON it delivered, the largest of the runs. Each run imports twice: alone, with the floors
// timed just before and just after, and with the floors timed alongside on the proxy's core
// (floors_alongside.h). The steadiness is judged on the second, which the machine's changes of
// speed move far less; the speed on both. The wall-clock ratio is shown beside them. A warm-up
// run is shown and judged on nothing.

#include "bench/company_memory.h"
#include "bench/floors_alongside.h"
#include "bench/import_floors.h"
#include "bench/import_run.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

struct Targets {
    double processorPerFloors = 1.5; // at most
    double processorSpread = 0.10;   // the runs' largest ratio over their smallest, less 1
    double peakPerJsonByte = 1.80;   // at most
};

struct Figures {
    std::uint64_t records = 0;
    double secondsToEndMarker = 0;
    double recordsPerSecond = 0;
    double importProcessorSeconds = 0; // the proxy's, from "start_import" to the end marker
    std::uint64_t jsonBytes = 0;
    std::uint64_t proxyStartKb = 0;
    std::uint64_t proxyPeakKb = 0;
    bool peakFromStartImport = false;
    CompanyMemory company;
    std::uint64_t beyondCompanyKb = 0; // proxyPeakKb less proxyStartKb and company.residentKb
    double peakPerJsonByte = 0;        // beyondCompanyKb over jsonBytes
};

// An error when what was measured cannot be the import's: the session did not reach the end
// marker, the process measured does not run proxyExecutable (a program that started the proxy,
// say), its memory or processor time is unknown, its peak is below what it held before "connect"
// and the loaded company together, or the records received are not the company's.
std::expected<Figures, std::string> figuresOf(const ImportOutcome& outcome,
                                              const CompanyMemory& company,
                                              const std::filesystem::path& proxyExecutable);

// The import again, the floors timed alongside it on the proxy's core.
struct Alongside {
    ImportOutcome outcome;
    Figures figures;
    WindowFloors floors; // from "start_import" to the end marker
};

// One run: the import alone, with its floors on the same company measured just before and just
// after it, compared with the mean of the two, which lie on either side of it in time; then the
// import with the floors alongside.
struct Round {
    ImportOutcome outcome;
    Figures figures;
    FloorTimes floors; // the mean of those before and after
    FloorTimes floorsBefore;
    FloorTimes floorsAfter;
    Alongside alongside;
    double importPerFloors = 0; // the import's wall-clock time over the floors' sum, alone
    // The proxy's processor time over the floors' sum: alone, and alongside.
    double aloneProcessorPerFloors = 0;
    double processorPerFloors = 0;
    bool warmUp = false;      // shown, not counted
    std::size_t attempts = 1; // the imports alone it took to find the floors steady
};

// How far the floors' processor time moved from just before the import alone to just after it:
// the larger over the smaller, less 1.
double floorsMoved(const Round& round);
// Beyond this, the machine's speed changed under the import, so that no mean of the floors
// stands for it: the import alone is made again.
inline constexpr double floorsSteadyWithin = 0.05;
// Whether the run stops importing again: a warm-up, floors steady around the import, or the last
// attempt allowed.
bool keepRound(const Round& round, std::size_t attemptsAllowed);

// The run of the import alone; its ratio alongside stays 0 until addAlongside.
Round makeRound(const ImportOutcome& outcome, const Figures& figures,
                const FloorTimes& floorsBefore, const FloorTimes& floorsAfter);
void addAlongside(Round& round, Alongside alongside);
// The line an import alone prints as it ends.
std::string aloneLine(const Round& round);
// The lines a run prints as it ends: its ratios, then what the proxy used and where it ran.
std::string roundLine(std::size_t index, const Round& round);

// What the targets are judged on, the warm-up runs left out: the run of the median
// processor-time ratio alongside and the median ratio alone, how far the runs' ratios alongside
// lie apart, and the largest memory ratio.
struct Verdict {
    const Round* median = nullptr;
    double medianAlone = 0;
    double medianWallClock = 0; // the median of the wall-clock ratios, shown only
    double processorSpread = 0;
    double peakPerJsonByte = 0;
};
// rounds holds a run that is not a warm-up.
Verdict verdictOf(const std::vector<Round>& rounds);

bool speedMet(const Verdict& verdict, const Targets& targets);
bool steadyMet(const Verdict& verdict, const Targets& targets);
bool memoryMet(const Verdict& verdict, const Targets& targets);

// Lines ending in a line break: the median run's figures, then each target and whether it is
// met.
std::string reportText(const std::vector<Round>& rounds, const Targets& targets);

} // namespace bench
