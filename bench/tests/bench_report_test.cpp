#include "bench/bench_report.h"

#include <QTemporaryDir>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

using std::chrono::duration;
using std::chrono::milliseconds;

// Floors whose processor time equals their wall-clock time.
bench::FloorTimes floorTimes(double sdk, double serialisation) {
    bench::FloorTimes floors;
    floors.sdk = duration<double>(sdk);
    floors.serialisation = duration<double>(serialisation);
    floors.sdkProcessor = floors.sdk;
    floors.serialisationProcessor = floors.serialisation;
    return floors;
}

// The floors timed alongside the import: the proxy's processor time and the two floors'.
bench::Alongside alongside(double processorSeconds, double sdkProcessor,
                           double serialisationProcessor) {
    bench::Alongside made;
    made.figures.importProcessorSeconds = processorSeconds;
    made.floors.sdkProcessor = duration<double>(sdkProcessor);
    made.floors.serialisationProcessor = duration<double>(serialisationProcessor);
    made.floors.sdkTimings = 1;
    made.floors.serialisationTimings = 1;
    return made;
}

// A run whose import alone and with the floors alongside give the same ratio, unless
// aloneProcessorSeconds says otherwise.
bench::Round round(double processorSeconds, double sdkProcessor, double serialisationProcessor,
                   double peakPerJsonByte, double wallSeconds = 6,
                   std::optional<double> aloneProcessorSeconds = std::nullopt) {
    bench::Figures figures;
    figures.secondsToEndMarker = wallSeconds;
    figures.importProcessorSeconds = aloneProcessorSeconds.value_or(processorSeconds);
    figures.peakPerJsonByte = peakPerJsonByte;
    bench::FloorTimes floors;
    floors.sdk = duration<double>(2);
    floors.serialisation = duration<double>(2);
    floors.sdkProcessor = duration<double>(sdkProcessor);
    floors.serialisationProcessor = duration<double>(serialisationProcessor);
    bench::Round made = bench::makeRound({}, figures, floors, floors);
    bench::addAlongside(made, alongside(processorSeconds, sdkProcessor, serialisationProcessor));
    return made;
}

bench::Round warmUp(bench::Round round) {
    round.warmUp = true;
    return round;
}

TEST(BenchReportTest, RatiosAreTheImportOverTheFloorsSum) {
    const bench::Round r = round(6, 3, 1, 0, 10);
    EXPECT_DOUBLE_EQ(r.processorPerFloors, 1.5);
    EXPECT_DOUBLE_EQ(r.aloneProcessorPerFloors, 1.5);
    EXPECT_DOUBLE_EQ(r.importPerFloors, 2.5);
    EXPECT_DOUBLE_EQ(round(2, 0.5, 1.5, 0).processorPerFloors, 1.0);
}

// The ratio alongside is the proxy's processor time in the import with the floors alongside over
// the floors timed then; the ratio alone and the wall clock come from the import alone.
TEST(BenchReportTest, RatioAlongsideComesFromTheImportWithTheFloorsAlongside) {
    bench::Figures figures;
    figures.secondsToEndMarker = 8;
    figures.importProcessorSeconds = 6;
    const bench::FloorTimes floors = floorTimes(3, 1);
    bench::Round r = bench::makeRound({}, figures, floors, floors);
    bench::addAlongside(r, alongside(7, 4, 1));
    EXPECT_DOUBLE_EQ(r.processorPerFloors, 1.4);
    EXPECT_DOUBLE_EQ(r.aloneProcessorPerFloors, 1.5);
    EXPECT_DOUBLE_EQ(r.importPerFloors, 2.0);
    const std::string line = bench::roundLine(1, r);
    EXPECT_EQ(line.rfind("run 2: processor time with the floors alongside: proxy 7.000 s, SDK "
                         "floor 4.000 s, serialisation floor 1.000 s (1.00 and 1.00 timings "
                         "inside the import): 1.400 x the floors\n  alone: processor time: "
                         "proxy 6.000 s, SDK floor 3.000 s, serialisation floor 1.000 s: 1.500 x",
                         0),
              0u)
        << line;
}

