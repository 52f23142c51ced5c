// Assembly builds: the build's record, then one per component line.

#include "platform/qbfc/faults.h"
#include "proxy/tests/reader_fixture.h"
#include "proxy/tests/reader_json.h"

#include <stdexcept>

namespace {

using namespace importertest;
using nlohmann::json;

// The record expected for the default build. itemCode keeps only the text after the assembly's
// last colon, so "Kits:Deluxe" gives "Deluxe". qty is a double, and the build itself is not a
// component.
const json buildRecord = {{"documentDate", "2024-03-05"},
                          {"orderNumber", "B-1"},
                          {"itemCode", "Deluxe"},
                          {"siteRef", "Main"},
                          {"siteLocationRef", "Main:Bin A"},
                          {"qty", 4.0},
                          {"isPending", true},
                          {"isComponent", false}};

// The default build, with the fields given in patch set by patched. The cases use nullptr in patch
// to stand for a field the build lacks.
json build(const json& patch) {
    return patched({{"txnDate", "2024-03-05"},
                    {"refNumber", "B-1"},
                    {"assembly", "Kits:Deluxe"},
                    {"site", "Main"},
                    {"location", "Main:Bin A"},
                    {"quantityToBuild", 4},
                    {"isPending", true}},
                   patch);
}

// The name becomes the test's suffix through the lambda at the end of the instantiation. builds is
// the list the reader is opened with, and records is the JSON expected for manufactureOrders, in
// order.
struct BuildCase {
    const char* name;
    json builds;
    json records;
};

class AssemblyBuilds : public ReaderTest, public testing::WithParamInterface<BuildCase> {};

// Each case reads its builds through readAssemblyBuilds and compares the whole manufactureOrders
// list, so an extra or missing record fails the test.
TEST_P(AssemblyBuilds, GiveTheBuildThenItsComponents) {
    openWith({{"assemblyBuilds", GetParam().builds}});
    fetch<DocType::AssemblyBuild>(&QbImporter::readAssemblyBuilds, DocType::AssemblyBuild);
    EXPECT_EQ(asJson(importer->manufactureOrders), GetParam().records);
}

// In WithComponents a line without site or location gets "" for both, and a quantity of "abc"
// gives a null qty but keeps the line. In IncompleteBuildsGiveNothing only the fifth build
// survives, and the first build's line goes with it because its build is dropped. The numeric
// txnDate 45000.75 is expected to read as "2023-03-15".
INSTANTIATE_TEST_SUITE_P(
    Cases, AssemblyBuilds,
    testing::Values(
        BuildCase{"WithComponents",
                  {build({{"lines",
                           {{{"item", "Hardware:Fasteners:Bolt M6"},
                             {"site", "Annex"},
                             {"location", "Annex:Shelf 1"},
                             {"quantity", 8}},
                            {{"item", "Nut"}, {"quantity", "abc"}}}}})},
                  {buildRecord,
                   patched(buildRecord, {{"itemCode", "Bolt M6"},
                                         {"siteRef", "Annex"},
                                         {"siteLocationRef", "Annex:Shelf 1"},
                                         {"qty", 8.0},
                                         {"isComponent", true}}),
                   withNull(patched(buildRecord, {{"itemCode", "Nut"},
                                                  {"siteRef", ""},
                                                  {"siteLocationRef", ""},
                                                  {"isComponent", true}}),
                            "qty")}},
        BuildCase{"WithoutComponentsNotPendingNoRefNumber",
                  {build({{"isPending", false},
                          {"refNumber", nullptr},
                          {"site", nullptr},
                          {"location", nullptr},
                          {"txnDate", 45000.75}})},
                  {patched(buildRecord, {{"isPending", false},
                                         {"orderNumber", ""},
                                         {"siteRef", ""},
                                         {"siteLocationRef", ""},
                                         {"documentDate", "2023-03-15"}})}},
        // Lines without item or quantity are passed over; the build's other lines still count.
        BuildCase{
            "IncompleteComponentLines",
            {build(
                {{"lines",
                  {{{"quantity", 1}}, {{"item", "Nut"}}, {{"item", "Washer"}, {"quantity", 2}}}}})},
            {buildRecord, patched(buildRecord, {{"itemCode", "Washer"},
                                                {"siteRef", ""},
                                                {"siteLocationRef", ""},
                                                {"qty", 2.0},
                                                {"isComponent", true}})}},
        // Without IsPending, TxnDate, assembly or quantity to build there is no build.
        BuildCase{"IncompleteBuildsGiveNothing",
                  {build({{"isPending", nullptr}, {"lines", {{{"item", "Nut"}, {"quantity", 1}}}}}),
                   build({{"txnDate", nullptr}}), build({{"assembly", nullptr}}),
                   build({{"quantityToBuild", nullptr}}), build({{"refNumber", "B-2"}})},
                  {patched(buildRecord, {{"orderNumber", "B-2"}})}},
        BuildCase{"NoBuilds", json::array(), json::array()}),
    [](const testing::TestParamInfo<BuildCase>& info) { return std::string(info.param.name); });

using AssemblyBuildReader = ReaderTest;

// A null list pointer adds nothing and does not throw.
TEST_F(AssemblyBuildReader, NullListGivesNothing) {
    openWith(json::object());
    importer->readAssemblyBuilds(IBuildAssemblyRetListPtr(), DocType::AssemblyBuild);
    EXPECT_TRUE(importer->manufactureOrders.empty());
}

// Two builds are read, and the fault makes only the second one's RefNumber come back as a null
// text.
TEST_F(AssemblyBuildReader, NullRefNumberEndsTheImportKeepingEarlierRecords) {
    openWith({{"assemblyBuilds", {build(json::object()), build({{"refNumber", "B-2"}})}}});
    qbfc::faultPlan().add(qbfc::ElementFault(qbfc::ElementFault::Effect::NullText, "RefNumber",
                                             "BuildAssemblyQueryRq", L"B-2"));
    // The read is expected to throw std::logic_error. If it returns normally, ADD_FAILURE records
    // that the error never came.
    try {
        fetch<DocType::AssemblyBuild>(&QbImporter::readAssemblyBuilds, DocType::AssemblyBuild);
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& error) {
        // The message is the one the standard library gives when a std::string is built from a
        // null pointer.
        EXPECT_STREQ(error.what(), "basic_string: construction from null is not valid");
    }
    // The first build's record stays in the list: what was read before the throw is not rolled
    // back.
    EXPECT_EQ(asJson(importer->manufactureOrders), json::array({buildRecord}));
}

} // namespace
