#pragma once
// The proxy's one QuickBooks importer and exporter: it holds the session manager through which
// every QuickBooks request goes, the text and code of the last QuickBooks error, the settings of
// the running import or export, and the record vectors that the readers fill and the page
// builder empties. Used on one thread only.

#include "common/u_DateTime.h"
#include "platform/qbfc/qbfc16.h"
#include "proxy/doc_query_traits.h"
#include "proxy/doc_types.h"
#include "proxy/export_result.h"
#include "proxy/import_records.h"
#include "proxy/reply.h"
#include "proxy/result_pages.h"

#include <cstdint>
#include <deque>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace im {
class DateGrouper;
}

class QbImporter {
public:
    // The kind of order handed to the order readers.
    enum class TxnsType : std::int32_t { SalesOrder, PurchaseOrder, Estimate };

    // The responses of a message set that were not OK.
    struct FailedResponses {
        std::unordered_set<std::uint64_t> ids; // positions in the set, from 0
        std::wstring message;                  // the first non-empty status message among them
    };

    // One connection and session on a company file, open for the object's whole life.
    class Connection {
    public:
        // Clears the importer's last error text, then opens both or throws: EQb (through
        // setError) when QuickBooks refuses, _com_error when there is no session manager.
        // Whatever was opened is closed again before the exception leaves.
        Connection(QbImporter& importer, const wchar_t* companyFile);
        ~Connection();
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;

        // Ends the session and closes the connection; failures are only reported.
        void closeSession() noexcept;

    private:
        void open(const wchar_t* companyFile);

        QbImporter* importer_;
    };

    // Creates the session manager; COM must be initialised on this thread. Raises _com_error
    // when the manager cannot be created, except for E_NOINTERFACE, which leaves it null (every
    // later use then raises _com_error with E_POINTER).
    QbImporter();
    QbImporter(const QbImporter&) = delete;
    QbImporter& operator=(const QbImporter&) = delete;

    // Stores hr as the last error code and, for a code of qbErrorsDescription, its text as the
    // last error text; any other code gets a text naming it. Then reactToError().
    [[noreturn]] void setError(long hr);
    // Writes the last error text and a line end to standard output and throws EQb with it.
    [[noreturn]] void reactToError();

    // Status code 0 and severity exactly "Info". Raises _com_error(E_POINTER) for a null
    // response.
    static bool responseOkNe(IResponsePtr response);
    // True for an OK response; otherwise records its status code and message (a missing message
    // as empty) as the last error and throws EQb through reactToError().
    bool responseOK(IResponsePtr response);
    // responseOK for every response of the set, in order.
    bool checkResponses(IMsgSetResponsePtr responses);
    // The responses that are not OK; a response that cannot be read counts as failed, a missing
    // status message as empty. Raises _com_error(E_POINTER) for a null set or response list.
    static FailedResponses getFailedResponsesIds(IMsgSetResponsePtr responses);

    // Sends the set and leaves its first response in response; sends again while that response
    // has no Detail, at most 10 sends in all. Raises _com_error(E_POINTER) for a missing answer,
    // response list or response.
    void sendRequest(IResponsePtr& response, IMsgSetRequestPtr request);

    // Document queries (defined in document_queries.h, which callers include).
    //
    // Counts the documents of kind K from the date (no date filter for a date that is not
    // valid), then fetches them in one request, or through an iterator in chunks of the kind's
    // chunk size when there are more, handing each response's result list to the reader:
    // reader(*this, list, args...), where list is null when the response has none (a member
    // function of QbImporter taking the list and args fits). Returns whether the count
    // succeeded. Clears and refills set for every request.
    template <DocType K, class Reader, class... Args>
    bool processRequest(IMsgSetRequestPtr set, Reader reader, const dt::Date& date,
                        const Args&... args);
    // Clears set and makes its one request the data query of kind K: the kind's include
    // settings and the date filter.
    template <DocType K>
    static DocQueryPtr<K> createRequest(IMsgSetRequestPtr set, const dt::Date& date);
    // Sets the query's from-date when the date is valid.
    template <DocType K>
    static void setStartDate(const DocQueryPtr<K>& query, const dt::Date& date);
    // The response's Detail as a List (null when absent or another kind), handed to the reader.
    template <class List, class Reader, class... Args>
    void processResponse(const IResponsePtr& response, Reader& reader, const Args&... args);
    // Appends a count-only query of kind K to set, from the date unless it is the zero date;
    // sends nothing.
    template <DocType K>
    static void setMetaDataOnlyRq(IMsgSetRequestPtr set, const dt::Date& date);

