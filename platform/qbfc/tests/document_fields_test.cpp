// The documents of every kind as the readers read them: their fields, references, line lists
// and item groups (testdata/with_sites.qbw).

#include "platform/qbfc/simulation.h"
#include "platform/qbfc/tests/qbfc_fixture.h"

namespace {

using namespace qbfctest;

// Works for any value wrapper that has GetAsString, and compares the text the file held: "10.00"
// keeps its zeros, and "25" gets none added.
template <class ValuePtr>
std::wstring asText(const ValuePtr& value) {
    return text(value->GetAsString());
}

class QbfcDocumentFields : public QbfcTest {
protected:
    // Every test here reads the same with_sites.qbw company, opened after the base fixture's own
    // setup.
    void SetUp() override {
        QbfcTest::SetUp();
        open(testdata("with_sites.qbw"));
    }

    // Sends one query, set up by configure with its lines asked for, and returns the Detail.
    template <class Query, class Configure>
    IQBBasePtr fetch(_com_ptr_t<Query> (IMsgSetRequest::*append)(), Configure configure) {
        // Calls the append member through a pointer, so one helper serves every query type;
        // configure then sets options on the new query before the set is sent.
        IMsgSetRequestPtr set = newSet();
        _com_ptr_t<Query> query = (set.GetInterfacePtr()->*append)();
        configure(query);
        IResponsePtr response = send(set);
        // EXPECT rather than ASSERT lets a bad status be recorded while still returning the
        // Detail; callers convert it to their list type and check it before use.
        EXPECT_EQ(response->GetStatusCode(), 0);
        return response->GetDetail();
    }

    template <class Query>
    IQBBasePtr fetchWithLines(_com_ptr_t<Query> (IMsgSetRequest::*append)()) {
        // Line lists are only returned when IncludeLineItems is set, as
        // LineListsComeOnlyWhenAskedFor shows.
        return fetch(append, [](auto& query) { query->GetIncludeLineItems()->SetValue(true); });
    }
};

TEST_F(QbfcDocumentFields, InvoiceFieldsAndLinesAsTheHistoryReaderReadsThem) {
    IInvoiceRetListPtr invoices = fetchWithLines(&IMsgSetRequest::AppendInvoiceQueryRq);
    ASSERT_TRUE(invoices);
    ASSERT_EQ(invoices->GetCount(), 2);
    IInvoiceRetPtr invoice = invoices->GetAt(0);
    EXPECT_EQ(text(invoice->GetTxnID()->GetValue()), L"1-1700000000");
    EXPECT_EQ(invoice->GetTxnDate()->GetValue(), day("2024-03-01"));
    EXPECT_EQ(text(invoice->GetRefNumber()->GetValue()), L"INV-1001");
    EXPECT_EQ(fullName(invoice->GetCurrencyRef()), L"US Dollar");
    // The reference carries a ListID besides the full name the test compares.
    EXPECT_FALSE(text(invoice->GetCurrencyRef()->GetListID()->GetValue()).empty());
    EXPECT_EQ(asText(invoice->GetExchangeRate()), L"1.25");
    EXPECT_FALSE(invoice->GetIsPending()->GetValue());
    EXPECT_EQ(fullName(invoice->GetCustomerRef()), L"Acme:Store 12");
    IAddressBlockPtr address = invoice->GetBillAddressBlock();
    ASSERT_TRUE(address);
    EXPECT_EQ(text(address->GetAddr1()->GetValue()), L"Acme Store 12");
    // Address lines the file does not give come back as null pointers, not as empty text.
    EXPECT_FALSE(address->GetAddr2());
    EXPECT_EQ(text(address->GetAddr3()->GetValue()), L"12 Harbor Road");
    EXPECT_FALSE(address->GetAddr4());
    EXPECT_FALSE(address->GetAddr5());

    IORInvoiceLineRetListPtr lines = invoice->GetORInvoiceLineRetList();
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->GetCount(), 3);
    IInvoiceLineRetPtr first = lines->GetAt(0)->GetInvoiceLineRet();
    ASSERT_TRUE(first);
    EXPECT_FALSE(lines->GetAt(0)->GetInvoiceLineGroupRet());
    EXPECT_EQ(fullName(first->GetItemRef()), L"Widget");
    EXPECT_EQ(asText(first->GetQuantity()), L"2");
    EXPECT_EQ(asText(first->GetAmount()), L"25");
    EXPECT_EQ(fullName(first->GetInventorySiteRef()), L"Main");
    EXPECT_EQ(fullName(first->GetInventorySiteLocationRef()), L"Main:Bin A");

