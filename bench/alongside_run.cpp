/*
 * Runs the import once while the floors are timed on the proxy's core, and bundles the outcome,
 * its figures and the floors measured inside the import into an Alongside. The floors start before
 * runImport and finish after it, and each failure along the way becomes the returned error.
 */
#include "bench/alongside_run.h"

namespace bench {

std::expected<Alongside, std::string>
importAlongside(const ImportSetup& setup, const CompanyMemory& company, const dt::Date& from) {
    if (!setup.cores) {
        return std::unexpected("the floors alongside need the proxy's core");
    }
    FloorsAlongside floors(setup.company, from, setup.cores->proxy);
    if (auto started = floors.started(); !started) {
        return std::unexpected(started.error());
    }
    const auto outcome = runImport(setup);
    // finish runs before either result is checked, so the floors are ended whether or not the
    // import succeeded.
    const auto samples = floors.finish();
    if (!outcome) {
        return std::unexpected(outcome.error());
    }
    if (!samples) {
        return std::unexpected(samples.error());
    }
    auto figures = figuresOf(*outcome, company, setup.proxy);
    if (!figures) {
        return std::unexpected(figures.error());
    }
    if (!outcome->importStarted || !outcome->endMarkerReached) {
        return std::unexpected("the import's start or end was not seen");
    }
    // The floor samples are cut to the window from the import's start to its end marker.
    auto within = floorsWithin(*samples, *outcome->importStarted, *outcome->endMarkerReached);
    if (!within) {
        return std::unexpected(within.error());
    }
    return Alongside{*outcome, std::move(*figures), *within};
}

} // namespace bench
