// Transaction history: one Transaction per item line of the eight sales and purchase kinds.

#include "platform/qbfc/faults.h"
#include "platform/qbfc/simulation.h"
#include "proxy/tests/reader_fixture.h"
#include "proxy/tests/reader_json.h"

#include <stdexcept>

namespace {

using namespace importertest;
using nlohmann::json;

// A sales document (invoice, sales receipt, credit memo) with every field.
const json salesDocument = {
    {"txnDate", "2024-03-05"},
    {"refNumber", "S-1"},
    {"currency", "Euro"},
    {"exchangeRate", "1.25"},
    {"isPending", true},
    {"customer", "Acme:Store 12"},
    {"billAddress",
     {{"addr1", "Acme"},
      {"addr2", "Store 12"},
      {"addr3", "Harbor Road 1"},
      {"addr4", "Bay"},
      {"addr5", "NL"}}},
    {"lines",
     {{{"item", "Hardware:Fasteners:Bolt M6"},
       {"quantity", 2},
       {"amount", "10.50"},
       {"site", "Main"},
       {"location", "Main:Bin A"}},
      {{"group", "Kit"},
       {"quantity", 1},
       {"lines", {{{"item", "Nut"}, {"quantity", -1}}, {{"item", "Washer"}, {"amount", 3}}}}},
      {{"quantity", 5}}}}};

// A purchase document (bill, item receipt, credit card credit or charge, check).
const json purchaseDocument = {{"txnDate", "2024-03-05"},
                               {"refNumber", "P-1"},
                               {"currency", "Euro"},
                               {"lines",
                                {{{"item", "Hardware:Fasteners:Bolt M6"},
                                  {"quantity", 2},
                                  {"amount", "10.50"},
                                  {"site", "Main"},
                                  {"location", "Main:Bin A"}}}},
                               {"expenseLines", {{{"account", "Rent"}, {"amount", 100}}}}};

// Builds the three records expected from salesDocument. The item line gives the first record, and
// the group "Kit" gives one record for each of its two inner lines. The third line has a quantity
// but no item, so it gives none. Item and customer keep only the last segment of their full names:
// "Hardware:Fasteners:Bolt M6" becomes "Bolt M6" and "Acme:Store 12" becomes "Store 12". Texts
// become numbers: "1.25" becomes 1.25 and "10.50" becomes 10.5.
json salesRecords(const char* type) {
    const json first = {{"documentType", type},
                        {"documentDate", "2024-03-05"},
                        {"currency", "Euro"},
                        {"orderNumber", "S-1"},
                        {"itemCode", "Bolt M6"},
                        {"customer", "Store 12"},
                        {"siteRef", "Main"},
                        {"siteLocationRef", "Main:Bin A"},
                        {"onHandChange", 2.0},
                        {"exchangeRate", 1.25},
                        {"amount", 10.5},
                        {"isPending", true},
                        {"address1", "Acme"},
                        {"address2", "Store 12"},
                        {"address3", "Harbor Road 1"},
                        {"address4", "Bay"},
                        {"address5", "NL"}};
    // Lines inside the group carry no site or location of their own, and they take none from the
    // line before. The header fields (date, currency, customer, address) still repeat on every
    // record.
    const json grouped = {{"siteRef", ""}, {"siteLocationRef", ""}};
    // Each inner line takes a missing quantity or amount as 0.0. Nut has no amount, so it gets 0.0
    // and keeps its -1 quantity. Washer has no quantity, so its onHandChange is 0.0 and its amount
    // is 3.
    return {first,
            patched(patched(first, grouped),
                    {{"itemCode", "Nut"}, {"onHandChange", -1.0}, {"amount", 0.0}}),
            patched(patched(first, grouped),
                    {{"itemCode", "Washer"}, {"onHandChange", 0.0}, {"amount", 3.0}})};
}

// A purchase document gives one record, from its single item line; the expense line for "Rent"
// adds nothing. It has no exchange rate, pending flag, customer or address, so those read as 1.0,
// false and empty texts.
json purchaseRecords(const char* type) {
    return {{{"documentType", type},
             {"documentDate", "2024-03-05"},
             {"currency", "Euro"},
             {"orderNumber", "P-1"},
             {"itemCode", "Bolt M6"},
             {"customer", ""},
             {"siteRef", "Main"},
             {"siteLocationRef", "Main:Bin A"},
             {"onHandChange", 2.0},
             {"exchangeRate", 1.0},
             {"amount", 10.5},
             {"isPending", false},
             {"address1", ""},
             {"address2", ""},
             {"address3", ""},
             {"address4", ""},
             {"address5", ""}}};
}

// member names the list that openWith fills with the single document. name becomes the suffix of
// the test's name, so it must be unique and usable as an identifier.
struct HistoryCase {
    const char* name;
    DocType kind;
    const char* member;
    json document;
    json records;
};

class TransactionHistory : public ReaderTest, public testing::WithParamInterface<HistoryCase> {
protected:
    // Instantiates the reader with the return-list type that DocQueryTraits gives for K. K is also
    // passed at run time, which is where each record's documentType comes from.
    template <DocType K>
    void read() {
        fetch<K>(&QbImporter::createHistoryByLocations<typename DocQueryTraits<K>::RetList>, K);
    }