// The import is compared with the mean of the floors measured on either side of it.
TEST(BenchReportTest, RatiosTakeTheMeanOfTheFloorsBeforeAndAfter) {
    bench::Figures figures;
    figures.secondsToEndMarker = 9;
    figures.importProcessorSeconds = 6;
    const bench::FloorTimes before = floorTimes(2, 1);
    bench::FloorTimes after = before;
    after.sdk = duration<double>(4);
    after.sdkProcessor = duration<double>(3);
    after.serialisationProcessor = duration<double>(2);
    const bench::Round r = bench::makeRound({}, figures, before, after);
    EXPECT_DOUBLE_EQ(r.aloneProcessorPerFloors, 1.5);
    EXPECT_DOUBLE_EQ(r.importPerFloors, 2.25);
    EXPECT_DOUBLE_EQ(r.floors.sdkProcessor.count(), 2.5);
    EXPECT_NE(bench::aloneLine(r).find(
                  "just before the import 3.000 s, just after it 5.000 s (66.7% apart)\n"),
              std::string::npos)
        << bench::aloneLine(r);
}

// The speed target is judged on the median processor-time ratio whatever the order of the runs,
// the steadiness on the largest ratio over the smallest, the memory target on the largest peak.
// The floors' move is the larger processor time over the smaller, whichever comes first. A run
// whose floors moved beyond 5% is imported again, unless it is a warm-up or its last attempt.
TEST(BenchReportTest, RunIsImportedAgainWhenTheFloorsMoved) {
    struct Case {
        double before;
        double after;
        double moved;
        bool warmUp;
        std::size_t attempt;
        bool kept;
    };
    const Case cases[] = {
        {3, 3, 0, false, 1, true},       {3, 3.12, 0.04, false, 1, true},
        {3.12, 3, 0.04, false, 2, true}, {3, 3.3, 0.1, false, 1, false},
        {4.4, 4, 0.1, false, 2, false},  {4.4, 4, 0.1, false, 3, true},
        {3, 4.5, 0.5, true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        bench::FloorTimes before;
        before.sdkProcessor = duration<double>(c.before - 1);
        before.serialisationProcessor = duration<double>(1);
        bench::FloorTimes after;
        after.sdkProcessor = duration<double>(1);
        after.serialisationProcessor = duration<double>(c.after - 1);
        bench::Round r = bench::makeRound({}, bench::Figures{}, before, after);
        r.warmUp = c.warmUp;
        r.attempts = c.attempt;
        EXPECT_NEAR(bench::floorsMoved(r), c.moved, 1e-9);
        EXPECT_EQ(bench::keepRound(r, 3), c.kept);
    }
}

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
        {{round(4.38, 2, 2, 1.0), round(4, 2, 2, 1.9), round(4.2, 2, 2, 1.1)},
         1.05,
         0.095,
         1.9,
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
        {{round(6, 2, 2, 1.80)}, 1.5, 0, 1.80, true, true, true},
        {{round(6.1, 2, 2, 1.81)}, 1.525, 0, 1.81, false, true, false},
        // A warm-up run counts for nothing, however far off it is.
        {{warmUp(round(9, 2, 2, 2.5)), round(4, 2, 2, 1.0), round(4.2, 2, 2, 1.1),
          round(4.38, 2, 2, 1.2)},
         1.05,
         0.095,
         1.2,
         true,
         true,
         true},
        {{round(4, 2, 2, 1.0), warmUp(round(1, 2, 2, 0.1)), round(6.1, 2, 2, 1.9)},
         1.525,
         0.525,
         1.9,
         false,
         false,
         false},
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

// The runs' ratios alone may lie far apart, as the machine's speed moves the floors measured
// before and after: the steadiness is judged on the ratios alongside only. The speed target is
// missed when either median is above it.
TEST(BenchReportTest, SteadinessIsJudgedAlongsideAndSpeedOnBothMedians) {
    struct Case {
        std::vector<bench::Round> rounds;
        double medianAlone;
        bool fast;
        bool steady;
    };
    const std::vector<Case> cases = {
        // Alone 0.5, 1.75 and 1.1: far apart, yet alongside within 5%.
        {{round(4, 2, 2, 1.0, 6, 2.0), round(4.1, 2, 2, 1.0, 6, 7.0),
          round(4.2, 2, 2, 1.0, 6, 4.4)},
         1.1,
         true,
         true},
        // Alongside 1.05 at most, alone a median of 1.55.
        {{round(4, 2, 2, 1.0, 6, 6.2), round(4.1, 2, 2, 1.0, 6, 6.4),
          round(4.2, 2, 2, 1.0, 6, 5.0)},
         1.55,
         false,
         true},
        // Alone steady, alongside 25% apart.
        {{round(4, 2, 2, 1.0, 6, 4.0), round(5, 2, 2, 1.0, 6, 4.0), round(4.4, 2, 2, 1.0, 6, 4.0)},
         1.0,
         true,
         false},
    };
    const bench::Targets targets;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const bench::Verdict verdict = bench::verdictOf(cases[i].rounds);
        EXPECT_DOUBLE_EQ(verdict.medianAlone, cases[i].medianAlone);
        EXPECT_EQ(bench::speedMet(verdict, targets), cases[i].fast);
        EXPECT_EQ(bench::steadyMet(verdict, targets), cases[i].steady);
    }
}

// The wall-clock ratio is shown, never judged: a run slow on the wall clock misses no target.
// The warm-up run is shown as not counted; the runs are numbered without it.
TEST(BenchReportTest, ReportJudgesProcessorTimeAndShowsTheWallClock) {
    const std::vector<bench::Round> rounds = {warmUp(round(7, 2, 2, 0.5, 40)),
                                              round(4.38, 2, 2, 1.0, 30), round(4, 2, 2, 1.9, 8),
                                              round(4.2, 2, 2, 1.1, 9)};
    const std::string text = bench::reportText(rounds, bench::Targets{});
    EXPECT_NE(text.find("the run of the median processor-time ratio, 3 of 3"), std::string::npos)
        << text;
    EXPECT_NE(text.find("each run, processor time over the floors alongside: 1.095 1.000 1.050; "
                        "alone: 1.095 1.000 1.050; wall clock over the floors alone: 7.500 2.000 "
                        "2.250; warm-up run, not counted: 1.750 x in processor time alongside, "
                        "1.750 x alone\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("floors' together, median of 3 runs, the floors timed alongside: 1.050 x, "
                        "timed alone: 1.050 x: met"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("with the floors alongside within 10% of each other: 9.5% apart: met"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("at most 1.80 x the JSON delivered, largest of 3 runs: 1.900 x: MISSED"),
              std::string::npos)
        << text;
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
        outcome.proxyImportCounters = bench::ProcessCounters{};
        outcome.proxyImportCounters->user = milliseconds{1200};
        outcome.proxyImportCounters->system = milliseconds{300};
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
    // Another build of the proxy: a program of the same name in another folder.
    const QTemporaryDir otherBuild;
    ASSERT_TRUE(otherBuild.isValid());
    const std::filesystem::path sameName =
        std::filesystem::path(otherBuild.path().toStdString()) / Measured().proxy.filename();
    std::ofstream(sameName) << "another build\n";
    ASSERT_TRUE(std::filesystem::exists(sameName));

    struct Case {
        const char* name;
        std::function<void(Measured&)> spoil;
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
        {"a proxy of another build with the same name",
         [&](Measured& m) { m.outcome.measuredExecutable = sameName; }, "not the proxy"},
        {"peak unknown", [](Measured& m) { m.outcome.proxyPeakKb.reset(); }, "memory"},
        {"start unknown", [](Measured& m) { m.outcome.proxyStartKb.reset(); }, "memory"},
        {"processor time unknown", [](Measured& m) { m.outcome.proxyImportCounters.reset(); },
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
