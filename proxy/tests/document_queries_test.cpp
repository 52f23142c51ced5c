// The document query machinery: counting, one fetch or chunks through an iterator, the query
// settings of each kind, and what reaches the reader.

#include "platform/qbfc/faults.h"
#include "platform/qbfc/simulation.h"
#include "proxy/document_queries.h"
#include "proxy/tests/importer_fixture.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace importertest;
using dt::ymd;

// What the reader was given, call by call.
struct Recorder {
    std::vector<long> chunks; // the list's size, -1 for no list
    // Every document's reference number across all calls, in the order read, so a whole fetch
    // compares with refNumbers(n) at once.
    std::vector<std::wstring> refNumbers;
    std::vector<DocType> kinds;
    std::vector<QbImporter::TxnsType> orderKinds;
};

// A reader that records every list it is handed.
auto recording(Recorder& recorder) {
    // The lambda is generic, so one recorder serves the ret-list type of every kind. It captures
    // the recorder by reference, so the recorder must outlive the reader.
    return [&recorder](QbImporter&, const auto& list, DocType kind) {
        recorder.kinds.push_back(kind);
        // A null list is recorded as -1 with no reference numbers. This is how a fetch that got no
        // result shows up in chunks.
        if (!list) {
            recorder.chunks.push_back(-1);
            return;
        }
        const long count = list->GetCount();
        recorder.chunks.push_back(count);
        for (long i = 0; i < count; ++i) {
            recorder.refNumbers.push_back(text(list->GetAt(i)->GetRefNumber()->GetValue()));
        }
    };
}

// The reference numbers openWith gives count documents: 3 gives N0, N1 and N2, and 0 gives an
// empty vector.
std::vector<std::wstring> refNumbers(int count) {
    std::vector<std::wstring> numbers;
    for (int i = 0; i < count; ++i) {
        numbers.push_back(L"N" + std::to_wstring(i));
    }
    return numbers;
}

// The company file's array of a kind, and the kind's query request type.
struct KindNames {
    const char* member;
    const char* request;
    const char* filter; // the transaction-filter branch of the query
};

// In the order of DocType.
const EcArray<KindNames, DocType> kindNames = {
    KindNames{"invoices", "InvoiceQueryRq", "ORInvoiceQuery.InvoiceFilter"},
    KindNames{"salesReceipts", "SalesReceiptQueryRq", "ORTxnQuery.TxnFilter"},
    KindNames{"bills", "BillQueryRq", "ORBillQuery.BillFilter"},
    KindNames{"itemReceipts", "ItemReceiptQueryRq", "ORTxnQuery.TxnFilter"},
    KindNames{"creditCardCredits", "CreditCardCreditQueryRq", "ORTxnQuery.TxnFilter"},
    KindNames{"creditCardCharges", "CreditCardChargeQueryRq", "ORTxnQuery.TxnFilter"},
    KindNames{"checks", "CheckQueryRq", "ORTxnQuery.TxnFilter"},
    KindNames{"creditMemos", "CreditMemoQueryRq", "ORTxnQuery.TxnFilter"},
    KindNames{"purchaseOrders", "PurchaseOrderQueryRq", "ORTxnNoAccountQuery.TxnFilterNoAccount"},
    KindNames{"salesOrders", "SalesOrderQueryRq", "ORTxnNoAccountQuery.TxnFilterNoAccount"},
    KindNames{"assemblyBuilds", "BuildAssemblyQueryRq", "ORBuildAssemblyQuery.TxnFilterNoCurrency"},
    KindNames{"inventoryAdjustments", "InventoryAdjustmentQueryRq",
              "ORInventoryAdjustmentQuery.TxnFilterWithItemFilter"},
    KindNames{"inventoryTransfers", "TransferInventoryQueryRq",
              "ORTransferInventoryQuery.TxnFilterNoCurrency"},
    KindNames{"estimates", "EstimateQueryRq", "ORTxnNoAccountQuery.TxnFilterNoAccount"},
};