    IInvoiceLineGroupRetPtr group = lines->GetAt(1)->GetInvoiceLineGroupRet();
    ASSERT_TRUE(group);
    EXPECT_FALSE(lines->GetAt(1)->GetInvoiceLineRet());
    EXPECT_EQ(fullName(group->GetItemGroupRef()), L"Starter Bundle");
    IInvoiceLineRetListPtr grouped = group->GetInvoiceLineRetList();
    ASSERT_TRUE(grouped);
    ASSERT_EQ(grouped->GetCount(), 2);
    EXPECT_EQ(fullName(grouped->GetAt(0)->GetItemRef()), L"Tools:Hand:Hammer");
    // Inside the group the first line has no location, while the second line gives one at another
    // site.
    EXPECT_FALSE(grouped->GetAt(0)->GetInventorySiteLocationRef());
    EXPECT_EQ(asText(grouped->GetAt(1)->GetAmount()), L"10.00"); // kept as the file gives it
    EXPECT_EQ(fullName(grouped->GetAt(1)->GetInventorySiteLocationRef()), L"Main Annex:Shelf 1");

    IInvoiceLineRetPtr last = lines->GetAt(2)->GetInvoiceLineRet();
    EXPECT_EQ(fullName(last->GetItemRef()), L"Kits:Deluxe");
    // A line may carry no site at all.
    EXPECT_FALSE(last->GetInventorySiteRef());

    IInvoiceRetPtr second = invoices->GetAt(1);
    EXPECT_TRUE(second->GetIsPending()->GetValue());
    // Optional header elements missing from the second invoice give null pointers for currency,
    // rate and address.
    EXPECT_FALSE(second->GetCurrencyRef());
    EXPECT_FALSE(second->GetExchangeRate());
    EXPECT_FALSE(second->GetBillAddressBlock());
}

TEST_F(QbfcDocumentFields, SalesReceiptAndCreditMemoLines) {
    ISalesReceiptRetListPtr receipts = fetchWithLines(&IMsgSetRequest::AppendSalesReceiptQueryRq);
    ASSERT_TRUE(receipts);
    ISalesReceiptRetPtr receipt = receipts->GetAt(0);
    EXPECT_EQ(fullName(receipt->GetCustomerRef()), L"Acme");
    EXPECT_FALSE(receipt->GetIsPending()); // absent: not pending
    EXPECT_EQ(text(receipt->GetBillAddressBlock()->GetAddr5()->GetValue()), L"USA");
    IORSalesReceiptLineRetListPtr lines = receipt->GetORSalesReceiptLineRetList();
    ASSERT_EQ(lines->GetCount(), 2);
    EXPECT_EQ(fullName(lines->GetAt(0)->GetSalesReceiptLineRet()->GetInventorySiteLocationRef()),
              L"Main:Bin B");
    ISalesReceiptLineRetListPtr grouped =
        lines->GetAt(1)->GetSalesReceiptLineGroupRet()->GetSalesReceiptLineRetList();
    // The group on the receipt's second line has one line of its own.
    ASSERT_EQ(grouped->GetCount(), 1);
    EXPECT_EQ(asText(grouped->GetAt(0)->GetQuantity()), L"2");

    ICreditMemoRetListPtr memos = fetchWithLines(&IMsgSetRequest::AppendCreditMemoQueryRq);
    ASSERT_TRUE(memos);
    ICreditMemoRetPtr memo = memos->GetAt(0);
    EXPECT_EQ(text(memo->GetRefNumber()->GetValue()), L"CM-3");
    EXPECT_FALSE(memo->GetIsPending()->GetValue());
    ICreditMemoLineRetPtr line =
        memo->GetORCreditMemoLineRetList()->GetAt(0)->GetCreditMemoLineRet();
    EXPECT_EQ(fullName(line->GetItemRef()), L"Widget");
    EXPECT_EQ(asText(line->GetQuantity()), L"2");
}