    // The parts of a kind's query that processRequest sets: each has a static run(query).
    template <DocType K>
    struct GetORDateRangeFilter;
    template <DocType K>
    struct GetMaxReturned;
    template <DocType K>
    struct SetIncludeLineItems;
    template <DocType K>
    struct SetIncludeComponentLineItems;
    template <DocType K>
    struct SetIncludeCustomFields;

    // List and item readers, the import driver, order export.
    //
    // The lists: one set with the item, assembly, currency and (with sites) site queries, and
    // with sites a second one for the on-hand quantities per site.
    void readItemsLocations(IMsgSetRequestPtr request);
    // Active and inactive entries; return the query they were given.
    static IItemInventoryQueryPtr setItemsRequest(IItemInventoryQueryPtr query);
    static IItemInventoryAssemblyQueryPtr
    setAssembliesRequest(IItemInventoryAssemblyQueryPtr query);
    // The response's Detail as ListPtr (IItemInventoryRetListPtr or
    // IItemInventoryAssemblyRetListPtr); null when absent or of another kind.
    template <class ListPtr>
    static ListPtr getItemInventoryList(const IResponsePtr& response);
    // One ItemInfo per item or assembly of an OK response (the same two ListPtr types).
    template <class ListPtr>
    void readItemsInfo(const IResponsePtr& response);
    // Each appends one record per usable entry of an OK response and nothing otherwise.
    void readBOMs(IResponsePtr response);
    void readCurrencies(IResponsePtr response);
    void readLocations(IResponsePtr response);
    void readOnHandByLocations(IResponsePtr response);

    // Reads the whole company file into the record vectors, which it never clears; throws what
    // the connection, QuickBooks and the readers throw, keeping what was read before.
    void import(const wchar_t* companyFile, const dt::Date& startDate,
                const dt::Date& ordersFromDate, const im::DateGrouper& grouper, bool forceDialog);
    // Writes out the full pages of 200 records that the record vectors hold and removes their
    // records; the import calls it after each response, so that it never holds all its records.
    void pageReadRecords();
    // The result messages of the records read (pages of at most 200 records, kind after kind,
    // then {"importFinished": true}), each as its frame text: the pages made while reading, then
    // those of the records still held. Empties the record vectors and gives their memory back.
    std::deque<FrameText> extractSerialized();
    // Replaces request with a new set of the newest version; true when a site query succeeds.
    bool locationsAreUsed(IMsgSetRequestPtr& request);
    bool isSampleCompany(IMsgSetRequestPtr& request);
    // Counts everything the import reads into totalTxns.first.
    void caclulateTotalTxnsImport(IMsgSetRequestPtr request);
    void updateTotalTxns(IResponsePtr response, const std::wstring& label);
    // Whether a connection and session can be opened on the file; closes them again.
    bool connect(const wchar_t* companyFile);

