#include "proxy/document_queries.h"
#include "proxy/qb_importer.h"
#include "proxy/qbfc_constants.h"

#include <functional>

namespace {

// The reader followed by the paging of what it appended: the import holds the records of no
// more than one response at a time.
template <class Reader>
auto paging(Reader reader) {
    return [reader](QbImporter& importer, const auto& list, const auto&... args) {
        std::invoke(reader, importer, list, args...);
        importer.pageReadRecords();
    };
}

} // namespace

void QbImporter::import(const wchar_t* companyFile, const dt::Date& from,
                        const dt::Date& ordersFromDate, const im::DateGrouper& dateGrouper,
                        bool dialog) {
    startDate = from;
    grouper = &dateGrouper;
    forceDialog = dialog;
    const Connection connection(*this, companyFile);

    IMsgSetRequestPtr request;
    sitesUsed = locationsAreUsed(request);
    sampleCompany = isSampleCompany(request);
    caclulateTotalTxnsImport(request);
    readItemsLocations(request);
    pageReadRecords();

    using enum DocType;
    processRequest<PurchaseOrder>(request, paging(&QbImporter::readOrders<IPurchaseOrderRetList>),
                                  dt::Date::ZERO, TxnsType::PurchaseOrder, PurchaseOrder);
    processRequest<Invoice>(request, paging(&QbImporter::createHistoryByLocations<IInvoiceRetList>),
                            startDate, Invoice);
    processRequest<SalesReceipt>(
        request, paging(&QbImporter::createHistoryByLocations<ISalesReceiptRetList>), startDate,
        SalesReceipt);
    processRequest<Bill>(request, paging(&QbImporter::createHistoryByLocations<IBillRetList>),
                         startDate, Bill);
    processRequest<ItemReceipt>(request,
                                paging(&QbImporter::createHistoryByLocations<IItemReceiptRetList>),
                                startDate, ItemReceipt);
    processRequest<CreditCardCredit>(
        request, paging(&QbImporter::createHistoryByLocations<ICreditCardCreditRetList>), startDate,
        CreditCardCredit);
    processRequest<CreditCardCharge>(
        request, paging(&QbImporter::createHistoryByLocations<ICreditCardChargeRetList>), startDate,
        CreditCardCharge);
    processRequest<Check>(request, paging(&QbImporter::createHistoryByLocations<ICheckRetList>),
                          startDate, Check);
    processRequest<CreditMemo>(request,
                               paging(&QbImporter::createHistoryByLocations<ICreditMemoRetList>),
                               startDate, CreditMemo);
    processRequest<AssemblyBuild>(request, paging(&QbImporter::readAssemblyBuilds), startDate,
                                  AssemblyBuild);

    // Adjustments and transfers come whole in one set of their own.
    request->ClearRequests();
    request->GetAttributes()->PutOnError(qbc::onErrorContinue);
    {
        const IInventoryAdjustmentQueryPtr adjustments =
            request->AppendInventoryAdjustmentQueryRq();
        adjustments->GetIncludeLineItems()->SetValue(VARIANT_TRUE);
        setStartDate<InventoryAdjustment>(adjustments, startDate);
        if (sitesUsed) {
            const ITransferInventoryQueryPtr transfers = request->AppendTransferInventoryQueryRq();
            transfers->GetIncludeLineItems()->SetValue(VARIANT_TRUE);
            setStartDate<InventoryTransfer>(transfers, startDate);
        }
        const IMsgSetResponsePtr answer = sessionManager->DoRequests(request);
        const IResponseListPtr responses = answer->GetResponseList();
        readInventoryAdjustmentOrders(responses->GetAt(0));
        pageReadRecords();
        if (sitesUsed) {
            readInventoryTransferOrders(responses->GetAt(1));
        }
    }
    pageReadRecords();

    processRequest<SalesOrder>(request, paging(&QbImporter::readOrders<ISalesOrderRetList>),
                               ordersFromDate, TxnsType::SalesOrder, SalesOrder);
    processRequest<Estimate>(request, paging(&QbImporter::readOrders<IEstimateRetList>),
                             dt::Date::ZERO, TxnsType::Estimate, Estimate);
}