    // Turns the case's run-time kind into the matching template instantiation. A kind outside the
    // eight fails the test; since FAIL returns from this void function, nothing is read.
    void read(DocType kind) {
        switch (kind) {
        case DocType::Invoice:
            return read<DocType::Invoice>();
        case DocType::SalesReceipt:
            return read<DocType::SalesReceipt>();
        case DocType::Bill:
            return read<DocType::Bill>();
        case DocType::ItemReceipt:
            return read<DocType::ItemReceipt>();
        case DocType::CreditCardCredit:
            return read<DocType::CreditCardCredit>();
        case DocType::CreditCardCharge:
            return read<DocType::CreditCardCharge>();
        case DocType::Check:
            return read<DocType::Check>();
        case DocType::CreditMemo:
            return read<DocType::CreditMemo>();
        default:
            FAIL() << "not a history kind";
        }
    }
};

// The whole transactions list must equal the expected records in order, so an extra or missing
// record fails the case too.
TEST_P(TransactionHistory, GivesOneRecordPerItemLine) {
    openWith({{GetParam().member, {GetParam().document}}});
    read(GetParam().kind);
    EXPECT_EQ(asJson(importer->transactions), GetParam().records);
}

// The eight kinds each read a full document. The last four cases cover absent elements. A numeric
// txnDate of 45000.75 reads as a day count with its fraction dropped, giving "2023-03-15". A
// document without a date or without lines gives no record at all, and neither does a bill whose
// only lines are expense lines.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TransactionHistory,
    testing::Values(
        HistoryCase{"Invoice", DocType::Invoice, "invoices", salesDocument,
                    salesRecords("Invoice")},
        HistoryCase{"SalesReceipt", DocType::SalesReceipt, "salesReceipts", salesDocument,
                    salesRecords("SalesReceipt")},
        HistoryCase{"CreditMemo", DocType::CreditMemo, "creditMemos", salesDocument,
                    salesRecords("CreditMemo")},
        HistoryCase{"Bill", DocType::Bill, "bills", purchaseDocument, purchaseRecords("Bill")},
        HistoryCase{"ItemReceipt", DocType::ItemReceipt, "itemReceipts", purchaseDocument,
                    purchaseRecords("ItemReceipt")},
        HistoryCase{"CreditCardCredit", DocType::CreditCardCredit, "creditCardCredits",
                    purchaseDocument, purchaseRecords("CreditCardCredit")},
        HistoryCase{"CreditCardCharge", DocType::CreditCardCharge, "creditCardCharges",
                    purchaseDocument, purchaseRecords("CreditCardCharge")},
        HistoryCase{"Check", DocType::Check, "checks", purchaseDocument, purchaseRecords("Check")},
        // Absent elements: not pending, no customer or address, rate 1, empty texts.
        HistoryCase{"BareInvoice",
                    DocType::Invoice,
                    "invoices",
                    {{"txnDate", 45000.75}, {"lines", {{{"item", "Nut"}}}}},
                    {{{"documentType", "Invoice"},
                      {"documentDate", "2023-03-15"},
                      {"currency", ""},
                      {"orderNumber", ""},
                      {"itemCode", "Nut"},
                      {"customer", ""},
                      {"siteRef", ""},
                      {"siteLocationRef", ""},
                      {"onHandChange", 0.0},
                      {"exchangeRate", 1.0},
                      {"amount", 0.0},
                      {"isPending", false},
                      {"address1", ""},
                      {"address2", ""},
                      {"address3", ""},
                      {"address4", ""},
                      {"address5", ""}}}},
        HistoryCase{"InvoiceWithoutDate", DocType::Invoice, "invoices",
                    patched(salesDocument, {{"txnDate", nullptr}}), json::array()},
        HistoryCase{"InvoiceWithoutLines", DocType::Invoice, "invoices",
                    patched(salesDocument, {{"lines", nullptr}}), json::array()},
        HistoryCase{"BillWithExpenseLinesOnly", DocType::Bill, "bills",
                    patched(purchaseDocument, {{"lines", json::array()}}), json::array()}),
    [](const testing::TestParamInfo<HistoryCase>& info) { return std::string(info.param.name); });