    // One line of a purchase order to create.
    struct PurchaseOrderItem {
        std::uint64_t id = 0;
        std::wstring itemFullName;
        double quantity = 0;
        std::wstring siteLocation; // empty for none
        dt::Date arrivalDate;
    };
    // Site (empty for none) -> vendor -> lines in entry order.
    using PurchaseOrderPlan =
        std::map<std::wstring, std::map<std::wstring, std::vector<PurchaseOrderItem>>>;
    // The items of the company by item code (own name).
    struct ItemIndex {
        std::map<std::wstring, ItemInfo> byCode;
        // Codes that more than one item carries: such an entry names no item for certain.
        std::set<std::wstring> ambiguous;
        const ItemInfo* find(const std::wstring& code) const;
    };
    // One add request of a set: the ids of the entries it carries, and what it asks for
    // ("the purchase order for vendor "V" at site "S"") to name it when it is refused.
    struct AddRequest {
        std::vector<std::uint64_t> ids;
        std::wstring what;
    };
    // The add requests of a set, in order.
    using RequestIds = std::vector<AddRequest>;

    // Creates the purchase orders (one per site and vendor) and assembly builds of the entries.
    im::QbProxyExportResult createOrders(const std::vector<QbEntry>& entries, const dt::Date& date,
                                         const wchar_t* companyFile, bool readClass);
    PurchaseOrderPlan createPOs(const std::vector<QbEntry>& entries,
                                const std::wstring& defaultSite, const ItemIndex& index) const;
    void addPOsQuery(IMsgSetRequestPtr request, const PurchaseOrderPlan& plan,
                     RequestIds& requestIds) const;
    RequestIds addMOsQuery(const std::vector<QbEntry>& entries, const std::wstring& defaultSite,
                           const ItemIndex& index, IMsgSetRequestPtr request) const;
    // Takes the class of the first purchase order with lines, a named vendor and a class.
    void readPOClass(const IPurchaseOrderRetListPtr& list);
    // The names of the active top-level sites, in name order.
    static std::set<std::wstring> readActiveLocations(IResponsePtr response);
    // The first active top-level site by name, or empty.
    std::wstring getFirstActiveLocation();

    // Document readers (proxy/readers/). Each appends records to the vectors below and never
    // clears them; a null list appends nothing.
    //
    // The kind-specific choices of the readers, held in each kind's traits (readers/).
    // DocumentSite: the site from the document, the location from the line.
    enum class GetLocationMethod : std::int32_t { DocumentSite, LineSite };
    enum class GetVendorMethod : std::int32_t { None, VendorRef };
    enum class GetIsPendingMethod : std::int32_t { NotPending, IsPending };
    enum class GetCustomerMethod : std::int32_t { None, CustomerAndAddress };

    // The full names of the site and site location that a line moves stock at; empty when
    // QuickBooks names none.
    struct InventorySiteRef {
        std::wstring site;
        std::wstring siteLocation;
    };

    // The plain item lines of a document's line list in order, item groups expanded in place
    // (readers/items_list_iterator.h).
    template <class LineList, class Line>
    class ItemsListIterator;
    // The plain line of entry index (null for an item group), and the line list of the entry's
    // item group (null for a plain line or a group without lines). Both raise
    // _com_error(E_POINTER) when the list gives no entry. Defined in readers/line_lists.h.
    template <class LineList>
    static auto getItem(const _com_ptr_t<LineList>& list, long index);
    template <class LineList>
    static auto getGroupItemList(_com_ptr_t<LineList> list, int index);

    // Field readers (readers/field_readers.h, .cpp). isPending needs the element present;
    // isPendingNull says whether it is absent.
    template <class Document>
    static bool isPendingNull(const _com_ptr_t<Document>& document);
    template <class Document>
    static bool isPending(const _com_ptr_t<Document>& document);
    // The whole full name of the customer or vendor; empty without one. A null text is empty
    // for the customer, whom nothing requires, and an error for the vendor.
    template <class Document>
    static std::wstring getCustomer(const _com_ptr_t<Document>& document);
    static std::wstring getVendor(const IPurchaseOrderRetPtr& order);
    // {received or invoiced, ordered}: the ordered quantity whenever Quantity is present, a
    // missing received or invoiced quantity as 0; an estimate line's first value is always 0.
    static std::pair<double, double> getBackOrderQty(const IPurchaseOrderLineRetPtr& line);
    static std::pair<double, double> getBackOrderQty(const ISalesOrderLineRetPtr& line);
    static std::pair<double, double> getBackOrderQty(const IEstimateLineRetPtr& line);
    // ExpectedDate, ShipDate, and an estimate's TxnDate.
    static dt::Date getExpectedDate(const IPurchaseOrderRetPtr& order);
    static dt::Date getExpectedDate(const ISalesOrderRetPtr& order);
    static dt::Date getExpectedDate(const IEstimateRetPtr& estimate);
    // The OLE date's whole days as a date; the zero date for a null value.
    template <class DateValue>
    static dt::Date getDate(_com_ptr_t<DateValue> value);