// Builds the dotted key under which a query carries its from-date. The path starts at the kind's
// filter branch, so kinds that share a branch, such as checks and credit memos, share the key.
std::string fromDateKey(DocType kind) {
    return std::string(kindNames[kind].filter) +
           ".ORDateRangeFilter.TxnDateRangeFilter.ORTxnDateRangeFilter.TxnDateFilter.FromTxnDate";
}

// Builds the key of the chunk size under the same filter branch. Only the chunk requests of an
// iteration carry it.
std::string maxReturnedKey(DocType kind) {
    return std::string(kindNames[kind].filter) + ".MaxReturned";
}

// Adds to the importer fixture a request set, a recorder, and helpers that fill a company with
// documents of one kind and then fetch them.
class DocumentQueries : public ImporterTest {
protected:
    // Opens a company with count documents of the kind, numbered "N0", "N1", ..., each dated
    // by dateOf(i).
    void openWith(
        DocType kind, int count,
        const std::function<std::string(int)>& dateOf = [](int) { return "2024-03-01"; }) {
        nlohmann::json documents = nlohmann::json::array();
        for (int i = 0; i < count; ++i) {
            documents.push_back({{"txnDate", dateOf(i)}, {"refNumber", "N" + std::to_string(i)}});
        }
        // The company holds only this kind's array, and each call writes a new file.
        open(writeCompany({{kindNames[kind].member, documents}}));
        set = newSet();
        // The log is cleared after open, so sent() holds only the requests of the fetch that
        // follows.
        qbfc::callLog().clear();
    }

    template <DocType K>
    bool fetch(const dt::Date& date = dt::Date::ZERO) {
        // K is passed once more after the date as the reader's own argument. processRequest
        // forwards such extra arguments to each reader call.
        return importer->processRequest<K>(set, recording(recorder), date, K);
    }

    // Maps a runtime kind to its template instantiation. Only the four kinds the tables use are
    // covered; any other kind fails the test and returns false.
    bool fetch(DocType kind, const dt::Date& date = dt::Date::ZERO) {
        switch (kind) {
        case DocType::Invoice:
            return fetch<DocType::Invoice>(date);
        case DocType::AssemblyBuild:
            return fetch<DocType::AssemblyBuild>(date);
        case DocType::Estimate:
            return fetch<DocType::Estimate>(date);
        case DocType::Check:
            return fetch<DocType::Check>(date);
        default:
            ADD_FAILURE() << "no fetch for this kind in the tests";
            return false;
        }
    }

    // The request bodies logged since openWith cleared the log, in the order they were sent.
    static std::vector<nlohmann::json> sent() { return qbfc::callLog().requests(); }

    IMsgSetRequestPtr set;
    Recorder recorder;
};

// One table row: the kind, how many documents the company holds, and the list sizes the reader
// should get, in order.
struct FetchCase {
    DocType kind;
    int documents;
    std::vector<long> chunks;
};

TEST_F(DocumentQueries, CountsThenFetchesUpToAChunkInOneRequest) {
    // Up to one chunk, which is 5000 for invoices and 100 for assembly builds, the documents come
    // back in one plain fetch. Zero documents mean no reader call at all.
    const FetchCase cases[] = {
        {DocType::Invoice, 0, {}},        {DocType::Invoice, 1, {1}},
        {DocType::Invoice, 5000, {5000}}, {DocType::AssemblyBuild, 100, {100}},
        {DocType::Estimate, 3, {3}},      {DocType::Check, 2, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(docTypeNames[c.kind]) + " " + std::to_string(c.documents));
        // Closing first lets the next openWith start a new connection on a new company.
        importer->sessionManager->CloseConnection();
        recorder = {};
        openWith(c.kind, c.documents);

        EXPECT_TRUE(fetch(c.kind));
        EXPECT_EQ(recorder.chunks, c.chunks);
        EXPECT_EQ(recorder.refNumbers, refNumbers(c.documents));
        EXPECT_EQ(recorder.kinds, std::vector<DocType>(c.chunks.size(), c.kind));

        const auto requests = sent();
        // One count request, plus one fetch unless the count was zero.
        ASSERT_EQ(requests.size(), c.documents == 0 ? 1U : 2U);
        const nlohmann::json count = {{"type", kindNames[c.kind].request}, {"metaData", 1}};
        EXPECT_EQ(requests[0], count) << "a bare count: no include, date or chunk setting";
        if (c.documents > 0) {
            EXPECT_EQ(requests[1]["type"], kindNames[c.kind].request);
            // The plain fetch carries neither the count flag nor any iterator or chunk-size
            // setting.
            EXPECT_FALSE(requests[1].contains("metaData"));
            EXPECT_FALSE(requests[1].contains("iterator"));
            EXPECT_FALSE(requests[1].contains("iteratorID"));
            EXPECT_FALSE(requests[1].contains(maxReturnedKey(c.kind)));
        }
        // Both the count and the fetch are sent in their own set with onError 1.
        for (const auto& call : calls("DoRequests")) {
            EXPECT_EQ(call["onError"], 1);
            EXPECT_EQ(call["requests"].size(), 1U) << "each request alone in its set";
        }
    }
}

