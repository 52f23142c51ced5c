/*
 * Runs an import: QbImporter::import stores the dates, the grouper and the dialog flag, opens the
 * connection, and hands sendImportRequests a PagingImport whose hooks read each answer and then
 * page what was read.
 */
#include "proxy/import_requests.h"
#include "proxy/qb_importer.h"

#include <functional>

namespace {

// Reads every answer and pages what it appended: the import holds the records of no more than
// one response at a time.
struct PagingImport {
    QbImporter& importer;

    void lists(IMsgSetRequestPtr& request) {
        importer.readItemsLocations(request);
        importer.pageReadRecords();
    }
    template <class Reader>
    auto reader(Reader read) {
        // The lambda keeps its own copy of read; std::invoke accepts a member function pointer as
        // well as any other callable.
        return [read](QbImporter& to, const auto& list, const auto&... args) {
            std::invoke(read, to, list, args...);
            to.pageReadRecords();
        };
    }
    void adjustments(const IResponsePtr& response) {
        importer.readInventoryAdjustmentOrders(response);
        importer.pageReadRecords();
    }
    // Transfers are not paged here; their records stay until stockMovesRead pages them.
    void transfers(const IResponsePtr& response) { importer.readInventoryTransferOrders(response); }
    void stockMovesRead() { importer.pageReadRecords(); }
};

} // namespace

void QbImporter::import(const wchar_t* companyFile, const dt::Date& from,
                        const dt::Date& ordersFromDate, const im::DateGrouper& dateGrouper,
                        bool dialog) {
    startDate = from;
    // Only the address is kept, so dateGrouper must outlive every use of grouper.
    grouper = &dateGrouper;
    forceDialog = dialog;
    const Connection connection(*this, companyFile);
    PagingImport paging{*this};
    sendImportRequests(*this, ordersFromDate, paging);
}
