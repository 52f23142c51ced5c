// The shared field readers: item codes, dates, order quantities, pending flag, customer, vendor.

#include "common/u_JsonUtils.h"
#include "proxy/readers/field_readers.h"
#include "proxy/readers/line_lists.h"
#include "proxy/tests/reader_fixture.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {

using namespace importertest;
using dt::ymd;
using nlohmann::json;

// Each pair is {full name, expected result}. The cases show that the result is whatever follows
// the last colon. A name without a colon comes back whole, a trailing colon gives an empty string,
// and a space after the colon is kept, so "A: B" gives " B".
TEST(ParseName, KeepsTheTextAfterTheLastColon) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"A:B:C", L"C"}, {L"C", L"C"},
        {L"A:", L""},     {L":", L""},
        {L"A::B", L"B"},  {L"A: B", L" B"},
        {L"", L""},       {L"Hardware:Fasteners:Bolt M6", L"Bolt M6"}};
    for (const auto& [fullName, expected] : cases) {
        // Streaming the input into the assertion names the failing case in the test output.
        EXPECT_EQ(parseName(fullName), expected) << fullName;
    }
}

using FieldReaders = ReaderTest;

TEST_F(FieldReaders, GetDateCutsTheFractionAndAbsentIsZero) {
    const std::pair<json, dt::Date> cases[] = {
        {0, ymd(1899, 12, 30)},       {25569, ymd(1970, 1, 1)},         {36526.75, ymd(2000, 1, 1)},
        {45000.75, ymd(2023, 3, 15)}, {"2024-02-29", ymd(2024, 2, 29)}, {nullptr, dt::Date::ZERO}};
    // The two lists are built in step, one document per case, so document i of either list carries
    // case i.
    json orders = json::array();
    json estimates = json::array();
    for (const auto& [date, expected] : cases) {
        orders.push_back({{"expectedDate", date}});
        estimates.push_back({{"txnDate", date}});
    }
    openWith({{"purchaseOrders", orders}, {"estimates", estimates}});
    std::vector<dt::Date> got;
    // A generic lambda serves both document kinds. The list check keeps it from dereferencing an
    // absent list.
    auto read = [&](QbImporter&, const auto& list, DocType) {
        for (long i = 0; list && i < list->GetCount(); ++i) {
            got.push_back(QbImporter::getExpectedDate(list->GetAt(i)));
        }
    };
    fetch<DocType::PurchaseOrder>(read, DocType::PurchaseOrder);
    fetch<DocType::Estimate>(read, DocType::Estimate);
    // Purchase orders are fetched before estimates, so the second half of got repeats the cases; i
    // % size maps each result back to its case.
    ASSERT_EQ(got.size(), 2 * std::size(cases));
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], cases[i % std::size(cases)].second) << i;
    }
    // An empty date pointer also reads as the zero date.
    EXPECT_EQ(QbImporter::getDate(IQBDateTypePtr()), dt::Date::ZERO);
}

