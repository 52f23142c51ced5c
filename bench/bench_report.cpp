/*
 * Turns each import's measurements into Figures, combines them with the floors' times into Rounds,
 * and judges the counted Rounds against Targets. figuresOf checks that an outcome is complete and
 * the proxy's before deriving rates and memory ratios; makeRound, then addAlongside, fill a
 * Round's ratios alone and alongside; keepRound decides whether an import alone is repeated.
 * verdictOf takes medians, spread and the largest memory ratio over the rounds that are not
 * warm-ups, and speedMet, steadyMet, memoryMet and reportText read that Verdict. Every divisor has
 * a floor, so an empty company or zero floors still give finite ratios.
 */
#include "bench/bench_report.h"

#include <algorithm>
#include <fmt/format.h>

namespace bench {

namespace {

double mib(double bytes) {
    return bytes / (1024.0 * 1024.0);
}

double seconds(std::chrono::milliseconds time) {
    return static_cast<double>(time.count()) / 1000.0;
}

// For example, cores {0, 2} print as "0,2"; an empty set prints "unknown".
std::string coreList(const std::set<int>& cores) {
    return cores.empty() ? std::string("unknown") : fmt::format("{}", fmt::join(cores, ","));
}

// Pointers into rounds, valid only while rounds is unchanged; warm-ups are dropped and order is
// kept, so a run's place here is its counted run number.
std::vector<const Round*> countedRounds(const std::vector<Round>& rounds) {
    std::vector<const Round*> counted;
    for (const Round& round : rounds) {
        if (!round.warmUp) {
            counted.push_back(&round);
        }
    }
    return counted;
}

} // namespace

std::expected<Figures, std::string> figuresOf(const ImportOutcome& outcome,
                                              const CompanyMemory& company,
                                              const std::filesystem::path& proxyExecutable) {
    if (!outcome.stats.timeToEndMarker) {
        return std::unexpected("the session ended before the end marker: " +
                               outcome.reason.toStdString());
    }
    if (!outcome.measuredExecutable) {
        return std::unexpected("the program of the process measured could not be read");
    }
    std::error_code error;
    // equivalent compares the files themselves rather than the path strings, so a link to the
    // proxy matches; if the filesystem reports an error it returns false and the run is refused.
    if (!std::filesystem::equivalent(*outcome.measuredExecutable, proxyExecutable, error)) {
        return std::unexpected(fmt::format("the process measured runs {}, not the proxy {}: was "
                                           "the proxy started through another program?",
                                           outcome.measuredExecutable->string(),
                                           proxyExecutable.string()));
    }
    if (!outcome.proxyPeakKb || !outcome.proxyStartKb) {
        return std::unexpected("the proxy's memory could not be read");
    }
    if (!outcome.proxyImportCounters) {
        return std::unexpected("the proxy's processor time could not be read");
    }
    // A proxy holds the company while it imports, on top of what it held before "connect".
    const std::uint64_t held = *outcome.proxyStartKb + company.residentKb;
    // Refusing a peak below held also keeps the unsigned subtraction for beyondCompanyKb from
    // wrapping.
    if (*outcome.proxyPeakKb < held) {
        return std::unexpected(fmt::format(
            "the peak memory measured, {} kB, is below what the proxy held before \"connect\" "
            "and the loaded company keep together, {} kB + {} kB",
            *outcome.proxyPeakKb, *outcome.proxyStartKb, company.residentKb));
    }
    // Each record the server received must be one of the company's: 50000 received against 50010
    // imported is an error.
    if (outcome.stats.totalRecords() != company.records) {
        return std::unexpected(fmt::format("the server received {} records, but importing the "
                                           "company gives {}",
                                           outcome.stats.totalRecords(), company.records));
    }
    Figures figures;
    figures.records = outcome.stats.totalRecords();
    // At least a millisecond, so that an empty company gives a rate rather than a division by 0.
    figures.secondsToEndMarker = std::max(seconds(*outcome.stats.timeToEndMarker), 0.001);
    // 50000 records in 2.5 s gives 20000 records/s.
    figures.recordsPerSecond = static_cast<double>(figures.records) / figures.secondsToEndMarker;
    figures.importProcessorSeconds = seconds(outcome.proxyImportCounters->processorTime());
    figures.jsonBytes = outcome.stats.bytesReceived;
    figures.proxyStartKb = *outcome.proxyStartKb;
    figures.proxyPeakKb = *outcome.proxyPeakKb;
    figures.peakFromStartImport = outcome.peakFromStartImport;
    figures.company = company;
    figures.beyondCompanyKb = figures.proxyPeakKb - held;
    // The kB are turned back into bytes: 30000 kB beyond the company over 20480000 bytes of JSON
    // gives 1.5. The max with 1 keeps a run that delivered no JSON from dividing by zero.
    figures.peakPerJsonByte = static_cast<double>(figures.beyondCompanyKb) * 1024.0 /
                              static_cast<double>(std::max<std::uint64_t>(figures.jsonBytes, 1));
    return figures;
}

Round makeRound(const ImportOutcome& outcome, const Figures& figures,
                const FloorTimes& floorsBefore, const FloorTimes& floorsAfter) {
    const auto mean = [](auto before, auto after) { return (before + after) / 2; };
    // Fields not averaged below, such as elements and pages, come from the floors measured after
    // the import.
    FloorTimes floors = floorsAfter;
    floors.sdk = mean(floorsBefore.sdk, floorsAfter.sdk);
    floors.serialisation = mean(floorsBefore.serialisation, floorsAfter.serialisation);
    floors.sdkProcessor = mean(floorsBefore.sdkProcessor, floorsAfter.sdkProcessor);
    floors.serialisationProcessor =
        mean(floorsBefore.serialisationProcessor, floorsAfter.serialisationProcessor);
    // The alongside part starts empty, and processorPerFloors stays 0 until addAlongside fills it.
    Round round{outcome, figures, floors, floorsBefore, floorsAfter, {}};
    // Floors of 0.4 s and 0.6 s sum to 1.0 s, so an import of 1.3 s gives 1.3.
    const double floorSum = std::max((floors.sdk + floors.serialisation).count(), 0.001);
    round.importPerFloors = figures.secondsToEndMarker / floorSum;
    const double processorSum =
        std::max((floors.sdkProcessor + floors.serialisationProcessor).count(), 0.001);
    round.aloneProcessorPerFloors = figures.importProcessorSeconds / processorSum;
    return round;
}

void addAlongside(Round& round, Alongside alongside) {
    round.alongside = std::move(alongside);
    const WindowFloors& floors = round.alongside.floors;
    const double sum =
        std::max((floors.sdkProcessor + floors.serialisationProcessor).count(), 0.001);
    // Alongside, the divisor is the floors measured inside the import's window, not the
    // before-and-after mean used alone.
    round.processorPerFloors = round.alongside.figures.importProcessorSeconds / sum;
}

double floorsMoved(const Round& round) {
    const double before =
        (round.floorsBefore.sdkProcessor + round.floorsBefore.serialisationProcessor).count();
    const double after =
        (round.floorsAfter.sdkProcessor + round.floorsAfter.serialisationProcessor).count();
    // Before 1.00 s and after 1.04 s give 1.04 / 1.00 - 1 = 0.04, inside floorsSteadyWithin;
    // swapping the two gives the same value, and 1e-9 keeps a zero floor from dividing by zero.
    return std::max(before, after) / std::max(std::min(before, after), 1e-9) - 1.0;
}

bool keepRound(const Round& round, std::size_t attemptsAllowed) {
    return round.warmUp || floorsMoved(round) <= floorsSteadyWithin ||
           round.attempts >= attemptsAllowed;
}

std::string aloneLine(const Round& round) {
    std::string text = fmt::format(
        "  alone: processor time: proxy {:.3f} s, SDK floor {:.3f} s, serialisation floor "
        "{:.3f} s: {:.3f} x the floors; wall clock: import {:.3f} s, floors {:.3f} s and {:.3f} "
        "s: {:.3f} x; peak beyond the company {:.3f} x the JSON\n",
        round.figures.importProcessorSeconds, round.floors.sdkProcessor.count(),
        round.floors.serialisationProcessor.count(), round.aloneProcessorPerFloors,
        round.figures.secondsToEndMarker, round.floors.sdk.count(),
        round.floors.serialisation.count(), round.importPerFloors, round.figures.peakPerJsonByte);
    fmt::format_to(
        std::back_inserter(text),
        "  the floors' processor time just before the import {:.3f} s, just after it "
        "{:.3f} s ({:.1f}% apart){}\n",
        (round.floorsBefore.sdkProcessor + round.floorsBefore.serialisationProcessor).count(),
        (round.floorsAfter.sdkProcessor + round.floorsAfter.serialisationProcessor).count(),
        floorsMoved(round) * 100,
        round.attempts > 1 ? fmt::format("; import {} of this run", round.attempts)
                           : std::string());
    return text;
}

std::string roundLine(std::size_t index, const Round& round) {
    const WindowFloors& alongside = round.alongside.floors;
    std::string text = fmt::format(
        "{}: processor time with the floors alongside: proxy {:.3f} s, SDK floor {:.3f} s, "
        "serialisation floor {:.3f} s ({:.2f} and {:.2f} timings inside the import): {:.3f} x "
        "the floors\n",
        round.warmUp ? std::string("warm-up run, not counted") : fmt::format("run {}", index + 1),
        round.alongside.figures.importProcessorSeconds, alongside.sdkProcessor.count(),
        alongside.serialisationProcessor.count(), alongside.sdkTimings,
        alongside.serialisationTimings, round.processorPerFloors);
    text += aloneLine(round);
    // Appends a line only when the proxy's counters were read; otherwise that import prints
    // nothing here.
    const auto usedLine = [&text](std::string_view which, const ImportOutcome& outcome) {
        if (const auto& used = outcome.proxyImportCounters) {
            fmt::format_to(std::back_inserter(text),
                           "  proxy {} from \"start_import\" to the end marker: user {:.3f} s, "
                           "system {:.3f} s, {} minor and {} major page faults, {} voluntary and "
                           "{} involuntary context switches, on cores {}; server on cores {}\n",
                           which, seconds(used->user), seconds(used->system), used->minorFaults,
                           used->majorFaults, used->voluntarySwitches, used->involuntarySwitches,
                           coreList(outcome.proxyCores), coreList(outcome.serverCores));
        }
    };
    usedLine("alone", round.outcome);
    usedLine("with the floors alongside", round.alongside.outcome);
    return text;
}

Verdict verdictOf(const std::vector<Round>& rounds) {
    // Three separate sorts, so the median alongside, the median alone and the median wall clock
    // may come from different runs. At least one counted run is needed, because every median
    // indexes its vector. Index size / 2 is the middle of 3 runs and the upper middle of 4.
    std::vector<const Round*> byRatio = countedRounds(rounds);
    std::vector<double> wallClock;
    std::vector<double> alone;
    for (const Round* round : byRatio) {
        wallClock.push_back(round->importPerFloors);
        alone.push_back(round->aloneProcessorPerFloors);
    }
    std::ranges::sort(byRatio, {}, &Round::processorPerFloors);
    std::ranges::sort(wallClock);
    std::ranges::sort(alone);
    Verdict verdict;
    verdict.median = byRatio[byRatio.size() / 2];
    verdict.medianAlone = alone[alone.size() / 2];
    verdict.medianWallClock = wallClock[wallClock.size() / 2];
    // Ratios of 1.20, 1.26 and 1.32 give 1.32 / 1.20 - 1 = 0.10, exactly the default target, which
    // steadyMet counts as met.
    verdict.processorSpread =
        byRatio.back()->processorPerFloors / std::max(byRatio.front()->processorPerFloors, 1e-9) -
        1.0;
    // The memory target is judged on the worst counted run, not on the median.
    verdict.peakPerJsonByte = std::ranges::max(byRatio, {}, [](const Round* round) {
                                  return round->figures.peakPerJsonByte;
                              })->figures.peakPerJsonByte;
    return verdict;
}

bool speedMet(const Verdict& verdict, const Targets& targets) {
    // Both the median alongside and the median alone must stay within the same target.
    return verdict.median->processorPerFloors <= targets.processorPerFloors &&
           verdict.medianAlone <= targets.processorPerFloors;
}

bool steadyMet(const Verdict& verdict, const Targets& targets) {
    return verdict.processorSpread <= targets.processorSpread;
}

bool memoryMet(const Verdict& verdict, const Targets& targets) {
    return verdict.peakPerJsonByte <= targets.peakPerJsonByte;
}

std::string reportText(const std::vector<Round>& rounds, const Targets& targets) {
    const Verdict verdict = verdictOf(rounds);
    const std::vector<const Round*> counted = countedRounds(rounds);
    const std::size_t runs = counted.size();
    const Round& median = *verdict.median;
    const Figures& figures = median.figures;
    const FloorTimes& floors = median.floors;
    std::string text;
    auto out = std::back_inserter(text);
    fmt::format_to(
        out, "the run of the median processor-time ratio, {} of {}:\n",
        static_cast<std::size_t>(std::ranges::find(counted, verdict.median) - counted.begin()) + 1,
        runs);
    fmt::format_to(out, "records: {} in {:.3f} s from \"start_import\" to the end marker, alone\n",
                   figures.records, figures.secondsToEndMarker);
    fmt::format_to(out, "speed: {:.0f} records/s\n", figures.recordsPerSecond);
    fmt::format_to(out,
                   "proxy processor time from \"start_import\" to the end marker, alone: {:.3f} "
                   "s\n",
                   figures.importProcessorSeconds);
    fmt::format_to(out,
                   "the proxy's processor time with the floors timed alongside on its core: {:.3f} "
                   "s\n",
                   median.alongside.figures.importProcessorSeconds);
    fmt::format_to(out,
                   "SDK floor: {:.3f} s processor time alongside, {:.3f} s alone, {:.3f} s wall "
                   "clock alone ({} elements of the answers read)\n",
                   median.alongside.floors.sdkProcessor.count(), floors.sdkProcessor.count(),
                   floors.sdk.count(), floors.elements);
    fmt::format_to(out,
                   "serialisation floor: {:.3f} s processor time alongside, {:.3f} s alone, "
                   "{:.3f} s wall clock alone ({} pages)\n",
                   median.alongside.floors.serialisationProcessor.count(),
                   floors.serialisationProcessor.count(), floors.serialisation.count(),
                   floors.pages);
    fmt::format_to(out,
                   "import over the floors: {:.3f} x in processor time alongside, {:.3f} x "
                   "alone, {:.3f} x on the wall clock alone\n",
                   median.processorPerFloors, median.aloneProcessorPerFloors,
                   median.importPerFloors);
    if (const auto& server = median.outcome.serverProcessorTime) {
        fmt::format_to(out, "the stand-in server's processor time during the session: {:.3f} s\n",
                       seconds(*server));
    }
    fmt::format_to(out, "JSON delivered: {} bytes ({:.1f} MiB)\n", figures.jsonBytes,
                   mib(static_cast<double>(figures.jsonBytes)));
    fmt::format_to(out, "proxy resident before \"connect\" (VmRSS): {} kB\n", figures.proxyStartKb);
    fmt::format_to(out, "proxy peak memory {} (VmHWM): {} kB ({:.1f} MiB)\n",
                   figures.peakFromStartImport ? "from \"start_import\" to the end marker"
                                               : "since it started",
                   figures.proxyPeakKb, mib(static_cast<double>(figures.proxyPeakKb) * 1024));
    fmt::format_to(out,
                   "loaded company alone: {} kB resident after loading ({} kB peak while "
                   "loading)\n",
                   figures.company.residentKb, figures.company.peakKb);
    fmt::format_to(out,
                   "proxy peak beyond its resident size before \"connect\" and the loaded "
                   "company: {} kB ({:.3f} x the JSON delivered)\n",
                   figures.beyondCompanyKb, figures.peakPerJsonByte);
    const ImportMemory& imported = figures.company.importMemory;
    fmt::format_to(out,
                   "the import's memory, the same import in a process of its own at its largest: "
                   "{} kB beyond its start, of which pages {} kB, the SDK answer in hand {} kB, "
                   "records read and not yet in pages {} kB, free in the allocator {} kB\n",
                   imported.peakKb, imported.pagesKb, imported.answerKb, imported.recordsKb,
                   imported.freeKb);
    fmt::format_to(out, "each run, processor time over the floors alongside:");
    for (const Round* round : counted) {
        fmt::format_to(out, " {:.3f}", round->processorPerFloors);
    }
    fmt::format_to(out, "; alone:");
    for (const Round* round : counted) {
        fmt::format_to(out, " {:.3f}", round->aloneProcessorPerFloors);
    }
    fmt::format_to(out, "; wall clock over the floors alone:");
    for (const Round* round : counted) {
        fmt::format_to(out, " {:.3f}", round->importPerFloors);
    }
    // Warm-up ratios are appended after the counted ones so they stay out of the counted list.
    for (const Round& round : rounds) {
        if (round.warmUp) {
            fmt::format_to(out,
                           "; warm-up run, not counted: {:.3f} x in processor time alongside, "
                           "{:.3f} x alone",
                           round.processorPerFloors, round.aloneProcessorPerFloors);
        }
    }
    text += '\n';

    // An empty line separates the figures from the targets.
    text += '\n';
    fmt::format_to(out,
                   "target: proxy processor time at most {:.2f} x the SDK and serialisation "
                   "floors' together, median of {} runs, the floors timed alongside: {:.3f} x, "
                   "timed alone: {:.3f} x: {}\n",
                   targets.processorPerFloors, runs, median.processorPerFloors, verdict.medianAlone,
                   speedMet(verdict, targets) ? "met" : "MISSED");
    fmt::format_to(out,
                   "target: the {} runs' processor-time ratios with the floors alongside within "
                   "{:.0f}% of each other: {:.1f}% apart: {}\n",
                   runs, targets.processorSpread * 100, verdict.processorSpread * 100,
                   steadyMet(verdict, targets) ? "met" : "MISSED");
    fmt::format_to(out,
                   "target: peak beyond the proxy's start and the loaded company at most {:.2f} x "
                   "the JSON delivered, largest of {} runs: {:.3f} x: {}\n",
                   targets.peakPerJsonByte, runs, verdict.peakPerJsonByte,
                   memoryMet(verdict, targets) ? "met" : "MISSED");
    // The wall-clock median is shown with no target and feeds none of the three met checks.
    fmt::format_to(out, "wall clock, no target: median of {} runs {:.3f} x the floors\n", runs,
                   verdict.medianWallClock);
    return text;
}

} // namespace bench
