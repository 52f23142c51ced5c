#include "bench/company_records.h"
#include "bench/import_floors.h"
#include "bench/make_company.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const dt::Date importFrom = dt::ymd(2000, 1, 1);

// The floors of a small company with sites and every document kind: the serialisation floor
// writes exactly the records the import delivers, and the SDK floor reads the answers of every
// request, more elements than there are records.
TEST(ImportFloorsTest, FloorsCoverTheImportsRecordsAndAnswers) {
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path file = folder.filePath(QStringLiteral("company.qbw")).toStdString();
    qbfc::generator::GeneratorOptions options;
    options.perKind = 12;
    ASSERT_TRUE(bench::makeCompany(options, file).has_value());

    const auto records = bench::importedRecordCount(file, importFrom);
    ASSERT_TRUE(records.has_value()) << records.error();
    const auto floors = bench::measureFloors(file, importFrom);
    ASSERT_TRUE(floors.has_value()) << floors.error();

    EXPECT_GT(*records, options.perKind * 10);
    EXPECT_EQ(floors->records, *records);
    // Pages of at most 200 records, then the end marker.
    EXPECT_GE(floors->pages, *records / 200 + 2);
    EXPECT_GT(floors->elements, 5 * *records);
    EXPECT_GT(floors->sdk.count(), 0.0);
    EXPECT_GT(floors->serialisation.count(), 0.0);
}

TEST(ImportFloorsTest, MissingCompanyIsAnError) {
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto floors =
        bench::measureFloors(folder.filePath(QStringLiteral("none.qbw")).toStdString(), importFrom);
    EXPECT_FALSE(floors.has_value());
}

} // namespace
