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

} // namespace

std::expected<Figures, std::string> figuresOf(const ImportOutcome& outcome,
                                              const CompanyMemory& company) {
    if (!outcome.stats.timeToEndMarker) {
        return std::unexpected("the session ended before the end marker: " +
                               outcome.reason.toStdString());
    }
    if (!outcome.proxyPeakKb) {
        return std::unexpected("the proxy's peak memory could not be read");
    }
    // A proxy holds the company while it imports: a smaller peak is some other process's, such
    // as a wrapper's that started the proxy.
    if (*outcome.proxyPeakKb < company.peakKb) {
        return std::unexpected(fmt::format(
            "the peak memory measured, {} kB, is below the loaded company's, {} kB: it is not the "
            "proxy's (was the proxy started through another program?)",
            *outcome.proxyPeakKb, company.peakKb));
    }
    if (outcome.stats.totalRecords() != company.records) {
        return std::unexpected(fmt::format("the server received {} records, but importing the "
                                           "company gives {}",
                                           outcome.stats.totalRecords(), company.records));
    }
    Figures figures;
    figures.records = outcome.stats.totalRecords();
    // At least a millisecond, so that an empty company gives a rate rather than a division by 0.
    figures.secondsToEndMarker = std::max(seconds(*outcome.stats.timeToEndMarker), 0.001);
    figures.recordsPerSecond = static_cast<double>(figures.records) / figures.secondsToEndMarker;
    figures.jsonBytes = outcome.stats.bytesReceived;
    figures.proxyPeakKb = *outcome.proxyPeakKb;
    figures.company = company;
    figures.beyondCompanyKb = figures.proxyPeakKb - company.peakKb;
    figures.peakPerJsonByte = static_cast<double>(figures.beyondCompanyKb) * 1024.0 /
                              static_cast<double>(std::max<std::uint64_t>(figures.jsonBytes, 1));
    return figures;
}

Round makeRound(const ImportOutcome& outcome, const Figures& figures, const FloorTimes& floors) {
    Round round{outcome, figures, floors, 0};
    const double floorSum = std::max((floors.sdk + floors.serialisation).count(), 0.001);
    round.importPerFloors = figures.secondsToEndMarker / floorSum;
    return round;
}

std::string roundLine(std::size_t index, const Round& round) {
    return fmt::format("run {}: import {:.3f} s, SDK floor {:.3f} s, serialisation floor {:.3f} s: "
                       "{:.2f} x the floors; peak beyond the company {:.2f} x the JSON\n",
                       index + 1, round.figures.secondsToEndMarker, round.floors.sdk.count(),
                       round.floors.serialisation.count(), round.importPerFloors,
                       round.figures.peakPerJsonByte);
}

Verdict verdictOf(const std::vector<Round>& rounds) {
    std::vector<const Round*> byRatio;
    for (const Round& round : rounds) {
        byRatio.push_back(&round);
    }
    std::ranges::sort(byRatio, {}, &Round::importPerFloors);
    Verdict verdict;
    verdict.median = byRatio[byRatio.size() / 2];
    verdict.peakPerJsonByte = std::ranges::max(rounds, {}, [](const Round& round) {
                                  return round.figures.peakPerJsonByte;
                              }).figures.peakPerJsonByte;
    return verdict;
}

bool speedMet(const Verdict& verdict, const Targets& targets) {
    return verdict.median->importPerFloors <= targets.importPerFloors;
}

bool memoryMet(const Verdict& verdict, const Targets& targets) {
    return verdict.peakPerJsonByte <= targets.peakPerJsonByte;
}

std::string reportText(const std::vector<Round>& rounds, const Targets& targets) {
    const Verdict verdict = verdictOf(rounds);
    const Round& median = *verdict.median;
    const Figures& figures = median.figures;
    const ImportOutcome& outcome = median.outcome;
    std::string text;
    auto out = std::back_inserter(text);
    fmt::format_to(out, "the run of the median ratio, {} of {}:\n",
                   static_cast<std::size_t>(verdict.median - rounds.data()) + 1, rounds.size());
    fmt::format_to(out, "records: {} in {:.3f} s from \"start_import\" to the end marker\n",
                   figures.records, figures.secondsToEndMarker);
    fmt::format_to(out, "speed: {:.0f} records/s\n", figures.recordsPerSecond);
    fmt::format_to(out,
                   "SDK floor: {:.3f} s ({} elements of the answers read, import {:.2f} x it)\n",
                   median.floors.sdk.count(), median.floors.elements,
                   figures.secondsToEndMarker / std::max(median.floors.sdk.count(), 0.001));
    fmt::format_to(out, "serialisation floor: {:.3f} s ({} pages, import {:.2f} x it)\n",
                   median.floors.serialisation.count(), median.floors.pages,
                   figures.secondsToEndMarker /
                       std::max(median.floors.serialisation.count(), 0.001));
    fmt::format_to(out, "JSON delivered: {} bytes ({:.1f} MiB)\n", figures.jsonBytes,
                   mib(static_cast<double>(figures.jsonBytes)));
    fmt::format_to(out, "proxy peak memory (VmHWM): {} kB ({:.1f} MiB)\n", figures.proxyPeakKb,
                   mib(static_cast<double>(figures.proxyPeakKb) * 1024));
    fmt::format_to(out,
                   "loaded company alone: {} kB peak ({:.1f} MiB), {} kB resident after loading\n",
                   figures.company.peakKb, mib(static_cast<double>(figures.company.peakKb) * 1024),
                   figures.company.residentKb);
    fmt::format_to(out, "proxy peak beyond the company: {} kB ({:.2f} x the JSON delivered)\n",
                   figures.beyondCompanyKb, figures.peakPerJsonByte);
    if (outcome.proxyProcessorTime && outcome.serverProcessorTime) {
        fmt::format_to(out,
                       "processor time: proxy {:.3f} s (start-up and loading included), "
                       "server {:.3f} s\n",
                       seconds(*outcome.proxyProcessorTime), seconds(*outcome.serverProcessorTime));
    }

    text += '\n';
    const bool fast = speedMet(verdict, targets);
    fmt::format_to(out,
                   "target: import at most {:.2f} x the SDK and serialisation floors together, "
                   "median of {} runs: {:.3f} x: {}",
                   targets.importPerFloors, rounds.size(), median.importPerFloors,
                   fast ? "met" : "MISSED");
    text += '\n';
    const bool small = memoryMet(verdict, targets);
    fmt::format_to(out,
                   "target: peak beyond the company at most {:.2f} x the JSON delivered, largest "
                   "of {} runs: {:.3f} x: {}",
                   targets.peakPerJsonByte, rounds.size(), verdict.peakPerJsonByte,
                   small ? "met" : "MISSED");
    text += '\n';
    return text;
}

} // namespace bench
