// qbd-import-bench: generates a large company, imports it through qbd-remote-proxy and the
// stand-in Plandeck server once to warm up and three times counted, each time twice: alone, with
// the floors under its time (import_floors.h) measured just before and just after it on the
// proxy's core, and with the floors timed alongside it on that core. It reports the proxy's
// processor time over the floors' and the proxy's memory against their targets. Run by hand on a
// Release build (scripts/bench); never part of the tests. Exit code 0 when every target is met, 1
// when one is missed or the run fails, 2 when the command line is wrong.

#include "bench/alongside_run.h"
#include "bench/bench_options.h"
#include "bench/bench_report.h"
#include "bench/company_memory.h"
#include "bench/company_records.h"
#include "bench/core_plan.h"
#include "bench/import_floors.h"
#include "bench/import_memory.h"
#include "bench/import_run.h"
#include "bench/make_company.h"

#include <QCoreApplication>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <fmt/format.h>
#include <limits>
#include <malloc.h>
#include <sys/prctl.h>
#include <system_error>
#include <vector>

namespace {

// The runs whose median ratio is reported: one slow or fast run moves nothing. Before them, a
// run that is shown and not counted: the first import of a run pays for the company file and
// the programs coming into the page cache.
constexpr std::size_t runs = 3;
constexpr std::size_t warmUpRuns = 1;
// The imports a run may take to find the floors steady around one; when none is, the one whose
// floors moved least is counted.
constexpr std::size_t attemptsPerRun = 3;

int fail(const std::string& message) {
    std::fprintf(stderr, "qbd-import-bench: %s\n", message.c_str());
    return 1;
}

void say(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

int runBench(const bench::BenchOptions& options) {
#ifndef NDEBUG
    say("warning: not a Release build, so the figures say little (scripts/bench makes one)\n");
#endif
    std::error_code error;
    std::filesystem::create_directories(options.work, error);
    if (error) {
        return fail("cannot make " + options.work.string() + ": " + error.message());
    }
    if (options.generate) {
        say("generating " + options.company.string() + "\n");
        const auto made = bench::makeCompany(*options.generate, options.company);
        if (!made) {
            return fail(made.error());
        }
        say(fmt::format("company: {} documents, {} line entries, {} items, {:.1f} MiB, made in "
                        "{:.1f} s\n",
                        made->documents, made->lineEntries, made->items,
                        static_cast<double>(made->fileBytes) / (1024.0 * 1024.0),
                        static_cast<double>(made->took.count()) / 1000.0));
    }

    // Transparent huge pages off for this process and the processes it starts, whatever the
    // system's setting: whether an allocation gets one moves its page faults.
    if (prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0) {
        return fail("cannot turn transparent huge pages off");
    }
    const std::vector<int> allowed = bench::allowedCores();
    if (allowed.empty()) {
        return fail("cannot read the cores this process may use");
    }
    const bench::CorePlan cores = bench::chooseCores(allowed, bench::siblingsOf);
    say(fmt::format("cores: proxy and floors on {}, stand-in server on {}{}, chosen from {}\n",
                    cores.proxy, cores.server,
                    cores.server == cores.proxy ? " (the only core allowed)" : "",
                    fmt::join(allowed, ",")));

    say("loading the company alone, and importing it in process to count its records\n");
    const auto company = bench::companyMemoryInChild(
        QCoreApplication::applicationFilePath().toStdString(), options.company);
    if (!company) {
        return fail(company.error());
    }

    // The stand-in server shares this process and takes its frames in buffers of a few hundred
    // kilobytes. With the allocator's defaults each is mapped and unmapped again, or the heap
    // shrinks and grows, unless generating the company has just left a large heap behind: the
    // server then cost twice as much with --company as after generating. Freed memory is kept
    // from here on, so that the server costs the same either way.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    // Each import's floors are measured just before and just after it: the floors after one
    // import are those before the next.
    const auto measureFloors = [&]() -> std::expected<bench::FloorTimes, std::string> {
        say("measuring the floors\n");
        if (auto pinned = bench::pinThisThread(cores.proxy); !pinned) {
            return std::unexpected(pinned.error());
        }
        auto floors = bench::measureFloors(options.company, dt::ymd(bench::importFromYear, 1, 1));
        if (floors && floors->records != company->records) {
            return std::unexpected(fmt::format("the serialisation floor wrote {} records, but "
                                               "importing the company gives {}",
                                               floors->records, company->records));
        }
        return floors;
    };
    std::vector<bench::Round> rounds;
    for (std::size_t round = 0; round < warmUpRuns + runs; ++round) {
        const bool warmUp = round < warmUpRuns;
        const std::size_t run = warmUp ? 0 : round - warmUpRuns;
        say(warmUp ? std::string("warm-up run, not counted: importing with the floors timed "
                                 "alongside on the proxy's core\n")
                   : fmt::format("run {} of {}: importing with the floors timed alongside on the "
                                 "proxy's core\n",
                                 run + 1, runs));
        auto alongside = bench::importAlongside(
            {options.company, options.proxy, options.work, options.timeout, cores}, *company,
            dt::ymd(bench::importFromYear, 1, 1));
        if (!alongside) {
            return fail(alongside.error());
        }
        say("importing alone\n");
        auto floorsBefore = measureFloors();
        if (!floorsBefore) {
            return fail(floorsBefore.error());
        }
        std::vector<bench::Round> attempts;
        for (std::size_t attempt = 1;; ++attempt) {
            const auto outcome = bench::runImport(
                {options.company, options.proxy, options.work, options.timeout, cores});
            if (!outcome) {
                return fail(outcome.error());
            }
            say("\n" +
                plandeck::formatSummary(outcome->stats, outcome->completed, outcome->reason)
                    .toStdString() +
                "\n");
            const auto figures = bench::figuresOf(*outcome, *company, options.proxy);
            if (!figures) {
                return fail(figures.error());
            }
            auto floorsAfter = measureFloors();
            if (!floorsAfter) {
                return fail(floorsAfter.error());
            }
            bench::Round made = bench::makeRound(*outcome, *figures, *floorsBefore, *floorsAfter);
            made.warmUp = warmUp;
            made.attempts = attempt;
            floorsBefore = std::move(floorsAfter);
            const bool done = bench::keepRound(made, attemptsPerRun);
            attempts.push_back(std::move(made));
            if (done) {
                break;
            }
            say(bench::aloneLine(attempts.back()) +
                fmt::format("the floors moved more than {:.0f}% during the import: the machine's "
                            "speed changed under it; importing run {} alone again\n",
                            bench::floorsSteadyWithin * 100, run + 1));
        }
        // The import whose floors held stillest is the one counted.
        bench::Round counted = std::ranges::min(attempts, {}, bench::floorsMoved);
        bench::addAlongside(counted, std::move(*alongside));
        say(bench::roundLine(run, counted) + "\n");
        rounds.push_back(std::move(counted));
    }
    const bench::Targets targets;
    say(bench::reportText(rounds, targets));
    say("\nfiles: " + options.work.string() + "\n");
    const auto verdict = bench::verdictOf(rounds);
    return bench::speedMet(verdict, targets) && bench::steadyMet(verdict, targets) &&
                   bench::memoryMet(verdict, targets)
               ? 0
               : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    bench::BenchOptions defaults;
    defaults.work =
        (QCoreApplication::applicationDirPath() + QStringLiteral("/bench-run")).toStdString();
    defaults.proxy = QBD_REMOTE_PROXY_EXECUTABLE;
    const auto line = bench::parseBenchCommandLine(QCoreApplication::arguments(), defaults);
    if (!line) {
        std::fprintf(stderr, "qbd-import-bench: %s\n%s", line.error().toLocal8Bit().constData(),
                     bench::benchUsage().toLocal8Bit().constData());
        return 2;
    }
    if (line->help) {
        say(bench::benchUsage().toStdString());
        return 0;
    }
    if (line->companyMemoryOf) {
        auto memory = bench::measureCompanyMemory(*line->companyMemoryOf);
        if (!memory) {
            return fail(memory.error());
        }
        // Imported after the memory is read, so that it does not add to it: once measured as
        // the proxy's import runs, once to count the records as the proxy's import gives them.
        const dt::Date from = dt::ymd(bench::importFromYear, 1, 1);
        const auto measured = bench::measureImportMemory(*line->companyMemoryOf, from);
        if (!measured) {
            return fail(measured.error());
        }
        const auto records = bench::importedRecordCount(*line->companyMemoryOf, from);
        if (!records) {
            return fail(records.error());
        }
        if (measured->records != *records) {
            return fail(fmt::format("the measured import gave {} records, the proxy's {}",
                                    measured->records, *records));
        }
        memory->records = *records;
        memory->importMemory = *measured;
        say(bench::companyMemoryLine(*memory));
        return 0;
    }
    return runBench(line->options);
}