// Day counts beyond what a date holds, the int range among them, are the invalid zero date and
// reach the server as "".
TEST_F(FieldReaders, GetDateOutsideTheDateRangeIsInvalid) {
    // These are the int limits written as doubles, so the JSON keeps them as fractional numbers
    // and intMax + 1 does not wrap.
    constexpr double intMax = 2147483647.0;
    constexpr double intMin = -2147483648.0;
    // The last and first days of 16-bit years, counted from 30 December 1899.
    constexpr double lastDay = 11274306.0;
    constexpr double firstDay = -12662225.0;
    // Each boundary day is checked with a fraction just short of the next day, which still
    // truncates into range. One whole day past either boundary already falls out of range.
    const std::pair<double, dt::Date> cases[] = {
        {lastDay, ymd(32767, 12, 31)},
        {lastDay + 0.99, ymd(32767, 12, 31)},
        {firstDay, ymd(-32768, 1, 1)},
        {firstDay - 0.99, ymd(-32768, 1, 1)},
        {lastDay + 1, dt::Date::ZERO},
        {firstDay - 1, dt::Date::ZERO},
        {intMax - oleDateEpoch, dt::Date::ZERO},
        {intMax - oleDateEpoch + 1, dt::Date::ZERO},
        {intMax, dt::Date::ZERO},
        {intMax + 1, dt::Date::ZERO},
        {intMin, dt::Date::ZERO},
        {intMin - 1, dt::Date::ZERO},
        {1e15, dt::Date::ZERO},
        {-1e15, dt::Date::ZERO},
    };
    json orders = json::array();
    for (const auto& [days, expected] : cases) {
        orders.push_back({{"expectedDate", days}});
    }
    openWith({{"purchaseOrders", orders}});
    std::vector<dt::Date> got;
    fetch<DocType::PurchaseOrder>(
        [&](QbImporter&, const IPurchaseOrderRetListPtr& list, DocType) {
            for (long i = 0; i < list->GetCount(); ++i) {
                got.push_back(QbImporter::getExpectedDate(list->GetAt(i)));
            }
        },
        DocType::PurchaseOrder);
    ASSERT_EQ(got.size(), std::size(cases));
    for (std::size_t i = 0; i < got.size(); ++i) {
        // SCOPED_TRACE tags every failure in this iteration with the day count that produced it.
        SCOPED_TRACE(cases[i].first);
        EXPECT_EQ(got[i], cases[i].second);
        // The zero date serializes to an empty JSON string.
        EXPECT_EQ(json(got[i]), "");
    }
    // Infinities, NaN and 1e300 cannot pass through the JSON company data, so dateOfOleDays is
    // called on them directly.
    EXPECT_EQ(dateOfOleDays(std::numeric_limits<double>::infinity()), dt::Date::ZERO);
    EXPECT_EQ(dateOfOleDays(-std::numeric_limits<double>::infinity()), dt::Date::ZERO);
    EXPECT_EQ(dateOfOleDays(std::numeric_limits<double>::quiet_NaN()), dt::Date::ZERO);
    EXPECT_EQ(dateOfOleDays(1e300), dt::Date::ZERO);
}

TEST_F(FieldReaders, SalesOrderWithoutShipDateExpectsTheZeroDate) {
    // The first sales order has a txnDate but no shipDate. The second has only a shipDate.
    openWith({{"salesOrders", {{{"txnDate", "2024-03-05"}}, {{"shipDate", "2024-04-01"}}}}});
    std::vector<dt::Date> got;
    fetch<DocType::SalesOrder>(
        [&](QbImporter&, const ISalesOrderRetListPtr& list, DocType) {
            for (long i = 0; i < list->GetCount(); ++i) {
                got.push_back(QbImporter::getExpectedDate(list->GetAt(i)));
            }
        },
        DocType::SalesOrder);
    // A sales order's expected date comes from shipDate alone; a txnDate does not stand in for a
    // missing shipDate.
    EXPECT_EQ(got, (std::vector<dt::Date>{dt::Date::ZERO, ymd(2024, 4, 1)}));
}