TEST_F(QbfcDocumentFields, BillsHaveExpenseLinesBesideTheirItemLines) {
    IBillRetListPtr bills = fetchWithLines(&IMsgSetRequest::AppendBillQueryRq);
    ASSERT_TRUE(bills);
    ASSERT_EQ(bills->GetCount(), 2);
    IBillRetPtr bill = bills->GetAt(0);
    EXPECT_EQ(fullName(bill->GetCurrencyRef()), L"US Dollar");
    IExpenseLineRetListPtr expenses = bill->GetExpenseLineRetList();
    ASSERT_TRUE(expenses);
    EXPECT_EQ(fullName(expenses->GetAt(0)->GetAccountRef()), L"Freight");
    EXPECT_FALSE(expenses->GetAt(0)->GetAccountRef()->GetListID()); // no chart of accounts
    EXPECT_EQ(asText(expenses->GetAt(0)->GetAmount()), L"35");
    EXPECT_EQ(text(expenses->GetAt(0)->GetMemo()->GetValue()), L"Truck");

    IORItemLineRetListPtr items = bill->GetORItemLineRetList();
    ASSERT_EQ(items->GetCount(), 2);
    IItemLineRetPtr line = items->GetAt(0)->GetItemLineRet();
    EXPECT_EQ(fullName(line->GetItemRef()), L"Hardware:Screws:M4");
    EXPECT_EQ(fullName(line->GetInventorySiteRef()), L"Annex Cage");
    IItemGroupLineRetPtr group = items->GetAt(1)->GetItemGroupLineRet();
    ASSERT_TRUE(group);
    EXPECT_EQ(fullName(group->GetItemLineRetList()->GetAt(0)->GetInventorySiteLocationRef()),
              L"Main:Bin A");

    IBillRetPtr expensesOnly = bills->GetAt(1);
    // A bill with only expense lines gives a null item line list, not an empty one.
    EXPECT_TRUE(expensesOnly->GetExpenseLineRetList());
    EXPECT_FALSE(expensesOnly->GetORItemLineRetList());
}

// Item receipts, credit card credits and charges and checks share the bills' item lines.
TEST_F(QbfcDocumentFields, EveryPurchaseKindGivesItsItemLines) {
    // Each case is fetched while the array is built, one request per kind, in the order listed.
    struct Case {
        IQBBasePtr detail;
        const wchar_t* refNumber;
        const wchar_t* item;
    };
    const Case cases[] = {
        {fetchWithLines(&IMsgSetRequest::AppendItemReceiptQueryRq), L"IR-9", L"Widget"},
        {fetchWithLines(&IMsgSetRequest::AppendCreditCardCreditQueryRq), L"CC-CR-1",
         L"Tools:Hand:Hammer"},
        {fetchWithLines(&IMsgSetRequest::AppendCreditCardChargeQueryRq), L"CC-CH-1",
         L"Hardware:Screws:M4"},
        {fetchWithLines(&IMsgSetRequest::AppendCheckQueryRq), L"1042", L"Widget"},
    };
    // The generic lambda lets one body check four unrelated Ret types; ASSERT_TRUE only returns
    // from the lambda, so the later checks still run.
    const auto check = [](auto document, const Case& expected) {
        ASSERT_TRUE(document);
        EXPECT_EQ(text(document->GetRefNumber()->GetValue()), expected.refNumber);
        IORItemLineRetListPtr lines = document->GetORItemLineRetList();
        ASSERT_TRUE(lines);
        EXPECT_EQ(fullName(lines->GetAt(0)->GetItemLineRet()->GetItemRef()), expected.item);
    };
    check(IItemReceiptRetListPtr(cases[0].detail)->GetAt(0), cases[0]);
    check(ICreditCardCreditRetListPtr(cases[1].detail)->GetAt(0), cases[1]);
    ICreditCardChargeRetPtr charge = ICreditCardChargeRetListPtr(cases[2].detail)->GetAt(0);
    check(charge, cases[2]);
    // Charges carry expense lines beside their item lines.
    EXPECT_TRUE(charge->GetExpenseLineRetList());
    check(ICheckRetListPtr(cases[3].detail)->GetAt(0), cases[3]);
}

