#include "bench/bench_report.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using std::chrono::duration;
using std::chrono::milliseconds;

bench::Round round(double processorSeconds, double sdkProcessor, double serialisationProcessor,
                   double peakPerJsonByte, double wallSeconds = 6) {
    bench::Figures figures;
    figures.secondsToEndMarker = wallSeconds;
    figures.importProcessorSeconds = processorSeconds;
    figures.peakPerJsonByte = peakPerJsonByte;
    bench::FloorTimes floors;
    floors.sdk = duration<double>(2);
    floors.serialisation = duration<double>(2);
    floors.sdkProcessor = duration<double>(sdkProcessor);
    floors.serialisationProcessor = duration<double>(serialisationProcessor);
    return bench::makeRound({}, figures, floors);
}

TEST(BenchReportTest, RatiosAreTheImportOverTheFloorsSum) {
    const bench::Round r = round(6, 3, 1, 0, 10);
    EXPECT_DOUBLE_EQ(r.processorPerFloors, 1.5);
    EXPECT_DOUBLE_EQ(r.importPerFloors, 2.5);
    EXPECT_DOUBLE_EQ(round(2, 0.5, 1.5, 0).processorPerFloors, 1.0);
}

// The speed target is judged on the median processor-time ratio whatever the order of the runs,
// the steadiness on the largest ratio over the smallest, the memory target on the largest peak.
TEST(BenchReportTest, VerdictTakesTheMedianRatioTheSpreadAndTheLargestPeak) {
    struct Case {
        std::vector<bench::Round> rounds;
        double medianRatio;
        double spread;
        double peak;
        bool fast;
        bool steady;
        bool small;
    };
    const std::vector<Case> cases = {
        {{round(4.38, 2, 2, 1.0), round(4, 2, 2, 1.3), round(4.2, 2, 2, 1.1)},
         1.05,
         0.095,
         1.3,
         true,
         true,
         false},
        {{round(4.42, 2, 2, 1.0), round(4, 2, 2, 1.0), round(4.2, 2, 2, 1.0)},
         1.05,
         0.105,
         1.0,
         true,
         false,
         true},
        {{round(5.2, 2, 2, 1.2), round(6.4, 2, 2, 0.9), round(6, 2, 2, 1.0)},
         1.5,
         0.230769,
         1.2,
         true,
         false,
         true},
        {{round(8, 2, 2, 1.0), round(8.1, 2, 2, 1.0), round(8.2, 2, 2, 1.0)},
         2.025,
         0.025,
         1.0,
         false,
         true,
         true},
        {{round(6, 2, 2, 1.25)}, 1.5, 0, 1.25, true, true, true},
        {{round(6.1, 2, 2, 1.26)}, 1.525, 0, 1.26, false, true, false},
    };
    const bench::Targets targets;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        const bench::Verdict verdict = bench::verdictOf(c.rounds);
        EXPECT_DOUBLE_EQ(verdict.median->processorPerFloors, c.medianRatio);
        EXPECT_NEAR(verdict.processorSpread, c.spread, 1e-6);
        EXPECT_DOUBLE_EQ(verdict.peakPerJsonByte, c.peak);
        EXPECT_EQ(bench::speedMet(verdict, targets), c.fast);
        EXPECT_EQ(bench::steadyMet(verdict, targets), c.steady);
        EXPECT_EQ(bench::memoryMet(verdict, targets), c.small);
    }
}

