#include "bench/core_plan.h"
#include "bench/floors_alongside.h"
#include "bench/make_company.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

using std::chrono::milliseconds;

const dt::Date floorsFrom = dt::ymd(2000, 1, 1);
const bench::Clock::time_point origin{};

// A timing of floor from `from` ms to `to` ms, of `processor` seconds.
bench::FloorSample timing(bench::Floor floor, int from, int to, double processor) {
    bench::FloorSample sample;
    sample.floor = floor;
    sample.start = origin + milliseconds{from};
    sample.end = origin + milliseconds{to};
    sample.processor = std::chrono::duration<double>(processor);
    return sample;
}

constexpr auto sdk = bench::Floor::sdk;
constexpr auto pages = bench::Floor::serialisation;

// Timings alternate as the thread makes them: SDK 0-100 ms, pages 100-150, SDK 150-250, pages
// 250-300, SDK 300-400, pages 400-450.
const std::vector<bench::FloorSample> timings = {
    timing(sdk, 0, 100, 1.0),     timing(pages, 100, 150, 0.4), timing(sdk, 150, 250, 2.0),
    timing(pages, 250, 300, 0.6), timing(sdk, 300, 400, 3.0),   timing(pages, 400, 450, 0.8),
};

// Each floor is the mean of its timings weighted by the share of each inside the window; a floor
// with none inside takes its nearest timing at a weight of 0.
TEST(FloorsAlongsideTest, WindowWeighsEachTimingByItsShareInside) {
    struct Case {
        const char* name;
        int from;
        int to;
        double sdk;
        double pages;
        double sdkTimings;
        double pagesTimings;
    };
    const Case cases[] = {
        {"everything", 0, 450, 2.0, 0.6, 3, 3},
        {"wider than every timing", -1000, 5000, 2.0, 0.6, 3, 3},
        {"the middle pair exactly", 150, 300, 2.0, 0.6, 1, 1},
        // Half of the first SDK timing, all of the second; half of the first pages timing.
        {"halves at either end", 50, 275, (0.5 * 1.0 + 2.0) / 1.5, (0.4 + 0.5 * 0.6) / 1.5, 1.5,
         1.5},
        // Inside the second SDK timing only: pages take the nearest, the one ending at 150.
        {"inside one SDK timing", 160, 200, 2.0, 0.4, 0.4, 0},
        // Inside the last pages timing only: the SDK floor takes the one ending at 400.
        {"inside one pages timing", 410, 440, 3.0, 0.8, 0, 0.6},
        // After every timing: the last of each.
        {"after them all", 500, 600, 3.0, 0.8, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto floors = bench::floorsWithin(timings, origin + milliseconds{c.from},
                                                origin + milliseconds{c.to});
        ASSERT_TRUE(floors.has_value()) << floors.error();
        EXPECT_NEAR(floors->sdkProcessor.count(), c.sdk, 1e-9);
        EXPECT_NEAR(floors->serialisationProcessor.count(), c.pages, 1e-9);
        EXPECT_NEAR(floors->sdkTimings, c.sdkTimings, 1e-9);
        EXPECT_NEAR(floors->serialisationTimings, c.pagesTimings, 1e-9);
    }
}

TEST(FloorsAlongsideTest, AFloorNeverTimedIsAnError) {
    const std::vector<bench::FloorSample> onlySdk = {timing(sdk, 0, 100, 1.0)};
    const auto floors = bench::floorsWithin(onlySdk, origin, origin + milliseconds{100});
    ASSERT_FALSE(floors.has_value());
    EXPECT_NE(floors.error().find("serialisation floor was never timed"), std::string::npos)
        << floors.error();
    EXPECT_FALSE(bench::floorsWithin({}, origin, origin + milliseconds{100}).has_value());
}

// On a small company: finished as soon as it is started, the thread has still timed each floor
// once, on the core it was given, the SDK floor first; the two alternate.
TEST(FloorsAlongsideTest, TimesBothFloorsInTurnOnTheCoreGiven) {
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path file = folder.filePath(QStringLiteral("company.qbw")).toStdString();
    qbfc::generator::GeneratorOptions options;
    options.perKind = 8;
    ASSERT_TRUE(bench::makeCompany(options, file).has_value());
    const std::vector<int> allowed = bench::allowedCores();
    ASSERT_FALSE(allowed.empty());
    for (const bool waitForMore : {false, true}) {
        SCOPED_TRACE(waitForMore);
        bench::FloorsAlongside floors(file, floorsFrom, allowed.back());
        const auto started = floors.started();
        ASSERT_TRUE(started.has_value()) << started.error();
        if (waitForMore) {
            std::this_thread::sleep_for(milliseconds{300});
        }
        const auto samples = floors.finish();
        ASSERT_TRUE(samples.has_value()) << samples.error();
        ASSERT_GE(samples->size(), 2u);
        const auto again = floors.finish();
        ASSERT_TRUE(again.has_value()) << again.error();
        EXPECT_EQ(again->size(), samples->size());
        EXPECT_EQ(samples->size() % 2, 0u);
        for (std::size_t i = 0; i < samples->size(); ++i) {
            const bench::FloorSample& sample = (*samples)[i];
            EXPECT_EQ(sample.floor, i % 2 == 0 ? sdk : pages) << i;
            EXPECT_LE(sample.start, sample.end) << i;
            EXPECT_GT(sample.processor.count(), 0.0) << i;
            EXPECT_EQ(sample.core, allowed.back()) << i;
            if (i > 0) {
                EXPECT_LE((*samples)[i - 1].end, sample.start) << i;
            }
        }
    }
}

TEST(FloorsAlongsideTest, MissingCompanyOrCoreIsAnError) {
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path missing = folder.filePath(QStringLiteral("none.qbw")).toStdString();
    bench::FloorsAlongside noCompany(missing, floorsFrom, bench::allowedCores().back());
    EXPECT_FALSE(noCompany.started().has_value());
    EXPECT_FALSE(noCompany.finish().has_value());

    const std::filesystem::path file = folder.filePath(QStringLiteral("company.qbw")).toStdString();
    qbfc::generator::GeneratorOptions options;
    options.perKind = 2;
    ASSERT_TRUE(bench::makeCompany(options, file).has_value());
    bench::FloorsAlongside noCore(file, floorsFrom, CPU_SETSIZE - 1);
    const auto started = noCore.started();
    ASSERT_FALSE(started.has_value());
    EXPECT_FALSE(started.error().empty());
}

} // namespace