TEST_F(QbfcDocumentFields, PurchaseOrderTakesItsSiteFromTheOrderAndLocationsFromItsLines) {
    IPurchaseOrderRetListPtr orders = fetchWithLines(&IMsgSetRequest::AppendPurchaseOrderQueryRq);
    ASSERT_TRUE(orders);
    ASSERT_EQ(orders->GetCount(), 2);
    IPurchaseOrderRetPtr order = orders->GetAt(0);
    EXPECT_EQ(fullName(order->GetVendorRef()), L"Bolt Supply");
    EXPECT_EQ(fullName(order->GetClassRef()), L"Wholesale:East");
    EXPECT_EQ(fullName(order->GetInventorySiteRef()), L"Main");
    EXPECT_FALSE(order->GetShipToEntityRef());
    EXPECT_EQ(order->GetExpectedDate()->GetValue(), day("2024-03-20"));
    IORPurchaseOrderLineRetListPtr lines = order->GetORPurchaseOrderLineRetList();
    ASSERT_EQ(lines->GetCount(), 2);
    IPurchaseOrderLineRetPtr line = lines->GetAt(0)->GetPurchaseOrderLineRet();
    EXPECT_EQ(fullName(line->GetItemRef()), L"Widget");
    EXPECT_EQ(asText(line->GetQuantity()), L"50");
    // "50" ordered with "20" received; the rate "8" keeps the file's plain form.
    EXPECT_EQ(asText(line->GetReceivedQuantity()), L"20");
    EXPECT_EQ(asText(line->GetRate()), L"8");
    EXPECT_FALSE(line->GetIsManuallyClosed()->GetValue());
    EXPECT_EQ(fullName(line->GetInventorySiteLocationRef()), L"Main:Bin B");
    EXPECT_EQ(text(line->GetOther1()->GetValue()), L"rush");
    EXPECT_EQ(text(line->GetOther2()->GetValue()), L"dock 2");
    IPurchaseOrderLineRetListPtr grouped =
        lines->GetAt(1)->GetPurchaseOrderLineGroupRet()->GetPurchaseOrderLineRetList();
    EXPECT_EQ(fullName(grouped->GetAt(0)->GetItemRef()), L"Tools:Hand:Hammer");

    IPurchaseOrderRetPtr shipped = orders->GetAt(1);
    EXPECT_FALSE(shipped->GetInventorySiteRef());
    EXPECT_FALSE(shipped->GetClassRef());
    IQBBaseRefPtr shipTo = shipped->GetShipToEntityRef();
    EXPECT_EQ(fullName(shipTo), L"Acme:Store 12");
    EXPECT_FALSE(text(shipTo->GetListID()->GetValue()).empty());
    IPurchaseOrderLineRetPtr closed =
        shipped->GetORPurchaseOrderLineRetList()->GetAt(0)->GetPurchaseOrderLineRet();
    EXPECT_TRUE(closed->GetIsManuallyClosed()->GetValue());
    // The manually closed line has no received quantity, and its rate keeps "0.04" as written.
    EXPECT_FALSE(closed->GetReceivedQuantity());
    EXPECT_EQ(asText(closed->GetRate()), L"0.04");
}