TEST_F(DocumentQueries, FetchesAboveAChunkThroughAnIterator) {
    // Above one chunk the documents come in chunks. 10001 invoices give 5000, 5000 and 1, and 250
    // assembly builds give 100, 100 and 50.
    const FetchCase cases[] = {
        {DocType::Invoice, 5001, {5000, 1}},     {DocType::Invoice, 10001, {5000, 5000, 1}},
        {DocType::AssemblyBuild, 101, {100, 1}}, {DocType::AssemblyBuild, 250, {100, 100, 50}},
        {DocType::Estimate, 5001, {5000, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(docTypeNames[c.kind]) + " " + std::to_string(c.documents));
        importer->sessionManager->CloseConnection();
        recorder = {};
        openWith(c.kind, c.documents);

        EXPECT_TRUE(fetch(c.kind));
        EXPECT_EQ(recorder.chunks, c.chunks);
        EXPECT_EQ(recorder.refNumbers, refNumbers(c.documents)) << "every document once, in order";

        const auto requests = sent();
        // One count request, then one request per chunk.
        ASSERT_EQ(requests.size(), c.chunks.size() + 1);
        EXPECT_EQ(requests[0]["metaData"], 1);
        // The chunk size is also the threshold above which a fetch becomes an iteration.
        const long chunkSize = c.kind == DocType::AssemblyBuild ? 100 : 5000;
        for (std::size_t i = 1; i < requests.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& chunk = requests[i];
            EXPECT_EQ(chunk["type"], kindNames[c.kind].request);
            EXPECT_EQ(chunk[maxReturnedKey(c.kind)], chunkSize);
            // The first chunk request starts the iteration with iterator 0. Later ones continue it
            // with iterator 1, and only those carry an iteratorID.
            EXPECT_EQ(chunk["iterator"], i == 1 ? 0 : 1);
            EXPECT_EQ(chunk.contains("iteratorID"), i > 1);
        }
        // Every Continue names the iteration that the Start began.
        if (requests.size() > 2) {
            const auto id = requests[2]["iteratorID"];
            EXPECT_FALSE(id.get<std::string>().empty());
            for (std::size_t i = 3; i < requests.size(); ++i) {
                EXPECT_EQ(requests[i]["iteratorID"], id);
            }
        }
    }
}

TEST_F(DocumentQueries, FurtherArgumentsReachEveryCallUnchanged) {
    // 5001 sales orders make two chunks, so the reader is called twice.
    openWith(DocType::SalesOrder, 5001);
    std::vector<std::pair<QbImporter::TxnsType, DocType>> seen;
    // This reader takes two extra arguments after the list, a TxnsType and then a DocType.
    const auto reader = [&seen](QbImporter&, const ISalesOrderRetListPtr& list,
                                QbImporter::TxnsType orders, DocType kind) {
        EXPECT_TRUE(list);
        seen.emplace_back(orders, kind);
    };
    // The arguments after the date are handed to the reader as given and in order, on every chunk.
    EXPECT_TRUE(importer->processRequest<DocType::SalesOrder>(
        set, reader, dt::Date::ZERO, QbImporter::TxnsType::SalesOrder, DocType::SalesOrder));
    const std::pair expected{QbImporter::TxnsType::SalesOrder, DocType::SalesOrder};
    EXPECT_EQ(seen, (std::vector{expected, expected}));
}

// The data query of each kind as createRequest builds it, as QuickBooks receives it.
template <DocType K>
nlohmann::json createdRequest(IQBSessionManagerPtr manager, IMsgSetRequestPtr set,
                              const dt::Date& date) {
    // createRequest builds into the given set. DoRequests then logs the set as sent, and the last
    // DoRequests entry holds its onError value and its request list.
    QbImporter::createRequest<K>(set, date);
    manager->DoRequests(set);
    return qbfc::callLog().calls("DoRequests").back();
}

// The settings each kind's data query should carry besides its type and from-date.
struct IncludeCase {
    DocType kind;
    nlohmann::json call;
    bool lineItems;
    bool componentLineItems;
    bool customFields;
};

TEST_F(DocumentQueries, EachKindsDataQueryGetsItsIncludeSettingsAndDate) {
    open(writeCompany({{"sites", nlohmann::json::array()}}));
    const auto build = [&]<DocType K>() {
        // A set holding another request and stopping on errors: both are replaced.
        IMsgSetRequestPtr used = importer->sessionManager->CreateMsgSetRequest("US", 13, 0);
        used->AppendCompanyQueryRq();
        // UNIX1970 becomes the from-date 25569, which is 1970-01-01 as an OLE automation day count
        // (days after 1899-12-30).
        return createdRequest<K>(importer->sessionManager, used, dt::Date::UNIX1970);
    };
    using enum DocType;
    // Each build runs on the same session and returns the logged call, so each row holds that
    // kind's request as QuickBooks received it.
    const IncludeCase cases[] = {
        {Invoice, build.operator()<Invoice>(), true, false, false},
        {SalesReceipt, build.operator()<SalesReceipt>(), true, false, false},
        {Bill, build.operator()<Bill>(), true, false, false},
        {ItemReceipt, build.operator()<ItemReceipt>(), true, false, false},
        {CreditCardCredit, build.operator()<CreditCardCredit>(), true, false, false},
        {CreditCardCharge, build.operator()<CreditCardCharge>(), true, false, false},
        {Check, build.operator()<Check>(), true, false, false},
        {CreditMemo, build.operator()<CreditMemo>(), true, false, false},
        {PurchaseOrder, build.operator()<PurchaseOrder>(), true, false, true},
        {SalesOrder, build.operator()<SalesOrder>(), true, false, true},
        {AssemblyBuild, build.operator()<AssemblyBuild>(), false, true, false},
        {InventoryAdjustment, build.operator()<InventoryAdjustment>(), false, false, false},
        {InventoryTransfer, build.operator()<InventoryTransfer>(), false, false, false},
        {Estimate, build.operator()<Estimate>(), true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(docTypeNames[c.kind]);
        EXPECT_EQ(c.call["onError"], 1);
        ASSERT_EQ(c.call["requests"].size(), 1U);
        nlohmann::json expected = {{"type", kindNames[c.kind].request},
                                   {fromDateKey(c.kind), 25569.0}};
        if (c.lineItems) {
            expected["IncludeLineItems"] = true;
        }
        if (c.componentLineItems) {
            expected["IncludeComponentLineItems"] = true;
        }
        if (c.customFields) {
            expected["OwnerIDList"] = {"0"};
        }
        // Comparing the whole object also shows that no other setting was added.
        EXPECT_EQ(c.call["requests"][0], expected);
    }
    // Fails when a DocType has no row in the table.
    EXPECT_EQ(std::size(cases), docTypeNames.size());
}

TEST_F(DocumentQueries, DateFilterFromAValidDateOnly) {
    // Document i is dated 2024-03-0(i+1): N0 on the 1st, N1 on the 2nd and N2 on the 3rd.
    const auto dated = [](int i) { return "2024-03-0" + std::to_string(i + 1); };
    struct DateCase {
        dt::Date date;
        std::optional<double> fromDate;
        std::vector<std::wstring> fetched;
    };
    // A zero date, an impossible day (February 30) and a year-1500 date each leave the filter out
    // and fetch everything. A valid date becomes its day count: 2024-03-02 is 45353 and leaves N1
    // and N2, while 2024-03-04 is 45355 and matches nothing.
    const DateCase cases[] = {
        {dt::Date::ZERO, std::nullopt, {L"N0", L"N1", L"N2"}},
        {ymd(2023, 2, 30), std::nullopt, {L"N0", L"N1", L"N2"}},
        {ymd(1500, 1, 1), std::nullopt, {L"N0", L"N1", L"N2"}},
        {dt::Date::UNIX1970, 25569.0, {L"N0", L"N1", L"N2"}},
        {ymd(2024, 3, 2), 45353.0, {L"N1", L"N2"}},
        {ymd(2024, 3, 4), 45355.0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date.toInt());
        importer->sessionManager->CloseConnection();
        recorder = {};
        openWith(DocType::Invoice, 3, dated);
        EXPECT_TRUE(fetch<DocType::Invoice>(c.date));
        EXPECT_EQ(recorder.refNumbers, c.fetched);
        const auto requests = sent();
        // When the count is zero, the fetch ends after the count request.
        ASSERT_EQ(requests.size(), c.fetched.empty() ? 1U : 2U);
        // The count and the fetch both carry the same from-date, or neither does.
        for (const auto& request : requests) {
            const auto key = fromDateKey(DocType::Invoice);
            ASSERT_EQ(request.contains(key), c.fromDate.has_value());
            if (c.fromDate) {
                EXPECT_EQ(request[key], *c.fromDate);
            }
        }
    }
}

TEST_F(DocumentQueries, MetaDataOnlyRequestsAppendWithoutClearing) {
    open(writeCompany());
    // This set starts with a company query and onError 0, unlike the sets createRequest resets.
    IMsgSetRequestPtr counts = importer->sessionManager->CreateMsgSetRequest("US", 13, 0);
    counts->AppendCompanyQueryRq();
    // Each call appends one count request. ZERO adds no from-date, as the PurchaseOrder entry
    // below shows.
    QbImporter::setMetaDataOnlyRq<DocType::PurchaseOrder>(counts, dt::Date::ZERO);
    QbImporter::setMetaDataOnlyRq<DocType::Invoice>(counts, ymd(2024, 3, 2));
    QbImporter::setMetaDataOnlyRq<DocType::AssemblyBuild>(counts, dt::Date::UNIX1970);
    QbImporter::setMetaDataOnlyRq<DocType::InventoryTransfer>(counts, dt::Date::UNIX1970);
    importer->sessionManager->DoRequests(counts);

    const auto call = calls("DoRequests").back();
    EXPECT_EQ(call["onError"], 0) << "the set's attributes are left alone";
    const nlohmann::json expected = {
        {{"type", "CompanyQueryRq"}},
        {{"type", "PurchaseOrderQueryRq"}, {"metaData", 1}},
        {{"type", "InvoiceQueryRq"}, {"metaData", 1}, {fromDateKey(DocType::Invoice), 45353.0}},
        {{"type", "BuildAssemblyQueryRq"},
         {"metaData", 1},
         {fromDateKey(DocType::AssemblyBuild), 25569.0}},
        {{"type", "TransferInventoryQueryRq"},
         {"metaData", 1},
         {fromDateKey(DocType::InventoryTransfer), 25569.0}},
    };
    // The company query stays first, and the counts follow in call order.
    EXPECT_EQ(call["requests"], expected);
}

TEST_F(DocumentQueries, AFailedCountFetchesNothing) {
    // An error, a warning and an informational status. Any of them on the count stops the fetch.
    const qbfc::Status failures[] = {
        {3100, L"Error", L"Broken"},
        {0, L"Warn", L"Odd"},
        {1, L"Info", L"Nothing"},
    };
    for (const auto& status : failures) {
        importer->sessionManager->CloseConnection();
        recorder = {};
        openWith(DocType::Invoice, 3);
        // The fault is set on the count, the first InvoiceQueryRq sent, so the second one is never
        // asked for.
        qbfc::faultPlan().add(qbfc::StatusFault("InvoiceQueryRq", status, 1));
        EXPECT_FALSE(fetch<DocType::Invoice>());
        EXPECT_TRUE(recorder.chunks.empty());
        EXPECT_EQ(sent().size(), 1U);
        EXPECT_EQ(importer->lastErrorText, L"") << "nothing is recorded";
    }
}

TEST_F(DocumentQueries, AFetchWithoutResultsGivesTheReaderNoList) {
    openWith(DocType::Invoice, 1);
    // Every try of the fetch comes back without detail. After ten tries the reader is called once
    // with a null list, and the fetch still reports success.
    qbfc::faultPlan().add(qbfc::MissingDetailFault(10, "InvoiceQueryRq"));
    EXPECT_TRUE(fetch<DocType::Invoice>());
    EXPECT_EQ(recorder.chunks, std::vector<long>{-1});
    EXPECT_EQ(sent().size(), 11U) << "the count, then ten tries of the fetch";
}

TEST_F(DocumentQueries, AChunkThatIsNotOkEndsTheIteration) {
    openWith(DocType::Invoice, 10001);
    // The first chunk comes back with a warning: its documents are read, then the loop ends
    // although QuickBooks reports more to come.
    qbfc::faultPlan().add(qbfc::StatusFault("InvoiceQueryRq", {0, L"Warn", L"Odd"}, 2));
    EXPECT_TRUE(fetch<DocType::Invoice>());
    EXPECT_EQ(recorder.chunks, std::vector<long>{5000});
    // Only the count and the Start were sent; the remaining 5001 documents are never asked for.
    EXPECT_EQ(sent().size(), 2U);
}

TEST_F(DocumentQueries, ReaderExceptionsPassThroughAfterEarlierChunks) {
    openWith(DocType::Invoice, 10001);
    Recorder& seen = recorder;
    const auto reader = [&seen](QbImporter& importer, const IInvoiceRetListPtr& list,
                                DocType kind) {
        // The first chunk is recorded normally, and the call for the second chunk throws.
        if (!seen.chunks.empty()) {
            throw std::runtime_error("reader failed");
        }
        recording(seen)(importer, list, kind);
    };
    // processRequest lets the reader's exception out rather than catching it.
    EXPECT_THROW(
        importer->processRequest<DocType::Invoice>(set, reader, dt::Date::ZERO, DocType::Invoice),
        std::runtime_error);
    // The 5000 documents recorded before the failure stay recorded.
    EXPECT_EQ(recorder.chunks, std::vector<long>{5000});
    EXPECT_EQ(sent().size(), 3U) << "nothing is asked for after the failure";
}

// A session manager that passes everything to the stand-in but makes every answer claim
// success with one more document to come, as an iteration that never ends would.
class EndlessIteration : public com::ComObject<IQBSessionManager> {
public:
    // Holds the session the importer already had. The connection, session and set-creation calls
    // below pass straight to it.
    explicit EndlessIteration(IQBSessionManagerPtr real) : real_(std::move(real)) {}

    HRESULT raw_OpenConnection2(BSTR id, BSTR name, long type) override {
        return real_->raw_OpenConnection2(id, name, type);
    }
    HRESULT raw_BeginSession(BSTR file, long mode) override {
        return real_->raw_BeginSession(file, mode);
    }
    HRESULT raw_EndSession() override { return real_->raw_EndSession(); }
    HRESULT raw_CloseConnection() override { return real_->raw_CloseConnection(); }
    HRESULT raw_CreateMsgSetRequest(BSTR country, short major, short minor,
                                    IMsgSetRequest** request) override {
        return real_->raw_CreateMsgSetRequest(country, major, minor, request);
    }
    HRESULT get_QBAuthPreferences(IQBAuthPreferences** preferences) override {
        return real_->get_QBAuthPreferences(preferences);
    }
    // After 100 sends it answers with a null response and S_OK. Otherwise the real answer is
    // wrapped, so each of its responses reports success and one document remaining.
    HRESULT raw_DoRequests(IMsgSetRequest* request, IMsgSetResponse** response) override {
        // A runaway loop fails the test instead of hanging it.
        if (++sends_ > 100) {
            *response = nullptr;
            return S_OK;
        }
        const HRESULT hr = real_->raw_DoRequests(request, response);
        // Constructing the smart pointer with false adopts the reference the real call returned
        // without adding one. Detach then hands the wrapper's only reference to the caller, which
        // leaves the caller owning the wrapper and the wrapper owning the real answer.
        if (SUCCEEDED(hr) && *response) {
            *response = com::makeObject<Answer>(IMsgSetResponsePtr(*response, false)).Detach();
        }
        return hr;
    }

private:
    // Reports code 0, severity Info and one document remaining, whatever the real status is.
    // Message, detail, count and iterator ID come from the real response, so the documents and the
    // iteration ID stay real.
    class Response : public com::ComObject<IResponse> {
    public:
        explicit Response(IResponsePtr real) : real_(std::move(real)) {}
        HRESULT get_StatusCode(long* code) override {
            *code = 0;
            return S_OK;
        }
        HRESULT get_StatusSeverity(BSTR* severity) override {
            *severity = SysAllocString(L"Info");
            return S_OK;
        }
        HRESULT get_StatusMessage(BSTR* message) override {
            return real_->get_StatusMessage(message);
        }
        HRESULT get_Detail(IQBBase** detail) override { return real_->get_Detail(detail); }
        HRESULT get_retCount(long* count) override { return real_->get_retCount(count); }
        HRESULT get_iteratorRemainingCount(long* remaining) override {
            *remaining = 1;
            return S_OK;
        }
        HRESULT get_iteratorID(BSTR* id) override { return real_->get_iteratorID(id); }

    private:
        IResponsePtr real_;
    };

    // Wraps each response taken from the list in the same way and leaves the count unchanged.
    class Responses : public com::ComObject<IResponseList> {
    public:
        explicit Responses(IResponseListPtr real) : real_(std::move(real)) {}
        HRESULT get_Count(long* count) override { return real_->get_Count(count); }
        HRESULT raw_GetAt(long index, IResponse** response) override {
            const HRESULT hr = real_->raw_GetAt(index, response);
            if (SUCCEEDED(hr) && *response) {
                *response = com::makeObject<Response>(IResponsePtr(*response, false)).Detach();
            }
            return hr;
        }

    private:
        IResponseListPtr real_;
    };

    // The outermost wrapper: its response list hands out wrapped responses.
    class Answer : public com::ComObject<IMsgSetResponse> {
    public:
        explicit Answer(IMsgSetResponsePtr real) : real_(std::move(real)) {}
        HRESULT get_ResponseList(IResponseList** list) override {
            const HRESULT hr = real_->get_ResponseList(list);
            if (SUCCEEDED(hr) && *list) {
                *list = com::makeObject<Responses>(IResponseListPtr(*list, false)).Detach();
            }
            return hr;
        }

    private:
        IMsgSetResponsePtr real_;
    };

    IQBSessionManagerPtr real_;
    // Counts the DoRequests calls made through this wrapper, for the cap of 100.
    int sends_ = 0;
};

TEST_F(DocumentQueries, AnIterationNeverRunsPastTheCountedChunksAndOneMore) {
    // 5001 invoices are counted as two chunks of at most 5000.
    openWith(DocType::Invoice, 5001);
    // Installed after openWith, so the company is opened through the real session and the wrapper
    // sees only the fetch.
    importer->sessionManager = IQBSessionManagerPtr(
        com::makeObject<EndlessIteration>(importer->sessionManager).GetInterfacePtr());
    EXPECT_TRUE(fetch<DocType::Invoice>());
    // Two chunks were counted: the Start, one Continue and one more Continue, whose iteration
    // has ended (it is sent ten times for want of a result) — then the loop gives up.
    EXPECT_EQ(recorder.chunks, (std::vector<long>{5000, 1, -1}));
    const auto requests = sent();
    ASSERT_EQ(requests.size(), 1U + 1U + 1U + 10U);
    // The fetch begins by starting an iteration, and even the last try is still a Continue.
    EXPECT_EQ(requests[1]["iterator"], 0);
    EXPECT_EQ(requests.back()["iterator"], 1);
}

} // namespace
