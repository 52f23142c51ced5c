#include "bench/alongside_run.h"
#include "bench/bench_report.h"
#include "bench/company_records.h"
#include "bench/import_run.h"
#include "bench/make_company.h"

#include <QTemporaryDir>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sched.h>
#include <set>
#include <sys/stat.h>

namespace {

// Gives this thread back the cores it may use when it goes.
class KeptCores {
public:
    KeptCores() { sched_getaffinity(0, sizeof(cores_), &cores_); }
    ~KeptCores() { sched_setaffinity(0, sizeof(cores_), &cores_); }
    KeptCores(const KeptCores&) = delete;
    KeptCores& operator=(const KeptCores&) = delete;

private:
    cpu_set_t cores_{};
};

// A small company imported through the real proxy, once started directly on the cores the bench
// chooses and once through a shell script that starts it as a child of its own: the bench
// reports the first, with the proxy and the server each on its own core, and refuses the second,
// whose measured process is the shell.
class ImportRunTest : public testing::Test {
protected:
    // A generated company of perKind documents of each kind in the test's folder, and the
    // records importing it gives.
    void makeSmallCompany(int perKind) {
        ASSERT_TRUE(folder.isValid());
        qbfc::generator::GeneratorOptions options;
        options.perKind = perKind;
        ASSERT_TRUE(bench::makeCompany(options, company).has_value());
        const auto counted = bench::importedRecordCount(company, from);
        ASSERT_TRUE(counted.has_value()) << counted.error();
        memory.records = *counted;
    }

    const KeptCores keptCores;
    const QTemporaryDir folder;
    const std::filesystem::path work = folder.path().toStdString();
    const std::filesystem::path company = work / "company.qbw";
    const dt::Date from = dt::ymd(bench::importFromYear, 1, 1);
    bench::CompanyMemory memory;
    const std::uint64_t& records = memory.records;
};

TEST_F(ImportRunTest, MeasuresTheProxyItselfAndRefusesAProgramThatStartedIt) {
    ASSERT_NO_FATAL_FAILURE(makeSmallCompany(4));

    const std::filesystem::path proxy = QBD_REMOTE_PROXY_EXECUTABLE;
    const bench::CorePlan cores = bench::chooseCores(bench::allowedCores(), bench::siblingsOf);
    const auto direct = bench::runImport({company, proxy, work, std::chrono::seconds{60}, cores});
    ASSERT_TRUE(direct.has_value()) << direct.error();
    const auto figures = bench::figuresOf(*direct, memory, proxy);
    ASSERT_TRUE(figures.has_value()) << figures.error();
    EXPECT_EQ(figures->records, records);
    EXPECT_TRUE(figures->peakFromStartImport);
    EXPECT_GT(figures->proxyStartKb, 0u);
    EXPECT_EQ(direct->proxyCores, std::set{cores.proxy});
    EXPECT_EQ(direct->serverCores, std::set{cores.server});
    // The import's pages are new memory, and the proxy waits for the server's requests.
    EXPECT_GT(direct->proxyImportCounters->minorFaults, 0u);
    EXPECT_GT(direct->proxyImportCounters->voluntarySwitches, 0u);

    // The bench kills the shell; the proxy it started is ended here, by the id it wrote.
    const std::filesystem::path wrapper = work / "wrapper.sh";
    const std::filesystem::path childId = work / "proxy.pid";
    std::ofstream(wrapper) << "#!/bin/sh\n\"" << proxy.string() << "\" &\necho $! > \""
                           << childId.string() << "\"\nwait $!\n";
    ASSERT_EQ(chmod(wrapper.c_str(), 0755), 0);
    const auto wrapped =
        bench::runImport({company, wrapper, work, std::chrono::seconds{60}, std::nullopt});
    pid_t child = 0;
    std::ifstream(childId) >> child;
    ASSERT_GT(child, 0);
    kill(child, SIGKILL);
    ASSERT_TRUE(wrapped.has_value()) << wrapped.error();
    EXPECT_EQ(wrapped->stats.totalRecords(), records);
    const auto refused = bench::figuresOf(*wrapped, memory, wrapper);
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("not the proxy"), std::string::npos) << refused.error();
}

// The import with the floors alongside: the proxy on its core as alone, the floors timed on the
// same core meanwhile, the figures checked as for an import alone. Without cores there is no
// core to share, which is an error rather than floors measured anywhere.
TEST_F(ImportRunTest, ImportsWithTheFloorsAlongsideOnTheProxysCore) {
    ASSERT_NO_FATAL_FAILURE(makeSmallCompany(6));

    const std::filesystem::path proxy = QBD_REMOTE_PROXY_EXECUTABLE;
    const bench::CorePlan cores = bench::chooseCores(bench::allowedCores(), bench::siblingsOf);
    const auto alongside = bench::importAlongside(
        {company, proxy, work, std::chrono::seconds{60}, cores}, memory, from);
    ASSERT_TRUE(alongside.has_value()) << alongside.error();
    EXPECT_EQ(alongside->figures.records, records);
    EXPECT_EQ(alongside->outcome.proxyCores, std::set{cores.proxy});
    ASSERT_TRUE(alongside->outcome.importStarted && alongside->outcome.endMarkerReached);
    EXPECT_LE(*alongside->outcome.importStarted, *alongside->outcome.endMarkerReached);
    EXPECT_GT(alongside->floors.sdkProcessor.count(), 0.0);
    EXPECT_GT(alongside->floors.serialisationProcessor.count(), 0.0);

    const auto noCores = bench::importAlongside(
        {company, proxy, work, std::chrono::seconds{60}, std::nullopt}, memory, from);
    ASSERT_FALSE(noCores.has_value());
    EXPECT_NE(noCores.error().find("proxy's core"), std::string::npos) << noCores.error();
}

} // namespace