TEST_F(QbfcDocumentFields, SalesOrderAndEstimate) {
    ISalesOrderRetListPtr orders = fetchWithLines(&IMsgSetRequest::AppendSalesOrderQueryRq);
    ASSERT_TRUE(orders);
    ISalesOrderRetPtr order = orders->GetAt(0);
    EXPECT_EQ(fullName(order->GetCustomerRef()), L"Acme:Store 12");
    EXPECT_EQ(fullName(order->GetClassRef()), L"Retail");
    EXPECT_EQ(text(order->GetBillAddressBlock()->GetAddr2()->GetValue()), L"12 Harbor Road");
    EXPECT_EQ(order->GetShipDate()->GetValue(), day("2024-03-18"));
    IORSalesOrderLineRetListPtr lines = order->GetORSalesOrderLineRetList();
    ISalesOrderLineRetPtr line = lines->GetAt(0)->GetSalesOrderLineRet();
    EXPECT_EQ(asText(line->GetQuantity()), L"10");
    EXPECT_EQ(asText(line->GetInvoiced()), L"4");
    EXPECT_FALSE(line->GetIsManuallyClosed()->GetValue());
    EXPECT_EQ(fullName(line->GetInventorySiteRef()), L"Main");
    EXPECT_EQ(fullName(line->GetInventorySiteLocationRef()), L"Main:Bin A");
    EXPECT_EQ(text(line->GetOther1()->GetValue()), L"blue");
    ISalesOrderLineRetPtr grouped =
        lines->GetAt(1)->GetSalesOrderLineGroupRet()->GetSalesOrderLineRetList()->GetAt(0);
    // A grouped line carries its own site, here different from the first line's "Main".
    EXPECT_EQ(fullName(grouped->GetInventorySiteRef()), L"Main Annex");

    IEstimateRetListPtr estimates = fetchWithLines(&IMsgSetRequest::AppendEstimateQueryRq);
    ASSERT_TRUE(estimates);
    IEstimateRetPtr estimate = estimates->GetAt(0);
    EXPECT_EQ(estimate->GetTxnDate()->GetValue(), day("2024-03-10"));
    EXPECT_EQ(fullName(estimate->GetCustomerRef()), L"Beta Retail");
    IOREstimateLineRetListPtr estimateLines = estimate->GetOREstimateLineRetList();
    IEstimateLineRetPtr estimateLine = estimateLines->GetAt(0)->GetEstimateLineRet();
    EXPECT_EQ(asText(estimateLine->GetQuantity()), L"3");
    EXPECT_EQ(fullName(estimateLine->GetInventorySiteLocationRef()), L"Main:Bin A");
    EXPECT_EQ(text(estimateLine->GetOther1()->GetValue()), L"quote");
    EXPECT_EQ(
        estimateLines->GetAt(1)->GetEstimateLineGroupRet()->GetEstimateLineRetList()->GetCount(),
        1);
}

TEST_F(QbfcDocumentFields, AssemblyBuildWithItsComponentLines) {
    IBuildAssemblyRetListPtr builds =
        fetch(&IMsgSetRequest::AppendBuildAssemblyQueryRq, [](IBuildAssemblyQueryPtr& query) {
            query->GetIncludeComponentLineItems()->SetValue(true);
        });
    ASSERT_TRUE(builds);
    IBuildAssemblyRetPtr build = builds->GetAt(0);
    EXPECT_EQ(text(build->GetRefNumber()->GetValue()), L"BLD-1");
    EXPECT_FALSE(build->GetIsPending()->GetValue());
    EXPECT_EQ(fullName(build->GetItemInventoryAssemblyRef()), L"Kits:Deluxe");
    EXPECT_EQ(fullName(build->GetInventorySiteRef()), L"Main");
    EXPECT_EQ(fullName(build->GetInventorySiteLocationRef()), L"Main:Bin B");
    EXPECT_EQ(asText(build->GetQuantityToBuild()), L"2");
    IComponentItemLineRetListPtr components = build->GetComponentItemLineRetList();
    ASSERT_TRUE(components);
    ASSERT_EQ(components->GetCount(), 2);
    EXPECT_EQ(fullName(components->GetAt(1)->GetItemRef()), L"Hardware:Screws:M4");
    EXPECT_EQ(fullName(components->GetAt(1)->GetInventorySiteRef()), L"Annex Cage");
    // The component names a site but no location.
    EXPECT_FALSE(components->GetAt(1)->GetInventorySiteLocationRef());
    EXPECT_EQ(asText(components->GetAt(1)->GetQuantityNeeded()), L"100");
}

