#include "bench/bench_report.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::duration;

bench::Round round(double importSeconds, double sdkSeconds, double serialisationSeconds,
                   double peakPerJsonByte) {
    bench::Figures figures;
    figures.secondsToEndMarker = importSeconds;
    figures.peakPerJsonByte = peakPerJsonByte;
    bench::FloorTimes floors;
    floors.sdk = duration<double>(sdkSeconds);
    floors.serialisation = duration<double>(serialisationSeconds);
    return bench::makeRound({}, figures, floors);
}

TEST(BenchReportTest, RatioIsTheImportOverTheFloorsSum) {
    EXPECT_DOUBLE_EQ(round(6, 3, 1, 0).importPerFloors, 1.5);
    EXPECT_DOUBLE_EQ(round(2, 0.5, 1.5, 0).importPerFloors, 1.0);
}

// The speed target is judged on the median ratio whatever the order of the runs, the memory
// target on the largest peak.
TEST(BenchReportTest, VerdictTakesTheMedianRatioAndTheLargestPeak) {
    struct Case {
        std::vector<bench::Round> rounds;
        double medianRatio;
        double peak;
        bool fast;
        bool small;
    };
    const std::vector<Case> cases = {
        {{round(8, 2, 2, 1.0), round(4, 2, 2, 1.3), round(5, 2, 2, 1.1)}, 1.25, 1.3, true, false},
        {{round(5, 2, 2, 1.2), round(8, 2, 2, 0.9), round(4, 2, 2, 1.0)}, 1.25, 1.2, true, true},
        {{round(8, 2, 2, 1.0), round(6, 2, 2, 1.0), round(9, 2, 2, 1.0)}, 2.0, 1.0, false, true},
        {{round(6, 2, 2, 1.25)}, 1.5, 1.25, true, true},
        {{round(6.1, 2, 2, 1.26)}, 1.525, 1.26, false, false},
    };
    const bench::Targets targets;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        const bench::Verdict verdict = bench::verdictOf(c.rounds);
        EXPECT_DOUBLE_EQ(verdict.median->importPerFloors, c.medianRatio);
        EXPECT_DOUBLE_EQ(verdict.peakPerJsonByte, c.peak);
        EXPECT_EQ(bench::speedMet(verdict, targets), c.fast);
        EXPECT_EQ(bench::memoryMet(verdict, targets), c.small);
    }
}

TEST(BenchReportTest, ReportNamesBothTargetsAndTheirVerdicts) {
    const std::vector<bench::Round> rounds = {round(8, 2, 2, 1.0), round(5, 2, 2, 1.3),
                                              round(4, 2, 2, 1.1)};
    const std::string text = bench::reportText(rounds, bench::Targets{});
    EXPECT_NE(text.find("the run of the median ratio, 2 of 3"), std::string::npos) << text;
    EXPECT_NE(text.find("floors together, median of 3 runs: 1.250 x: met"), std::string::npos)
        << text;
    EXPECT_NE(text.find("largest of 3 runs: 1.300 x: MISSED"), std::string::npos) << text;
}

} // namespace