// {received or invoiced, ordered}: the ordered quantity is kept whenever Quantity is present.
TEST_F(FieldReaders, BackOrderQuantities) {
    // Each line sets quantity, receivedQuantity or invoiced in a different combination. A missing
    // field reads as 0, and a received quantity larger than the ordered one (7 against 3) is
    // returned unchanged.
    openWith(
        {{"purchaseOrders",
          {{{"lines",
             {{{"item", "Nut"}, {"quantity", 10}, {"receivedQuantity", 4}},
              {{"item", "Nut"}, {"quantity", 10}},
              {{"item", "Nut"}, {"receivedQuantity", 4}},
              {{"item", "Nut"}, {"quantity", 3}, {"receivedQuantity", 7}}}}}}},
         {"salesOrders",
          {{{"lines",
             {{{"item", "Nut"}, {"quantity", 5}, {"invoiced", 5}},
              {{"item", "Nut"}, {"quantity", 5}},
              {{"item", "Nut"}, {"invoiced", 5}}}}}}},
         {"estimates", {{{"lines", {{{"item", "Nut"}, {"quantity", 3}}, {{"item", "Nut"}}}}}}}});
    std::vector<std::pair<double, double>> got;
    // Only the first document of each list is read, because each kind holds a single document
    // here.
    auto read = [&](QbImporter&, const auto& list, DocType kind) {
        const auto document = list->GetAt(0);
        auto collect = [&](const auto& lines) {
            for (long i = 0; i < lines->GetCount(); ++i) {
                got.push_back(QbImporter::getBackOrderQty(QbImporter::getItem(lines, i)));
            }
        };
        // The requires expressions choose the line list getter by document type at compile time. A
        // branch compiles only for the type that has that getter, and estimates fall through to
        // the last branch.
        if constexpr (requires { document->GetORPurchaseOrderLineRetList(); }) {
            collect(document->GetORPurchaseOrderLineRetList());
        } else if constexpr (requires { document->GetORSalesOrderLineRetList(); }) {
            collect(document->GetORSalesOrderLineRetList());
        } else {
            collect(document->GetOREstimateLineRetList());
        }
        (void)kind;
    };
    fetch<DocType::PurchaseOrder>(read, DocType::PurchaseOrder);
    fetch<DocType::SalesOrder>(read, DocType::SalesOrder);
    fetch<DocType::Estimate>(read, DocType::Estimate);
    // The rows follow the fetch order (purchase orders, then sales orders, then estimates) and,
    // within each kind, the line order of the company data.
    const std::vector<std::pair<double, double>> expected = {
        {4, 10}, {0, 10}, {0, 0}, {7, 3}, // purchase orders
        {5, 5},  {0, 5},  {0, 0},         // sales orders
        {0, 3},  {0, 0}};                 // estimates
    EXPECT_EQ(got, expected);
}

TEST_F(FieldReaders, PendingFlagCustomerAndVendor) {
    // The first invoice has neither isPending nor customer. The second vendor entry is an empty
    // object, so it has no vendor at all.
    openWith({{"invoices",
               {{{"refNumber", "1"}},
                {{"isPending", false}, {"customer", "Acme"}},
                {{"isPending", true}, {"customer", "Acme:Store 12"}}}},
              {"purchaseOrders", {{{"vendor", "Supplies:East"}}, json::object()}}});
    std::vector<std::tuple<bool, bool, std::wstring>> invoices;
    fetch<DocType::Invoice>(
        [&](QbImporter&, const IInvoiceRetListPtr& list, DocType) {
            for (long i = 0; i < list->GetCount(); ++i) {
                const IInvoiceRetPtr invoice = list->GetAt(i);
                const bool absent = QbImporter::isPendingNull(invoice);
                // isPending is only called when the flag is present, thanks to the short circuit
                // on absent. A missing customer reads as an empty string.
                invoices.emplace_back(absent, !absent && QbImporter::isPending(invoice),
                                      QbImporter::getCustomer(invoice));
            }
        },
        DocType::Invoice);
    EXPECT_EQ(invoices,
              (std::vector<std::tuple<bool, bool, std::wstring>>{
                  {true, false, L""}, {false, false, L"Acme"}, {false, true, L"Acme:Store 12"}}));
    std::vector<std::wstring> vendors;
    fetch<DocType::PurchaseOrder>(
        [&](QbImporter&, const IPurchaseOrderRetListPtr& list, DocType) {
            for (long i = 0; i < list->GetCount(); ++i) {
                vendors.push_back(QbImporter::getVendor(list->GetAt(i)));
            }
        },
        DocType::PurchaseOrder);
    // A purchase order without a vendor gives an empty vendor name.
    EXPECT_EQ(vendors, (std::vector<std::wstring>{L"Supplies:East", L""}));
}

} // namespace