TEST_F(QbfcDocumentFields, InventoryAdjustmentAndTransfer) {
    IInventoryAdjustmentRetListPtr adjustments =
        fetchWithLines(&IMsgSetRequest::AppendInventoryAdjustmentQueryRq);
    ASSERT_TRUE(adjustments);
    IInventoryAdjustmentRetPtr adjustment = adjustments->GetAt(0);
    EXPECT_EQ(fullName(adjustment->GetInventorySiteRef()), L"Main");
    IInventoryAdjustmentLineRetListPtr lines = adjustment->GetInventoryAdjustmentLineRetList();
    ASSERT_EQ(lines->GetCount(), 2);
    // A decrease is kept as the signed text "-3".
    EXPECT_EQ(asText(lines->GetAt(0)->GetQuantityDifference()), L"-3");
    EXPECT_EQ(fullName(lines->GetAt(0)->GetInventorySiteLocationRef()), L"Main:Bin A");
    EXPECT_FALSE(lines->GetAt(1)->GetInventorySiteLocationRef());

    ITransferInventoryRetListPtr transfers =
        fetchWithLines(&IMsgSetRequest::AppendTransferInventoryQueryRq);
    ASSERT_TRUE(transfers);
    ITransferInventoryRetPtr transfer = transfers->GetAt(0);
    EXPECT_EQ(fullName(transfer->GetFromInventorySiteRef()), L"Main");
    EXPECT_EQ(fullName(transfer->GetToInventorySiteRef()), L"Main Annex");
    ITransferInventoryLineRetListPtr moved = transfer->GetTransferInventoryLineRetList();
    ASSERT_EQ(moved->GetCount(), 2);
    EXPECT_EQ(asText(moved->GetAt(0)->GetQuantityTransferred()), L"5");
    EXPECT_EQ(fullName(moved->GetAt(0)->GetFromInventorySiteLocationRef()), L"Main:Bin A");
    EXPECT_EQ(fullName(moved->GetAt(0)->GetToInventorySiteLocationRef()), L"Main Annex:Shelf 1");
    // The second transfer line has neither a from nor a to location.
    EXPECT_FALSE(moved->GetAt(1)->GetFromInventorySiteLocationRef());
    EXPECT_FALSE(moved->GetAt(1)->GetToInventorySiteLocationRef());
}

TEST_F(QbfcDocumentFields, LineListsComeOnlyWhenAskedFor) {
    // The four queries share one set, and the response list keeps their append order, so indexes 0
    // to 3 match them. Invoice and bill leave the flags unset, while build and order set them
    // false; none of the four returns a line list, yet header fields such as RefNumber still come
    // back.
    IMsgSetRequestPtr set = newSet();
    set->AppendInvoiceQueryRq();
    set->AppendBillQueryRq();
    set->AppendBuildAssemblyQueryRq()->GetIncludeComponentLineItems()->SetValue(false);
    set->AppendPurchaseOrderQueryRq()->GetIncludeLineItems()->SetValue(false);
    // DoRequests is called directly to reach the whole response list, since four responses are
    // needed.
    IResponseListPtr responses = manager->DoRequests(set)->GetResponseList();
    IInvoiceRetPtr invoice = IInvoiceRetListPtr(responses->GetAt(0)->GetDetail())->GetAt(0);
    EXPECT_FALSE(invoice->GetORInvoiceLineRetList());
    EXPECT_EQ(text(invoice->GetRefNumber()->GetValue()), L"INV-1001");
    IBillRetPtr bill = IBillRetListPtr(responses->GetAt(1)->GetDetail())->GetAt(0);
    EXPECT_FALSE(bill->GetORItemLineRetList());
    EXPECT_FALSE(bill->GetExpenseLineRetList());
    IBuildAssemblyRetPtr build =
        IBuildAssemblyRetListPtr(responses->GetAt(2)->GetDetail())->GetAt(0);
    EXPECT_FALSE(build->GetComponentItemLineRetList());
    EXPECT_TRUE(build->GetItemInventoryAssemblyRef());
    IPurchaseOrderRetPtr order =
        IPurchaseOrderRetListPtr(responses->GetAt(3)->GetDetail())->GetAt(0);
    EXPECT_FALSE(order->GetORPurchaseOrderLineRetList());
}

