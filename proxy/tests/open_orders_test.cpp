// Open-order readers: purchase orders, sales orders and estimates, one record per item line.

#include "platform/qbfc/faults.h"
#include "platform/qbfc/simulation.h"
#include "proxy/tests/reader_fixture.h"
#include "proxy/tests/reader_json.h"

#include <stdexcept>

namespace {

using namespace importertest;
using nlohmann::json;

// A purchase-order record with every field; patch changes some.
json purchaseRecord(const json& patch) {
    // The defaults are what the reader gives for poBolt inside onePurchaseOrder({}): the vendor
    // becomes sourceFrom, refNumber becomes orderNumber, txnDate becomes createDate, and the
    // order's site becomes siteRef. Only the last colon-separated segment of the item's full name
    // is kept as itemCode, so "Hardware:Fasteners:Bolt M6" expects "Bolt M6".
    json record = {{"sourceFrom", "Supplies:East"},
                   {"orderNumber", "PO-1"},
                   {"qty", 10.0},
                   {"receivedQty", 4.0},
                   {"itemCode", "Bolt M6"},
                   {"siteRef", "Main"},
                   {"siteLocationRef", "Main:Bin A"},
                   {"createDate", "2024-03-05"},
                   {"expectedDate", "2024-04-01"},
                   {"isManuallyClosed", false},
                   {"toShipEntityListId", ""},
                   {"toShipEntityFullName", ""},
                   {"other1", ""},
                   {"other2", ""},
                   {"rate", 0.0},
                   {"className", ""}};
    // Each case states only the fields it changes, so a new record field needs a default here and
    // nowhere else.
    return patched(record, patch);
}

// Estimates land in importer->salesOrders too, so this record shape serves as the expectation for
// both sales orders and estimates.
json salesRecord(const json& patch) {
    // expectedDate and the customer, address and class fields default to empty because a sales
    // order without those elements reads as empty strings.
    json record = {{"orderNumber", "SO-1"},
                   {"qty", 5.0},
                   {"invoicedQty", 2.0},
                   {"itemCode", "Nut"},
                   {"siteRef", ""},
                   {"siteLocationRef", ""},
                   {"createDate", "2024-03-05"},
                   {"expectedDate", ""},
                   {"isManuallyClosed", false},
                   {"other", ""},
                   {"customer", ""},
                   {"address1", ""},
                   {"address2", ""},
                   {"address3", ""},
                   {"address4", ""},
                   {"address5", ""},
                   {"className", ""}};
    return patched(record, patch);
}

// One parameter row: name becomes the test-name suffix through the lambda at the end of
// INSTANTIATE_TEST_SUITE_P, and purchaseOrders and salesOrders are the exact arrays the two
// importer lists must equal, in reading order.
struct OrderCase {
    const char* name;
    json documents; // members of the company file
    json purchaseOrders;
    json salesOrders;
};

// Runs every OrderCase through the same read-and-compare test.
class OpenOrders : public ReaderTest, public testing::WithParamInterface<OrderCase> {
protected:
    // Reads all three open-order kinds. Each call passes the readOrders instantiation for its list
    // type together with the matching transaction and document type, so a mismatched pair would
    // read the wrong query's answer. There is no estimate list to check, because estimate records
    // are appended to salesOrders.
    void readAll() {
        fetch<DocType::PurchaseOrder>(&QbImporter::readOrders<IPurchaseOrderRetList>,
                                      QbImporter::TxnsType::PurchaseOrder, DocType::PurchaseOrder);
        fetch<DocType::SalesOrder>(&QbImporter::readOrders<ISalesOrderRetList>,
                                   QbImporter::TxnsType::SalesOrder, DocType::SalesOrder);
        fetch<DocType::Estimate>(&QbImporter::readOrders<IEstimateRetList>,
                                 QbImporter::TxnsType::Estimate, DocType::Estimate);
    }
};

// Both lists are compared in full, so a record that lands in the wrong list, or an extra record,
// fails the case even when the other list is right.
TEST_P(OpenOrders, GiveOneRecordPerItemLine) {
    openWith(GetParam().documents);
    readAll();
    EXPECT_EQ(asJson(importer->purchaseOrders), GetParam().purchaseOrders);
    EXPECT_EQ(asJson(importer->salesOrders), GetParam().salesOrders);
}

// The line and the purchase order that purchaseRecord({}) is read from.
const json poBolt = {{"item", "Hardware:Fasteners:Bolt M6"},
                     {"quantity", 10},
                     {"receivedQuantity", 4},
                     {"location", "Main:Bin A"}};

// A company with one purchase order: poBolt's, with patch merged over it.
json onePurchaseOrder(const json& patch) {
    // Site is an order-level element for purchase orders, so every line record of this order gets
    // siteRef "Main". A line's own location is what gives siteLocationRef.
    const json order = {{"txnDate", "2024-03-05"},      {"refNumber", "PO-1"},
                        {"vendor", "Supplies:East"},    {"site", "Main"},
                        {"expectedDate", "2024-04-01"}, {"lines", json::array({poBolt})}};
    // The patch is merged over the order, so a "lines" member in it replaces the whole line array
    // instead of adding to it.
    return {{"purchaseOrders", json::array({patched(order, patch)})}};
}

// A company with one purchase order whose one line is poBolt without the member.
json poBoltWithout(const char* member) {
    // A null member in the patch removes that member from the copy of poBolt, so the line is read
    // as if the element were never sent.
    return onePurchaseOrder({{"lines", json::array({patched(poBolt, {{member, nullptr}})})}});
}

// PurchaseOrderEveryField: class and ship-to are order-level, so both line records carry them, and
// the ship-to gives a ListID as well as a full name. The text rate "2.50" reads as 2.5. The second
// line has no location, so its siteLocationRef is "" while siteRef stays "Main". In the bare case,
// the top-level line without an item is dropped, the group line's own quantity passes nothing to
// its sublines (qty 0), a rate "abc" reads as null, and PO-2, which has no lines, gives no record.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenOrders,
    testing::Values(
        OrderCase{
            "PurchaseOrderEveryField",
            onePurchaseOrder(
                {{"class", "Retail:North"},
                 {"shipTo", "Acme:Store 12"},
                 {"lines",
                  json::array({patched(poBolt, {{"rate", "2.50"},
                                                {"isManuallyClosed", true},
                                                {"other1", "first"},
                                                {"other2", "second"}}),
                               {{"item", "Nut"}, {"quantity", 3}, {"receivedQuantity", 0}}})}}),
            {purchaseRecord({{"rate", 2.5},
                             {"isManuallyClosed", true},
                             {"other1", "first"},
                             {"other2", "second"},
                             {"toShipEntityListId", "C-12"},
                             {"toShipEntityFullName", "Acme:Store 12"},
                             {"className", "Retail:North"}}),
             purchaseRecord({{"itemCode", "Nut"},
                             {"qty", 3.0},
                             {"receivedQty", 0.0},
                             {"siteLocationRef", ""},
                             {"toShipEntityListId", "C-12"},
                             {"toShipEntityFullName", "Acme:Store 12"},
                             {"className", "Retail:North"}})},
            json::array()},
        // The ordered quantity is kept when nothing has been received yet.
        OrderCase{"PurchaseLineWithoutReceivedQuantity",
                  poBoltWithout("receivedQuantity"),
                  {purchaseRecord({{"receivedQty", 0.0}})},
                  json::array()},
        OrderCase{"PurchaseLineWithoutQuantity",
                  poBoltWithout("quantity"),
                  {purchaseRecord({{"qty", 0.0}, {"receivedQty", 0.0}})},
                  json::array()},
        // Absent elements give defaults; a line without item gives nothing; groups expand.
        OrderCase{"PurchaseOrderBareWithGroup",
                  {{"purchaseOrders",
                    {{{"lines",
                       {{{"quantity", 1}},
                        {{"group", "Kit"},
                         {"quantity", 1},
                         {"lines", {{{"item", "Nut"}, {"rate", "abc"}}, {{"item", "Washer"}}}}}}}},
                     {{"refNumber", "PO-2"}}}}},
                  {withNull(purchaseRecord({{"sourceFrom", ""},
                                            {"orderNumber", ""},
                                            {"qty", 0.0},
                                            {"receivedQty", 0.0},
                                            {"itemCode", "Nut"},
                                            {"siteRef", ""},
                                            {"siteLocationRef", ""},
                                            {"createDate", ""},
                                            {"expectedDate", ""}}),
                            "rate"),
                   purchaseRecord({{"sourceFrom", ""},
                                   {"orderNumber", ""},
                                   {"qty", 0.0},
                                   {"receivedQty", 0.0},
                                   {"itemCode", "Washer"},
                                   {"siteRef", ""},
                                   {"siteLocationRef", ""},
                                   {"createDate", ""},
                                   {"expectedDate", ""}})},
                  json::array()},
        OrderCase{"SalesOrderEveryField",
                  {{"salesOrders",
                    {{{"txnDate", "2024-03-05"},
                      {"refNumber", "SO-1"},
                      {"customer", "Acme:Store 12"},
                      {"class", "Retail:North"},
                      {"billAddress", {{"addr1", "Acme"}, {"addr3", "Harbor Road 1"}}},
                      {"shipDate", 45000.75},
                      {"lines",
                       {{{"item", "Nut"},
                         {"quantity", 5},
                         {"invoiced", 2},
                         {"isManuallyClosed", true},
                         {"site", "Annex"},
                         {"location", "Annex:Shelf 1"},
                         {"other1", "note"}},
                        {{"group", "Kit"},
                         {"lines",
                          {{{"item", "Hardware:Fasteners:Bolt M6"},
                            {"quantity", 1},
                            {"site", "Main"}}}}}}}}}}},
                  json::array(),
                  {salesRecord({{"siteRef", "Annex"},
                                {"siteLocationRef", "Annex:Shelf 1"},
                                {"expectedDate", "2023-03-15"},
                                {"isManuallyClosed", true},
                                {"other", "note"},
                                {"customer", "Acme:Store 12"},
                                {"address1", "Acme"},
                                {"address3", "Harbor Road 1"},
                                {"className", "Retail:North"}}),
                   // Quantity without Invoiced: ordered 1, invoiced 0.
                   salesRecord({{"itemCode", "Bolt M6"},
                                {"qty", 1.0},
                                {"invoicedQty", 0.0},
                                {"siteRef", "Main"},
                                {"expectedDate", "2023-03-15"},
                                {"customer", "Acme:Store 12"},
                                {"address1", "Acme"},
                                {"address3", "Harbor Road 1"},
                                {"className", "Retail:North"}})}},
        // Estimates: no customer, address, class or closed flag; expected is the txn date.
        OrderCase{"EstimateEveryField",
                  {{"estimates",
                    {{{"txnDate", "2024-03-05"},
                      {"refNumber", "E-1"},
                      {"customer", "Acme"},
                      {"lines",
                       {{{"item", "Washer"},
                         {"quantity", 3},
                         {"site", "Main"},
                         {"location", "Main:Bin B"},
                         {"other1", "quote"}},
                        {{"item", "Nut"}}}}}}}},
                  json::array(),
                  {salesRecord({{"orderNumber", "E-1"},
                                {"qty", 3.0},
                                {"invoicedQty", 0.0},
                                {"itemCode", "Washer"},
                                {"siteRef", "Main"},
                                {"siteLocationRef", "Main:Bin B"},
                                {"expectedDate", "2024-03-05"},
                                {"other", "quote"}}),
                   salesRecord({{"orderNumber", "E-1"},
                                {"qty", 0.0},
                                {"invoicedQty", 0.0},
                                {"expectedDate", "2024-03-05"}})}},
        OrderCase{"DocumentsWithoutLines",
                  {{"purchaseOrders", {{{"refNumber", "PO-1"}, {"lines", nullptr}}}},
                   {"salesOrders", {{{"refNumber", "SO-1"}}}},
                   {"estimates", json::array()}},
                  json::array(),
                  json::array()}),
    [](const testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

using OpenOrderReaders = ReaderTest;

// readOrders is called directly with default-constructed (null) list pointers instead of through
// fetch. It must return without throwing and add nothing to either list.
TEST_F(OpenOrderReaders, NullListGivesNothing) {
    openWith(json::object());
    importer->readOrders(IPurchaseOrderRetListPtr(), QbImporter::TxnsType::PurchaseOrder,
                         DocType::PurchaseOrder);
    importer->readOrders(ISalesOrderRetListPtr(), QbImporter::TxnsType::SalesOrder,
                         DocType::SalesOrder);
    EXPECT_TRUE(importer->purchaseOrders.empty());
    EXPECT_TRUE(importer->salesOrders.empty());
}

// A null text in a field that nothing requires reads as empty and the reading goes on.
TEST_F(OpenOrderReaders, NullTextsOfOptionalFieldsReadAsEmpty) {
    // The class and ship-to are present on the purchase order, so a record that still came back
    // empty for them could only be caused by the faults.
    json company = onePurchaseOrder({{"class", "Retail:North"}, {"shipTo", "Acme:Store 12"}});
    // SO-1 carries every element that is about to be nulled. SO-2 carries none of them, which
    // checks that the faults do not disturb a document lacking those elements.
    company["salesOrders"] = {{{"txnDate", "2024-03-05"},
                               {"refNumber", "SO-1"},
                               {"customer", "Acme:Store 12"},
                               {"class", "Retail:North"},
                               {"billAddress", {{"addr1", "Acme"}, {"addr3", "Harbor Road 1"}}},
                               {"lines", {{{"item", "Nut"}, {"quantity", 5}, {"invoiced", 2}}}}},
                              {{"txnDate", "2024-03-05"},
                               {"refNumber", "SO-2"},
                               {"lines", {{{"item", "Nut"}, {"quantity", 1}}}}}};
    openWith(company);
    // These faults are added without a request or document filter, so they hit every document in
    // the file that has the element. Because each of these fields is optional, the reader maps a
    // null text to "" and keeps going.
    for (const char* element : {"ShipToEntityRef.ListID", "ShipToEntityRef.FullName",
                                "ClassRef.FullName", "CustomerRef.FullName", "Addr1", "Addr3"}) {
        qbfc::faultPlan().add(qbfc::ElementFault(qbfc::ElementFault::Effect::NullText, element));
    }
    fetch<DocType::PurchaseOrder>(&QbImporter::readOrders<IPurchaseOrderRetList>,
                                  QbImporter::TxnsType::PurchaseOrder, DocType::PurchaseOrder);
    fetch<DocType::SalesOrder>(&QbImporter::readOrders<ISalesOrderRetList>,
                               QbImporter::TxnsType::SalesOrder, DocType::SalesOrder);
    // purchaseRecord of an empty object has toShipEntity and className empty, even though the
    // company sets both.
    EXPECT_EQ(asJson(importer->purchaseOrders), json::array({purchaseRecord(json::object())}));
    // SO-1 expects the default salesRecord: its customer, address1, address3 and class were all
    // nulled. SO-2 shows a quantity without Invoiced giving invoicedQty 0.
    EXPECT_EQ(
        asJson(importer->salesOrders),
        json::array({salesRecord(json::object()),
                     salesRecord({{"orderNumber", "SO-2"}, {"qty", 1.0}, {"invoicedQty", 0.0}})}));
}

// A present text whose value comes back null ends the import; earlier records stay. These are
// the fields that the records require.
TEST_F(OpenOrderReaders, NullTextsRaiseTheLogicError) {
    // Every element in this list is required by the record. A null text for any of them has to
    // reach the std::string construction and throw, and the throw aborts the read.
    for (const char* element :
         {"RefNumber", "FullName", "VendorRef.FullName", "ItemRef.FullName", "Other1", "Other2"}) {
        SCOPED_TRACE(element);
        // The simulation and the importer are rebuilt on each pass, so the fault plan and the
        // records left by the previous element do not carry over.
        qbfc::resetSimulation();
        importer = std::make_unique<QbImporter>();
        // PO-1 comes before PO-2 and is never hit by the fault, so its record is the one that must
        // survive the throw. PO-2 holds the vendor, other1 and other2 elements, so each listed
        // element is present on the document the fault targets.
        openWith({{"purchaseOrders",
                   {{{"refNumber", "PO-1"}, {"lines", {{{"item", "Nut"}}}}},
                    {{"refNumber", "PO-2"},
                     {"vendor", "Supplies:East"},
                     {"lines", {{{"item", "Nut"}, {"other1", "a"}, {"other2", "b"}}}}}}}});
        // The fault is limited to the purchase-order query and to the document numbered PO-2,
        // which leaves PO-1 readable.
        qbfc::faultPlan().add(qbfc::ElementFault(qbfc::ElementFault::Effect::NullText, element,
                                                 "PurchaseOrderQueryRq", L"PO-2"));
        try {
            fetch<DocType::PurchaseOrder>(&QbImporter::readOrders<IPurchaseOrderRetList>,
                                          QbImporter::TxnsType::PurchaseOrder,
                                          DocType::PurchaseOrder);
            // Reaching this line means fetch returned normally, which this test counts as a
            // failure.
            ADD_FAILURE() << "no error";
        } catch (const std::logic_error& error) {
            // This is the std::logic_error text raised when a std::string is built from a null
            // character pointer, which shows the null reached that constructor instead of being
            // mapped to "".
            EXPECT_STREQ(error.what(), "basic_string: construction from null is not valid");
        }
        // Records appended before the throw stay in the list, so PO-1 is the only one.
        EXPECT_EQ(importer->purchaseOrders.size(), 1U);
    }
}

} // namespace
