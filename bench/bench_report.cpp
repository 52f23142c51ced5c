#include "bench/bench_report.h"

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

bool speedMet(const Figures& figures, const Targets& targets) {
    return figures.recordsPerSecond >= targets.recordsPerSecond;
}

bool memoryMet(const Figures& figures, const Targets& targets) {
    return figures.peakPerJsonByte <= targets.peakPerJsonByte;
}

std::string reportText(const Figures& figures, const ImportOutcome& outcome,
                       const Targets& targets) {
    std::string text;
    auto out = std::back_inserter(text);
    fmt::format_to(out, "records: {} in {:.3f} s from \"start_import\" to the end marker\n",
                   figures.records, figures.secondsToEndMarker);
    fmt::format_to(out, "speed: {:.0f} records/s\n", figures.recordsPerSecond);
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
    const bool fast = speedMet(figures, targets);
    fmt::format_to(out, "target: at least {:.0f} records/s: {}", targets.recordsPerSecond,
                   fast ? "met" : "MISSED");
    if (!fast) {
        fmt::format_to(out, " ({:.0f} records/s short, {:.1f} % of the target)",
                       targets.recordsPerSecond - figures.recordsPerSecond,
                       100.0 * figures.recordsPerSecond / targets.recordsPerSecond);
    }
    text += '\n';
    const bool small = memoryMet(figures, targets);
    fmt::format_to(out, "target: peak beyond the company at most {:.2f} x the JSON delivered: {}",
                   targets.peakPerJsonByte, small ? "met" : "MISSED");
    if (!small) {
        const double allowedKb =
            targets.peakPerJsonByte * static_cast<double>(figures.jsonBytes) / 1024.0;
        fmt::format_to(out, " ({:.0f} kB over, {:.2f} x instead of {:.2f} x)",
                       static_cast<double>(figures.beyondCompanyKb) - allowedKb,
                       figures.peakPerJsonByte, targets.peakPerJsonByte);
    }
    text += '\n';
    return text;
}

} // namespace bench