TEST_F(QbfcDocumentFields, CustomFieldsComeForTheOwnersAskedFor) {
    // Adds each owner id to the invoice query's OwnerIDList and returns the first invoice.
    const auto firstInvoice = [&](std::vector<const wchar_t*> owners) {
        IMsgSetRequestPtr set = newSet();
        IInvoiceQueryPtr query = set->AppendInvoiceQueryRq();
        for (const wchar_t* owner : owners) {
            query->GetOwnerIDList()->Add(owner);
        }
        return IInvoiceRetPtr(IInvoiceRetListPtr(send(set)->GetDetail())->GetAt(0));
    };
    // With no owner asked for there is no DataExt list. The braced owner gives none for this
    // invoice either, and only "0" gives its single Channel field.
    EXPECT_FALSE(firstInvoice({})->GetDataExtRetList());
    EXPECT_FALSE(firstInvoice({L"{6B063959-81B0-4622-85D6-F548C8CCB517}"})->GetDataExtRetList());
    IDataExtRetListPtr fields = firstInvoice({L"0"})->GetDataExtRetList();
    ASSERT_TRUE(fields);
    ASSERT_EQ(fields->GetCount(), 1);
    EXPECT_EQ(text(fields->GetAt(0)->GetDataExtName()->GetValue()), L"Channel");
    EXPECT_EQ(text(fields->GetAt(0)->GetDataExtValue()->GetValue()), L"Phone");
}

TEST_F(QbfcDocumentFields, ElementFaultsReachOneDocumentByItsRefNumber) {
    // An empty request name still matches this invoice query, and the last argument picks the
    // document by RefNumber: only INV-1002 loses its TxnDate.
    qbfc::faultPlan().add(
        qbfc::ElementFault(qbfc::ElementFault::Effect::Absent, "TxnDate", "", L"INV-1002"));
    qbfc::faultPlan().add(qbfc::ElementFault(qbfc::ElementFault::Effect::NullText, "FullName",
                                             "InvoiceQueryRq", L"INV-1001"));
    IInvoiceRetListPtr invoices = fetchWithLines(&IMsgSetRequest::AppendInvoiceQueryRq);
    ASSERT_TRUE(invoices);
    IInvoiceRetPtr first = invoices->GetAt(0);
    EXPECT_TRUE(first->GetTxnDate());
    IQBStringTypePtr customer = first->GetCustomerRef()->GetFullName();
    ASSERT_TRUE(customer);
    // NullText keeps the FullName element but gives it a null BSTR, which differs from the element
    // being absent.
    EXPECT_EQ(customer->GetValue().GetBSTR(), nullptr);
    EXPECT_FALSE(invoices->GetAt(1)->GetTxnDate());
    EXPECT_EQ(text(invoices->GetAt(1)->GetCustomerRef()->GetFullName()->GetValue()),
              L"Beta Retail");
}

TEST_F(QbfcDocumentFields, CallFaultsReachTheDocumentInterfaces) {
    qbfc::faultPlan().add(qbfc::CallFault("IORInvoiceLineRetList.GetAt", E_FAIL, 2));
    qbfc::faultPlan().add(qbfc::CallFault("IInvoiceLineGroupRet.InvoiceLineRetList", E_FAIL));
    IInvoiceRetListPtr invoices = fetchWithLines(&IMsgSetRequest::AppendInvoiceQueryRq);
    IORInvoiceLineRetListPtr lines = invoices->GetAt(0)->GetORInvoiceLineRetList();
    EXPECT_TRUE(lines->GetAt(0));
    EXPECT_FALSE(lines->GetAt(1)); // the second GetAt fails
    IInvoiceLineGroupRetPtr group = lines->GetAt(1)->GetInvoiceLineGroupRet();
    ASSERT_TRUE(group);
    EXPECT_FALSE(group->GetInvoiceLineRetList());
    // Both failures are recorded in the order they were returned.
    EXPECT_EQ(issuedErrors(), (std::vector<HRESULT>{E_FAIL, E_FAIL}));
}

} // namespace