    // Sites (readers/site_refs.h): both from one object (a line, or a build); the site from the
    // document and the location from the line; a transfer's destination and origin.
    template <class Object>
    static InventorySiteRef locationOfItem(const _com_ptr_t<Object>& object);
    template <class Document, class Line>
    static InventorySiteRef locationOfDocItem(const _com_ptr_t<Document>& document,
                                              const _com_ptr_t<Line>& line);
    static InventorySiteRef toLocationOf(const ITransferInventoryRetPtr& transfer,
                                         const ITransferInventoryLineRetPtr& line);
    static InventorySiteRef fromLocationOf(const ITransferInventoryRetPtr& transfer,
                                           const ITransferInventoryLineRetPtr& line);

    // The readers that processRequest calls; the DocType is the kind being read. Instances:
    // readOrders<IPurchaseOrderRetList> (TxnsType::PurchaseOrder), <ISalesOrderRetList>
    // (SalesOrder), <IEstimateRetList> (Estimate); createHistoryByLocations<IInvoiceRetList>,
    // <ISalesReceiptRetList>, <IBillRetList>, <IItemReceiptRetList>, <ICreditCardCreditRetList>,
    // <ICreditCardChargeRetList>, <ICheckRetList>, <ICreditMemoRetList>.
    template <class RetList>
    void readOrders(const _com_ptr_t<RetList>& list, TxnsType type, const DocType& kind);
    template <class RetList>
    void createHistoryByLocations(_com_ptr_t<RetList> list, const DocType& kind);
    // One record per build, then one per component line.
    void readAssemblyBuilds(IBuildAssemblyRetListPtr builds,
                            const DocType& kind = DocType::AssemblyBuild);
    // The import's own adjustment and transfer responses; nothing unless responseOkNe.
    void readInventoryAdjustmentOrders(const IResponsePtr& response,
                                       const DocType& kind = DocType::InventoryAdjustment);
    void readInventoryTransferOrders(const IResponsePtr& response,
                                     const DocType& kind = DocType::InventoryTransfer);

    // Records.
    std::vector<ItemInfo> items;
    std::vector<Bom> boms;
    std::vector<Currency> currencies;
    std::vector<Location> locations;
    std::vector<OnHand> onHands;
    std::vector<PurchaseOrder> purchaseOrders;
    std::vector<SalesOrder> salesOrders; // estimates too
    std::vector<Transaction> transactions;
    std::vector<ManufactureOrder> manufactureOrders;
    std::vector<InventoryAdjustments> inventoryAdjustments;
    std::vector<TransferOrder> transferOrders;
    // The pages written out so far, which extractSerialized hands on.
    ResultPages resultPages;

    // The last QuickBooks error; the "connect" failure reply sends the text.
    std::wstring lastErrorText;
    HRESULT lastErrorCode = 0;

    // The running import or export.
    dt::Date startDate;
    bool forceDialog = false; // asks QuickBooks for its authorisation dialog on connecting
    const im::DateGrouper* grouper = nullptr;

    IQBSessionManagerPtr sessionManager;

    // Facts of the open company file.
    bool sitesUsed = false;
    std::pair<std::uint64_t, std::uint64_t> totalTxns{0, 0};
    bool sampleCompany = false;
    std::wstring poClass;
};
