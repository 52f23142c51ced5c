#include "proxy/document_queries.h"
#include "proxy/qb_importer.h"
#include "proxy/qbfc_constants.h"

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

    using enum DocType;
    processRequest<PurchaseOrder>(request, &QbImporter::readOrders<IPurchaseOrderRetList>,
                                  dt::Date::ZERO, TxnsType::PurchaseOrder, PurchaseOrder);
    processRequest<Invoice>(request, &QbImporter::createHistoryByLocations<IInvoiceRetList>,
                            startDate, Invoice);
    processRequest<SalesReceipt>(request,
                                 &QbImporter::createHistoryByLocations<ISalesReceiptRetList>,
                                 startDate, SalesReceipt);
    processRequest<Bill>(request, &QbImporter::createHistoryByLocations<IBillRetList>, startDate,
                         Bill);
    processRequest<ItemReceipt>(request, &QbImporter::createHistoryByLocations<IItemReceiptRetList>,
                                startDate, ItemReceipt);
    processRequest<CreditCardCredit>(
        request, &QbImporter::createHistoryByLocations<ICreditCardCreditRetList>, startDate,
        CreditCardCredit);
    processRequest<CreditCardCharge>(
        request, &QbImporter::createHistoryByLocations<ICreditCardChargeRetList>, startDate,
        CreditCardCharge);
    processRequest<Check>(request, &QbImporter::createHistoryByLocations<ICheckRetList>, startDate,
                          Check);
    processRequest<CreditMemo>(request, &QbImporter::createHistoryByLocations<ICreditMemoRetList>,
                               startDate, CreditMemo);
    processRequest<AssemblyBuild>(request, &QbImporter::readAssemblyBuilds, startDate,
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
        if (sitesUsed) {
            readInventoryTransferOrders(responses->GetAt(1));
        }
    }

    processRequest<SalesOrder>(request, &QbImporter::readOrders<ISalesOrderRetList>, ordersFromDate,
                               TxnsType::SalesOrder, SalesOrder);
    processRequest<Estimate>(request, &QbImporter::readOrders<IEstimateRetList>, dt::Date::ZERO,
                             TxnsType::Estimate, Estimate);
}
