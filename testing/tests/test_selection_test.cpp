/*
 * Checks filterSelects against a table of filters and names. It then runs this very executable
 * again under chosen GTEST_FILTER and shard settings, checking that main fails and names the
 * filter when nothing would run anywhere. It also checks that main passes when a good filter
 * leaves only some shards empty. The disabled tests at the end exist only as targets for those
 * filters.
 */
#include "testing/test_selection.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(TestFilter, SelectsAsTheFrameworkDoes) {
    struct Row {
        const char* filter;
        const char* name;
        bool selected;
    };
    // The rows cover an empty positive list, '?' needing exactly one character, alternatives
    // joined by ':', a bare negative list, and backtracking across several stars.
    const Row rows[] = {
        {"*", "Suite.Test", true},
        {"", "Suite.Test", true},
        {"Suite.Test", "Suite.Test", true},
        {"Suite.Tes", "Suite.Test", false},
        {"Suite.*", "Suite.Test", true},
        {"Suite*", "SuiteTwo.Test", true},
        {"Suite.T?st", "Suite.Test", true},
        {"Suite.T?st", "Suite.Tst", false},
        {"Other.*:Suite.*", "Suite.Test", true},
        {"Other.*:Another.*", "Suite.Test", false},
        {"-Suite.*", "Suite.Test", false},
        {"-Suite.*", "Other.Test", true},
        {"*-Suite.Test", "Suite.Test", false},
        {"*-Suite.Test:Other.*", "Other.Test", false},
        {"Suite.*-*Slow*", "Suite.TestSlow", false},
        {"Suite.*-*Slow*", "Suite.TestFast", true},
        {"*a*b*c", "xaxxbxxc", true},
        {"*a*b*c", "xaxxbxxcx", false},
        // The selection the README once gave with two letters mistyped.
        {"ProxyLiveneses.*:WebSocketClent*", "ProxyLiveness.PingsAreAnswered", false},
        {"ProxyLiveneses.*:WebSocketClent*", "WebSocketClient.Connects", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(testing_support::filterSelects(row.filter, row.name), row.selected)
            << "filter \"" << row.filter << "\", test " << row.name;
    }
}

struct ProgramRun {
    int exitCode = -1;
    std::string errors;
};

// Runs this very program with the filter, as one shard of four when shard is set.
ProgramRun runThisProgram(const QString& filter, int shard = -1) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("GTEST_FILTER", filter);
    // Sharding variables inherited from the outer run are removed, so an unsharded child runs
    // every selected test.
    environment.remove("GTEST_TOTAL_SHARDS");
    environment.remove("GTEST_SHARD_INDEX");
    if (shard >= 0) {
        environment.insert("GTEST_TOTAL_SHARDS", "4");
        environment.insert("GTEST_SHARD_INDEX", QString::number(shard));
    }
    process.setProcessEnvironment(environment);
    // /proc/self/exe names the running executable on Linux, so the child holds the same tests.
    process.start("/proc/self/exe", {"--gtest_brief=1"});
    ProgramRun run;
    // On a hang or crash the failure is added here and the returned exitCode stays -1.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "the test program did not end by itself with filter "
                      << filter.toStdString();
        process.kill();
        process.waitForFinished(-1);
        return run;
    }
    run.exitCode = process.exitCode();
    run.errors = process.readAllStandardError().toStdString();
    return run;
}

TEST(TestSelection, AFilterThatSelectsNoTestFailsTheProgramAndNamesIt) {
    const QString mistyped = "ProxyLiveneses.*:WebSocketClent*";
    // -1 runs unsharded; 0 and 3 are the first and last of four shards. Each must still see the
    // whole program's empty selection and fail.
    for (int shard : {-1, 0, 3}) {
        const ProgramRun run = runThisProgram(mistyped, shard);
        EXPECT_NE(run.exitCode, 0) << "shard " << shard;
        EXPECT_NE(run.errors.find("The test filter \"ProxyLiveneses.*:WebSocketClent*\""
                                  " (GTEST_FILTER or --gtest_filter) selects no test of "),
                  std::string::npos)
            << "shard " << shard << ": " << run.errors;
    }
}

TEST(TestSelection, AShardLeftWithoutTestsOfAGoodFilterPasses) {
    // One test selected: it falls to the first shard, the others run nothing and pass.
    for (int shard : {-1, 0, 1, 2, 3}) {
        // The selected test starts no child of its own, so the run does not recurse.
        const ProgramRun run = runThisProgram("TestFilter.SelectsAsTheFrameworkDoes", shard);
        EXPECT_EQ(run.exitCode, 0) << "shard " << shard << ": " << run.errors;
        EXPECT_EQ(run.errors.find("selects no test"), std::string::npos) << run.errors;
    }
}

// A disabled test, a disabled suite, and a disabled suite of parameters as the framework names
// its instances ("Instance/DISABLED_Suite"), each selected alone, is no selection.
TEST(TestSelection, OnlyDisabledTestsAreNoSelection) {
    // The third pattern names the instantiated suite, which isDisabled catches through its
    // "/DISABLED_" check.
    for (const char* filter : {"TestSelection.DISABLED_*", "DISABLED_SelectedAlone.*",
                               "Instance/DISABLED_ParametersSelectedAlone.*"}) {
        const ProgramRun run = runThisProgram(filter);
        EXPECT_NE(run.exitCode, 0) << filter;
        EXPECT_NE(run.errors.find("selects no test"), std::string::npos) << filter << run.errors;
    }
}

// Only there to be selected by the filter above; never run unless disabled tests are asked for.
TEST(TestSelection, DISABLED_IsOnlyRunWhenAskedFor) {
    SUCCEED();
}

TEST(DISABLED_SelectedAlone, IsOnlyRunWhenAskedFor) {
    SUCCEED();
}

// The suite name starts with DISABLED_, so each instance is skipped unless disabled tests are
// asked for.
class DISABLED_ParametersSelectedAlone : public testing::TestWithParam<int> {};

TEST_P(DISABLED_ParametersSelectedAlone, IsOnlyRunWhenAskedFor) {
    SUCCEED();
}

// The prefix "Instance" yields "Instance/DISABLED_ParametersSelectedAlone", the suite name the
// third filter above selects.
INSTANTIATE_TEST_SUITE_P(Instance, DISABLED_ParametersSelectedAlone, testing::Values(1));

} // namespace