using HistoryReader = ReaderTest;

// A null list pointer must be accepted and leave the transactions empty rather than throw.
TEST_F(HistoryReader, NullListGivesNothing) {
    openWith(json::object());
    importer->createHistoryByLocations(IInvoiceRetListPtr(), DocType::Invoice);
    EXPECT_TRUE(importer->transactions.empty());
}

// A null text in a field that nothing requires reads as empty and the reading goes on.
TEST_F(HistoryReader, NullTextsOfOptionalFieldsReadAsEmpty) {
    // The second invoice, S-2, is the control: the faults below match only the document whose
    // reference is S-1. Its records must come out unchanged apart from the order number, which
    // shows that the reading goes on after the faulted document.
    openWith({{"invoices", {salesDocument, patched(salesDocument, {{"refNumber", "S-2"}})}}});
    for (const char* element : {"CurrencyRef.FullName", "CustomerRef.FullName", "Addr1", "Addr2",
                                "Addr3", "Addr4", "Addr5"}) {
        // One fault per optional element. Each applies only to the invoice query's response for
        // S-1.
        qbfc::faultPlan().add(qbfc::ElementFault(qbfc::ElementFault::Effect::NullText, element,
                                                 "InvoiceQueryRq", L"S-1"));
    }
    fetch<DocType::Invoice>(&QbImporter::createHistoryByLocations<IInvoiceRetList>,
                            DocType::Invoice);
    json expected = json::array();
    // The S-1 records come first, with every faulted field read as an empty text.
    for (json record : salesRecords("Invoice")) {
        expected.push_back(patched(record, {{"currency", ""},
                                            {"customer", ""},
                                            {"address1", ""},
                                            {"address2", ""},
                                            {"address3", ""},
                                            {"address4", ""},
                                            {"address5", ""}}));
    }
    for (json record : salesRecords("Invoice")) {
        expected.push_back(patched(record, {{"orderNumber", "S-2"}}));
    }
    EXPECT_EQ(asJson(importer->transactions), expected);
}

// For these elements a null text is not absorbed. Building a std::string from it throws, and the
// exception escapes fetch.
TEST_F(HistoryReader, NullTextsRaiseTheLogicError) {
    for (const char* element : {"RefNumber", "FullName", "ItemRef.FullName"}) {
        SCOPED_TRACE(element);
        // A fresh simulation and importer for each element, so faults and records from the earlier
        // rounds do not build up.
        qbfc::resetSimulation();
        importer = std::make_unique<QbImporter>();
        // S-0 has all of the faulted elements and gives one record before S-1 is reached.
        openWith(
            {{"invoices",
              {{{"txnDate", "2024-03-05"}, {"refNumber", "S-0"}, {"lines", {{{"item", "Nut"}}}}},
               patched(salesDocument, {{"currency", nullptr}})}}});
        qbfc::faultPlan().add(qbfc::ElementFault(qbfc::ElementFault::Effect::NullText, element,
                                                 "InvoiceQueryRq", L"S-1"));
        try {
            fetch<DocType::Invoice>(&QbImporter::createHistoryByLocations<IInvoiceRetList>,
                                    DocType::Invoice);
            ADD_FAILURE() << "no error";
        } catch (const std::logic_error& error) {
            // The expected text is the standard library's own message for constructing a string
            // from a null pointer.
            EXPECT_STREQ(error.what(), "basic_string: construction from null is not valid");
        }
        // Only S-0's single record survives, so each fault stops S-1 before any of its records is
        // kept.
        EXPECT_EQ(importer->transactions.size(), 1U);
    }
}

} // namespace