// The wall-clock ratio is shown, never judged: a run slow on the wall clock misses no target.
TEST(BenchReportTest, ReportJudgesProcessorTimeAndShowsTheWallClock) {
    const std::vector<bench::Round> rounds = {round(4.38, 2, 2, 1.0, 30), round(4, 2, 2, 1.3, 8),
                                              round(4.2, 2, 2, 1.1, 9)};
    const std::string text = bench::reportText(rounds, bench::Targets{});
    EXPECT_NE(text.find("the run of the median processor-time ratio, 3 of 3"), std::string::npos)
        << text;
    EXPECT_NE(text.find("floors' together, median of 3 runs: 1.050 x: met"), std::string::npos)
        << text;
    EXPECT_NE(text.find("within 10% of each other: 9.5% apart: met"), std::string::npos) << text;
    EXPECT_NE(text.find("largest of 3 runs: 1.300 x: MISSED"), std::string::npos) << text;
    EXPECT_NE(text.find("wall clock, no target: median of 3 runs 2.250 x"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("2.250 x: met"), std::string::npos) << text;
}

// The outcome of an import that is the proxy's own and complete, and the company it imported:
// 20,000 kB before "connect", 100,000 kB kept by the company, a peak 10,240 kB beyond both.
struct Measured {
    bench::ImportOutcome outcome;
    bench::CompanyMemory company{150000, 100000, 1000, {}};
    std::filesystem::path proxy = std::filesystem::read_symlink("/proc/self/exe");

    Measured() {
        outcome.stats.timeToEndMarker = milliseconds{2000};
        outcome.stats.bytesReceived = 5 * 1024 * 1024;
        outcome.stats.addRecords("Items", 400);
        outcome.stats.addRecords("Transactions", 600);
        outcome.measuredExecutable = proxy;
        outcome.proxyStartKb = 20000;
        outcome.proxyPeakKb = 130240;
        outcome.peakFromStartImport = true;
        outcome.proxyImportProcessorTime = milliseconds{1500};
    }
};

TEST(BenchReportTest, FiguresOfAGoodImport) {
    const Measured measured;
    const auto figures = bench::figuresOf(measured.outcome, measured.company, measured.proxy);
    ASSERT_TRUE(figures.has_value()) << figures.error();
    EXPECT_EQ(figures->records, 1000u);
    EXPECT_DOUBLE_EQ(figures->secondsToEndMarker, 2.0);
    EXPECT_DOUBLE_EQ(figures->recordsPerSecond, 500.0);
    EXPECT_DOUBLE_EQ(figures->importProcessorSeconds, 1.5);
    EXPECT_EQ(figures->beyondCompanyKb, 10240u);
    EXPECT_DOUBLE_EQ(figures->peakPerJsonByte, 2.0);
}

// Each way a measurement can fail to be the import's is an error naming it, never figures.
TEST(BenchReportTest, FiguresOfAWrongMeasurementAreAnError) {
    struct Case {
        const char* name;
        void (*spoil)(Measured&);
        const char* error;
    };
    const Case cases[] = {
        {"no end marker", [](Measured& m) { m.outcome.stats.timeToEndMarker.reset(); },
         "before the end marker"},
        {"program unknown", [](Measured& m) { m.outcome.measuredExecutable.reset(); },
         "program of the process measured"},
        {"a wrapper measured", [](Measured& m) { m.outcome.measuredExecutable = "/bin/sh"; },
         "not the proxy"},
        {"a proxy of another build",
         [](Measured& m) { m.outcome.measuredExecutable = m.proxy.string() + ".old"; },
         "not the proxy"},
        {"peak unknown", [](Measured& m) { m.outcome.proxyPeakKb.reset(); }, "memory"},
        {"start unknown", [](Measured& m) { m.outcome.proxyStartKb.reset(); }, "memory"},
        {"processor time unknown", [](Measured& m) { m.outcome.proxyImportProcessorTime.reset(); },
         "processor time"},
        {"peak below the company's", [](Measured& m) { m.outcome.proxyPeakKb = 99999; },
         "below what the proxy held"},
        {"peak below the company's and the start's",
         [](Measured& m) { m.outcome.proxyPeakKb = 119999; }, "below what the proxy held"},
        {"a record too many", [](Measured& m) { m.outcome.stats.addRecords("Boms", 1); },
         "received 1001 records"},
        {"a record too few", [](Measured& m) { m.company.records = 1001; },
         "received 1000 records, but importing the company gives 1001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Measured measured;
        c.spoil(measured);
        const auto figures = bench::figuresOf(measured.outcome, measured.company, measured.proxy);
        ASSERT_FALSE(figures.has_value());
        EXPECT_NE(figures.error().find(c.error), std::string::npos) << figures.error();
    }
}

// A peak of exactly what the proxy held with the company is the smallest that is accepted.
TEST(BenchReportTest, PeakOfJustTheStartAndTheCompanyLeavesNothingBeyond) {
    Measured measured;
    measured.outcome.proxyPeakKb = 120000;
    const auto figures = bench::figuresOf(measured.outcome, measured.company, measured.proxy);
    ASSERT_TRUE(figures.has_value()) << figures.error();
    EXPECT_EQ(figures->beyondCompanyKb, 0u);
}

} // namespace
