#include "bench/company_records.h"
#include "bench/import_memory.h"
#include "bench/make_company.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr std::int64_t kB = 1024;

// Three answers in kilobytes, as an import that first reuses memory left free by loading would
// give them: the largest footprint is at the second answer's records, with the first answer's
// pages and the second answer in hand; the third only reaches it again.
TEST(ImportMemoryTest, TallyTakesTheFiguresAtTheLargestFootprint) {
    bench::ImportMemoryTally tally;
    // answer 8 MB; its records 3 MB; paged into 2 MB of pages
    tally.answer({0, 8000 * kB, 2000 * kB}, {1000 * kB, 11000 * kB, 500 * kB},
                 {1000 * kB, 10000 * kB, 1500 * kB});
    // the first answer gone; answer 20 MB; records 5 MB; 4 MB of pages
    tally.answer({12000 * kB, 22000 * kB, 100 * kB}, {17000 * kB, 27000 * kB, 0},
                 {17000 * kB, 26000 * kB, 1000 * kB});
    // answer 6 MB; records 1 MB; 1 MB of pages
    tally.answer({17000 * kB, 12000 * kB, 5000 * kB}, {17000 * kB, 13000 * kB, 4000 * kB},
                 {17000 * kB, 13000 * kB, 4000 * kB});
    const bench::ImportMemory memory = tally.result();
    EXPECT_EQ(memory.peakKb, 17000u);
    EXPECT_EQ(memory.pagesKb, 2000u);
    EXPECT_EQ(memory.answerKb, 20000u);
    EXPECT_EQ(memory.recordsKb, 5000u);
    EXPECT_EQ(memory.freeKb, 0u);
}

// The import measured gives the records of the proxy's import; the allocator's counts are not
// looked at, the sanitizers' allocator keeping none.
TEST(ImportMemoryTest, MeasuredImportGivesTheProxysRecords) {
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path file = folder.filePath(QStringLiteral("company.qbw")).toStdString();
    qbfc::generator::GeneratorOptions options;
    options.perKind = 12;
    ASSERT_TRUE(bench::makeCompany(options, file).has_value());
    const dt::Date from = dt::ymd(2000, 1, 1);

    const auto memory = bench::measureImportMemory(file, from);
    ASSERT_TRUE(memory.has_value()) << memory.error();
    const auto records = bench::importedRecordCount(file, from);
    ASSERT_TRUE(records.has_value()) << records.error();
    EXPECT_GT(*records, 0u);
    EXPECT_EQ(memory->records, *records);

    EXPECT_FALSE(
        bench::measureImportMemory(folder.filePath(QStringLiteral("none.qbw")).toStdString(), from)
            .has_value());
}

} // namespace
