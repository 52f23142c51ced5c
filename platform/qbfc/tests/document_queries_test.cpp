// The settings of the document queries: counting, the from-date filter, MaxReturned, iterations
// in chunks, and the kinds that need inventory sites.

#include "platform/qbfc/call_log.h"
#include "platform/qbfc/tests/qbfc_fixture.h"

#include <optional>

namespace {

using namespace qbfctest;
using nlohmann::json;

// Only the from-date is set, so the range has no end. The value is a day count, either from day()
// or a plain number.
void setFromDate(const IORDateRangeFilterPtr& filter, double from) {
    filter->GetTxnDateRangeFilter()
        ->GetORTxnDateRangeFilter()
        ->GetTxnDateFilter()
        ->GetFromTxnDate()
        ->SetValue(from);
}

// A company with count documents of the kind (its member in the company file), dated one a day
// from 1 January 2024 and numbered from 1, each with one line.
json manyDocuments(const char* member, int count) {
    // Document i is dated 45292 + i - 1, so the first is 45292 (1 January 2024, as the comment
    // above says) and the 21st is 45312. Its refNumber is i as text, which lets tests tie a
    // reference to its date.
    json documents = json::array();
    for (int i = 1; i <= count; ++i) {
        json document = {{"txnDate", 45292 + i - 1}, {"refNumber", std::to_string(i)}};
        // Assembly builds also name the assembly "Kit", and their one line uses quantity 2, the
        // same as Kit's own component line below. The other kinds get one Widget line with
        // quantity 1.
        if (std::string_view(member) == "assemblyBuilds") {
            document["assembly"] = "Kit";
            document["lines"] = json::array({{{"item", "Widget"}, {"quantity", 2}}});
        } else {
            document["lines"] = json::array({{{"item", "Widget"}, {"quantity", 1}}});
        }
        documents.push_back(std::move(document));
    }
    // Item "Widget" and assembly "Kit", made of 2 Widget, are always present, and the documents
    // sit under the member name passed in.
    return {{"items", json::array({{{"fullName", "Widget"}}})},
            {"assemblies",
             json::array({{{"fullName", "Kit"},
                           {"lines", json::array({{{"item", "Widget"}, {"quantity", 2}}})}}})},
            {member, std::move(documents)}};
}

class QbfcDocumentQueries : public QbfcTest {
protected:
    // One chunk of an invoice iteration; without iterator, a query that iterates not.
    IResponsePtr invoiceChunk(std::optional<long> iterator, const _bstr_t& id, long maxReturned) {
        // iterator 0 starts an iteration, 1 continues it and 2 stops it, as the tests below use
        // these values. std::nullopt sends a plain query with no iterator element.
        IMsgSetRequestPtr set = newSet();
        IInvoiceQueryPtr query = set->AppendInvoiceQueryRq();
        if (iterator) {
            query->Getiterator()->SetValue(*iterator);
        }
        // The id is sent only with a Continue or a Stop, because a Start has no id yet.
        if (iterator && *iterator != 0) {
            query->GetiteratorID()->SetValue(id);
        }
        // A maxReturned of 0 or less leaves MaxReturned unset, which the Continue and the Stop
        // below use to send no settings of their own.
        if (maxReturned > 0) {
            query->GetORInvoiceQuery()->GetInvoiceFilter()->GetMaxReturned()->SetValue(maxReturned);
        }
        return send(set);
    }
};

// The index counts from 0 within the answer's list.
std::wstring refNumberAt(const IInvoiceRetListPtr& list, long index) {
    return text(list->GetAt(index)->GetRefNumber()->GetValue());
}

// Every document query kind is sent with metaData 1, so each answer gives a count but no list.
TEST_F(QbfcDocumentQueries, MetadataOnlyCountsEveryKind) {
    open(testdata("with_sites.qbw"));
    IMsgSetRequestPtr set = newSet();
    set->AppendInvoiceQueryRq()->GetmetaData()->SetValue(1);
    set->AppendSalesReceiptQueryRq()->GetmetaData()->SetValue(1);
    set->AppendBillQueryRq()->GetmetaData()->SetValue(1);
    set->AppendItemReceiptQueryRq()->GetmetaData()->SetValue(1);
    set->AppendCreditCardCreditQueryRq()->GetmetaData()->SetValue(1);
    set->AppendCreditCardChargeQueryRq()->GetmetaData()->SetValue(1);
    set->AppendCheckQueryRq()->GetmetaData()->SetValue(1);
    set->AppendCreditMemoQueryRq()->GetmetaData()->SetValue(1);
    set->AppendPurchaseOrderQueryRq()->GetmetaData()->SetValue(1);
    set->AppendSalesOrderQueryRq()->GetmetaData()->SetValue(1);
    set->AppendBuildAssemblyQueryRq()->GetmetaData()->SetValue(1);
    set->AppendInventoryAdjustmentQueryRq()->GetmetaData()->SetValue(1);
    set->AppendTransferInventoryQueryRq()->GetmetaData()->SetValue(1);
    set->AppendEstimateQueryRq()->GetmetaData()->SetValue(1);
    IResponseListPtr responses = manager->DoRequests(set)->GetResponseList();
    // The expected counts follow the order of the appends above: invoices 2, sales receipts 1,
    // bills 2, ..., purchase orders 2, ..., estimates 1.
    const long expected[] = {2, 1, 2, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1};
    ASSERT_EQ(responses->GetCount(), 14);
    for (long i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        IResponsePtr response = responses->GetAt(i);
        EXPECT_EQ(response->GetStatusCode(), 0);
        EXPECT_EQ(text(response->GetStatusSeverity()), L"Info");
        EXPECT_EQ(response->GetretCount(), expected[i]);
        // A metadata-only answer sets retCount but carries no detail list.
        EXPECT_FALSE(response->GetDetail());
    }
}

TEST_F(QbfcDocumentQueries, FromDateKeepsWholeDaysOnAndAfterIt) {
    open(testdata("with_sites.qbw"));
    // The invoices are dated 1 and 15 March 2024.
    const auto count = [&](double from) {
        IMsgSetRequestPtr set = newSet();
        IInvoiceQueryPtr query = set->AppendInvoiceQueryRq();
        query->GetmetaData()->SetValue(1);
        setFromDate(query->GetORInvoiceQuery()->GetInvoiceFilter()->GetORDateRangeFilter(), from);
        IResponsePtr response = send(set);
        EXPECT_EQ(response->GetStatusCode(), 0);
        return response->GetretCount();
    };
    EXPECT_EQ(count(day("2024-01-01")), 2);
    EXPECT_EQ(count(day("2024-03-01")), 2);
    // From 2 March, only the invoice of 15 March remains. From 16 March, none remains.
    EXPECT_EQ(count(day("2024-03-02")), 1);
    EXPECT_EQ(count(day("2024-03-15") + 0.75), 1); // the time of day does not count
    EXPECT_EQ(count(day("2024-03-16")), 0);

    // Without metaData the answer carries the invoice itself, which must be the later one,
    // INV-1002.
    IMsgSetRequestPtr set = newSet();
    IInvoiceQueryPtr query = set->AppendInvoiceQueryRq();
    setFromDate(query->GetORInvoiceQuery()->GetInvoiceFilter()->GetORDateRangeFilter(),
                day("2024-03-02"));
    IInvoiceRetListPtr invoices = send(set)->GetDetail();
    ASSERT_TRUE(invoices);
    ASSERT_EQ(invoices->GetCount(), 1);
    EXPECT_EQ(refNumberAt(invoices, 0), L"INV-1002");
}

TEST_F(QbfcDocumentQueries, EachKindFiltersThroughItsOwnFilterBranch) {
    open(testdata("with_sites.qbw"));
    // Each kind reaches its date filter through a different OR element and filter type. With a
    // date after every document, each answer must be the status-1 "no matching object" reply, not
    // an error.
    const double after = day("2024-03-31"); // later than every document of the file
    IMsgSetRequestPtr set = newSet();
    setFromDate(
        set->AppendSalesReceiptQueryRq()->GetORTxnQuery()->GetTxnFilter()->GetORDateRangeFilter(),
        after);
    setFromDate(set->AppendBillQueryRq()->GetORBillQuery()->GetBillFilter()->GetORDateRangeFilter(),
                after);
    setFromDate(set->AppendPurchaseOrderQueryRq()
                    ->GetORTxnNoAccountQuery()
                    ->GetTxnFilterNoAccount()
                    ->GetORDateRangeFilter(),
                after);
    setFromDate(set->AppendBuildAssemblyQueryRq()
                    ->GetORBuildAssemblyQuery()
                    ->GetTxnFilterNoCurrency()
                    ->GetORDateRangeFilter(),
                after);
    setFromDate(set->AppendInventoryAdjustmentQueryRq()
                    ->GetORInventoryAdjustmentQuery()
                    ->GetTxnFilterWithItemFilter()
                    ->GetORDateRangeFilter(),
                after);
    setFromDate(set->AppendTransferInventoryQueryRq()
                    ->GetORTransferInventoryQuery()
                    ->GetTxnFilterNoCurrency()
                    ->GetORDateRangeFilter(),
                after);
    setFromDate(set->AppendEstimateQueryRq()
                    ->GetORTxnNoAccountQuery()
                    ->GetTxnFilterNoAccount()
                    ->GetORDateRangeFilter(),
                after);
    IResponseListPtr responses = manager->DoRequests(set)->GetResponseList();
    // The loop checks each answer in the list, one for each kind appended above.
    for (long i = 0; i < responses->GetCount(); ++i) {
        SCOPED_TRACE(i);
        IResponsePtr response = responses->GetAt(i);
        EXPECT_EQ(response->GetStatusCode(), 1);
        EXPECT_EQ(text(response->GetStatusSeverity()), L"Info");
        EXPECT_EQ(text(response->GetStatusMessage()), L"The query found no matching object.");
        EXPECT_FALSE(response->GetDetail());
        EXPECT_EQ(response->GetretCount(), 0);
    }
}

// A check without a txnDate is counted when there is no filter (2 checks), but fails even a
// from-date of 0 (1 check).
TEST_F(QbfcDocumentQueries, DocumentsWithoutADateDoNotPassADateFilter) {
    open(writeCompany(
        {{"items", json::array({{{"fullName", "Widget"}}})},
         {"checks", json::array({{{"refNumber", "1"}}, {{"txnDate", "2024-05-01"}}})}}));
    IMsgSetRequestPtr set = newSet();
    set->AppendCheckQueryRq()->GetmetaData()->SetValue(1);
    ICheckQueryPtr filtered = set->AppendCheckQueryRq();
    filtered->GetmetaData()->SetValue(1);
    setFromDate(filtered->GetORTxnQuery()->GetTxnFilter()->GetORDateRangeFilter(), 0);
    IResponseListPtr responses = manager->DoRequests(set)->GetResponseList();
    EXPECT_EQ(responses->GetAt(0)->GetretCount(), 2);
    EXPECT_EQ(responses->GetAt(1)->GetretCount(), 1);
}

// With 5001 invoices and MaxReturned 5000, the Start returns refs 1 to 5000 with 1 remaining. The
// Continue with the same id returns ref 5001 with 0 remaining.
TEST_F(QbfcDocumentQueries, IteratesMoreThanOneChunkOfInvoices) {
    open(writeCompany(manyDocuments("invoices", 5001)));
    IResponsePtr first = invoiceChunk(0, {}, 5000);
    ASSERT_EQ(first->GetStatusCode(), 0);
    EXPECT_EQ(first->GetretCount(), 5000);
    EXPECT_EQ(first->GetiteratorRemainingCount(), 1);
    const _bstr_t id = first->GetiteratorID();
    EXPECT_FALSE(text(id).empty());
    IInvoiceRetListPtr chunk = first->GetDetail();
    ASSERT_TRUE(chunk);
    ASSERT_EQ(chunk->GetCount(), 5000);
    EXPECT_EQ(refNumberAt(chunk, 0), L"1");
    EXPECT_EQ(refNumberAt(chunk, 4999), L"5000");

    IResponsePtr second = invoiceChunk(1, id, 5000);
    ASSERT_EQ(second->GetStatusCode(), 0);
    EXPECT_EQ(second->GetretCount(), 1);
    EXPECT_EQ(second->GetiteratorRemainingCount(), 0);
    // The Continue answers with the same id that the Start gave.
    EXPECT_EQ(text(second->GetiteratorID()), text(id));
    IInvoiceRetListPtr rest = second->GetDetail();
    ASSERT_TRUE(rest);
    ASSERT_EQ(rest->GetCount(), 1);
    EXPECT_EQ(refNumberAt(rest, 0), L"5001");

    // The iteration has ended: its id is unknown now.
    IResponsePtr after = invoiceChunk(1, id, 5000);
    // 3170 is the code the tests expect for any unknown or ended iterator id, and its message
    // quotes the id.
    EXPECT_EQ(after->GetStatusCode(), 3170);
    EXPECT_EQ(text(after->GetStatusSeverity()), L"Error");
    EXPECT_NE(text(after->GetStatusMessage()).find(text(id)), std::wstring::npos);
    EXPECT_FALSE(after->GetDetail());
}

// 201 builds with MaxReturned 100 must come back in chunks of 100, 100 and 1. The first pass is a
// Start, and each later pass continues with the id from the previous answer.
TEST_F(QbfcDocumentQueries, IteratesAssemblyBuildsInChunksOfAHundred) {
    open(writeCompany(manyDocuments("assemblyBuilds", 201)));
    std::vector<long> chunks;
    _bstr_t id;
    for (long iterator = 0;; iterator = 1) {
        IMsgSetRequestPtr set = newSet();
        IBuildAssemblyQueryPtr query = set->AppendBuildAssemblyQueryRq();
        // IncludeComponentLineItems is set on every request of the loop, the Continues included.
        query->GetIncludeComponentLineItems()->SetValue(true);
        query->Getiterator()->SetValue(iterator);
        query->GetORBuildAssemblyQuery()->GetTxnFilterNoCurrency()->GetMaxReturned()->SetValue(100);
        if (iterator == 1) {
            query->GetiteratorID()->SetValue(id);
        }
        IResponsePtr response = send(set);
        ASSERT_EQ(response->GetStatusCode(), 0);
        IBuildAssemblyRetListPtr builds = response->GetDetail();
        ASSERT_TRUE(builds);
        EXPECT_TRUE(builds->GetAt(0)->GetComponentItemLineRetList()); // the Start's settings
        chunks.push_back(builds->GetCount());
        id = response->GetiteratorID();
        // The loop ends when no documents remain. The ASSERT_LT below fails on a fourth chunk,
        // which keeps an iteration that never ends from looping forever.
        if (response->GetiteratorRemainingCount() == 0) {
            break;
        }
        ASSERT_LT(chunks.size(), 4u);
    }
    EXPECT_EQ(chunks, (std::vector<long>{100, 100, 1}));
}

TEST_F(QbfcDocumentQueries, AnIterationCountsOnlyTheDocumentsOfItsFilter) {
    // From 21 January, ten invoices pass (refs 21 to 30). A Start with MaxReturned 8 returns refs
    // 21 to 28 and leaves 2.
    open(writeCompany(manyDocuments("invoices", 30))); // dated 1 to 30 January 2024
    IMsgSetRequestPtr set = newSet();
    IInvoiceQueryPtr query = set->AppendInvoiceQueryRq();
    query->Getiterator()->SetValue(0);
    IInvoiceFilterPtr filter = query->GetORInvoiceQuery()->GetInvoiceFilter();
    filter->GetMaxReturned()->SetValue(8);
    setFromDate(filter->GetORDateRangeFilter(), day("2024-01-21"));
    IResponsePtr first = send(set);
    EXPECT_EQ(first->GetretCount(), 8);
    EXPECT_EQ(first->GetiteratorRemainingCount(), 2);
    EXPECT_EQ(refNumberAt(first->GetDetail(), 0), L"21");

    // A Continue without settings of its own goes on with those of its Start.
    IResponsePtr rest = invoiceChunk(1, first->GetiteratorID(), 0);
    ASSERT_EQ(rest->GetretCount(), 2);
    EXPECT_EQ(refNumberAt(rest->GetDetail(), 1), L"30");
    EXPECT_EQ(rest->GetiteratorRemainingCount(), 0);
}

// Two Starts on the same ten invoices keep separate places. Continuing the second (chunk 4) starts
// at ref 5, and continuing the first (chunk 3) starts at ref 4.
TEST_F(QbfcDocumentQueries, AnIteratorIdBelongsToItsIterationAndKind) {
    open(writeCompany(manyDocuments("invoices", 10)));
    IResponsePtr first = invoiceChunk(0, {}, 3);
    IResponsePtr second = invoiceChunk(0, {}, 4); // a second iteration of its own
    EXPECT_NE(text(first->GetiteratorID()), text(second->GetiteratorID()));
    EXPECT_EQ(refNumberAt(invoiceChunk(1, second->GetiteratorID(), 4)->GetDetail(), 0), L"5");
    EXPECT_EQ(refNumberAt(invoiceChunk(1, first->GetiteratorID(), 3)->GetDetail(), 0), L"4");

    // An invoice iteration's id sent with a check query is refused with 3170.
    IMsgSetRequestPtr set = newSet();
    ICheckQueryPtr check = set->AppendCheckQueryRq();
    check->Getiterator()->SetValue(1);
    check->GetiteratorID()->SetValue(first->GetiteratorID());
    EXPECT_EQ(send(set)->GetStatusCode(), 3170);

    // An id that no Start produced is refused with a message that quotes it.
    IResponsePtr unknown = invoiceChunk(1, L"{nothing}", 3);
    EXPECT_EQ(unknown->GetStatusCode(), 3170);
    EXPECT_EQ(text(unknown->GetStatusMessage()),
              L"The iterator \"{nothing}\" is not an iteration of this query, or it has ended.");
}

TEST_F(QbfcDocumentQueries, StopEndsAnIteration) {
    open(writeCompany(manyDocuments("invoices", 10)));
    const _bstr_t id = invoiceChunk(0, {}, 3)->GetiteratorID();
    // iterator 2 (Stop) answers status 0 with no detail and 0 remaining, and afterwards the id is
    // refused on a Continue.
    IResponsePtr stopped = invoiceChunk(2, id, 0);
    EXPECT_EQ(stopped->GetStatusCode(), 0);
    EXPECT_FALSE(stopped->GetDetail());
    EXPECT_EQ(stopped->GetiteratorRemainingCount(), 0);
    EXPECT_EQ(invoiceChunk(1, id, 3)->GetStatusCode(), 3170);
}

TEST_F(QbfcDocumentQueries, AStartThatFindsNothingStartsNoIteration) {
    // The company holds only checks, so an invoice Start finds nothing. It answers status 1 with
    // an empty id and 0 remaining.
    open(writeCompany(manyDocuments("checks", 2)));
    IResponsePtr response = invoiceChunk(0, {}, 5);
    EXPECT_EQ(response->GetStatusCode(), 1);
    EXPECT_EQ(response->GetiteratorRemainingCount(), 0);
    EXPECT_EQ(text(response->GetiteratorID()), L"");
}

TEST_F(QbfcDocumentQueries, MaxReturnedWithoutAnIteratorCutsTheAnswer) {
    open(writeCompany(manyDocuments("invoices", 10)));
    // Without an iterator, MaxReturned 4 cuts the ten invoices to 4. Nothing is reported as
    // remaining.
    IResponsePtr limited = invoiceChunk(std::nullopt, {}, 4);
    EXPECT_EQ(limited->GetretCount(), 4);
    EXPECT_EQ(limited->GetiteratorRemainingCount(), 0);
    EXPECT_EQ(IInvoiceRetListPtr(limited->GetDetail())->GetCount(), 4);

    // MaxReturned 0 is refused with status 3020, severity Error.
    IMsgSetRequestPtr set = newSet();
    set->AppendInvoiceQueryRq()
        ->GetORInvoiceQuery()
        ->GetInvoiceFilter()
        ->GetMaxReturned()
        ->SetValue(0);
    IResponsePtr bad = send(set);
    EXPECT_EQ(bad->GetStatusCode(), 3020);
    EXPECT_EQ(text(bad->GetStatusSeverity()), L"Error");
}

TEST_F(QbfcDocumentQueries, TransfersNeedInventorySites) {
    // In a company without sites, both transfer queries, metadata-only and with lines, answer
    // status 3250 with count 0. The inventory adjustment query in the same set still answers
    // normally with count 1.
    open(testdata("no_sites.qbw"));
    IMsgSetRequestPtr set = newSet();
    set->AppendTransferInventoryQueryRq()->GetmetaData()->SetValue(1);
    set->AppendTransferInventoryQueryRq()->GetIncludeLineItems()->SetValue(true);
    set->AppendInventoryAdjustmentQueryRq()->GetmetaData()->SetValue(1);
    IResponseListPtr responses = manager->DoRequests(set)->GetResponseList();
    for (long i = 0; i < 2; ++i) {
        IResponsePtr response = responses->GetAt(i);
        EXPECT_EQ(response->GetStatusCode(), 3250);
        EXPECT_EQ(text(response->GetStatusSeverity()), L"Error");
        EXPECT_EQ(response->GetretCount(), 0);
    }
    EXPECT_EQ(responses->GetAt(2)->GetStatusCode(), 0);
    EXPECT_EQ(responses->GetAt(2)->GetretCount(), 1);
}

TEST_F(QbfcDocumentQueries, TheCallLogShowsTheQuerySettings) {
    // Recording is switched on before open, and still only this one query shows up in requests().
    qbfc::callLog().setRecording(true);
    open(testdata("no_sites.qbw"));
    IMsgSetRequestPtr set = newSet();
    IPurchaseOrderQueryPtr query = set->AppendPurchaseOrderQueryRq();
    query->GetIncludeLineItems()->SetValue(true);
    query->GetOwnerIDList()->Add(L"0");
    query->Getiterator()->SetValue(0);
    IORDateRangeFilterPtr filter =
        query->GetORTxnNoAccountQuery()->GetTxnFilterNoAccount()->GetORDateRangeFilter();
    setFromDate(filter, 25569);
    query->GetORTxnNoAccountQuery()->GetTxnFilterNoAccount()->GetMaxReturned()->SetValue(5000);
    send(set);
    const auto requests = qbfc::callLog().requests();
    ASSERT_EQ(requests.size(), 1u);
    // Each set element is logged under the dotted path of the elements above it. iterator and
    // MaxReturned are logged as integers, and the from-date as the double 25569.0.
    EXPECT_EQ(requests[0],
              (json{{"type", "PurchaseOrderQueryRq"},
                    {"IncludeLineItems", true},
                    {"OwnerIDList", {"0"}},
                    {"iterator", 0},
                    {"ORTxnNoAccountQuery.TxnFilterNoAccount.ORDateRangeFilter.TxnDateRangeFilter."
                     "ORTxnDateRangeFilter.TxnDateFilter.FromTxnDate",
                     25569.0},
                    {"ORTxnNoAccountQuery.TxnFilterNoAccount.MaxReturned", 5000}}));
}

} // namespace
