#pragma once
// The import's requests in their fixed order. What is done with each answer is left to a
// visitor, so that the import (reading and paging) and the benchmark's floors (walking the
// answers, or reading without paging) send exactly the same requests.

#include "proxy/document_queries.h"
#include "proxy/qb_importer.h"
#include "proxy/qbfc_constants.h"

// The visitor gives:
//   lists(request)          the list requests and their answers (items, sites, quantities);
//   reader(readFunction)    what processRequest calls with each answer's list;
//   adjustments(response)   the inventory adjustments' answer;
//   transfers(response)     the inventory transfers' answer (only when sites are used);
//   stockMovesRead()        after both.
// The importer's startDate is the history's start.
template <class Visitor>
void sendImportRequests(QbImporter& importer, const dt::Date& ordersFromDate, Visitor& visitor) {
    const dt::Date& from = importer.startDate;
    IMsgSetRequestPtr request;
    importer.sitesUsed = importer.locationsAreUsed(request);
    importer.sampleCompany = importer.isSampleCompany(request);
    importer.caclulateTotalTxnsImport(request);
    visitor.lists(request);

    using enum DocType;
    using Txns = QbImporter::TxnsType;
    importer.processRequest<PurchaseOrder>(
        request, visitor.reader(&QbImporter::readOrders<IPurchaseOrderRetList>), dt::Date::ZERO,
        Txns::PurchaseOrder, PurchaseOrder);
    importer.processRequest<Invoice>(
        request, visitor.reader(&QbImporter::createHistoryByLocations<IInvoiceRetList>), from,
        Invoice);
    importer.processRequest<SalesReceipt>(
        request, visitor.reader(&QbImporter::createHistoryByLocations<ISalesReceiptRetList>), from,
        SalesReceipt);
    importer.processRequest<Bill>(
        request, visitor.reader(&QbImporter::createHistoryByLocations<IBillRetList>), from, Bill);
    importer.processRequest<ItemReceipt>(
        request, visitor.reader(&QbImporter::createHistoryByLocations<IItemReceiptRetList>), from,
        ItemReceipt);
    importer.processRequest<CreditCardCredit>(
        request, visitor.reader(&QbImporter::createHistoryByLocations<ICreditCardCreditRetList>),
        from, CreditCardCredit);
    importer.processRequest<CreditCardCharge>(
        request, visitor.reader(&QbImporter::createHistoryByLocations<ICreditCardChargeRetList>),
        from, CreditCardCharge);
    importer.processRequest<Check>(
        request, visitor.reader(&QbImporter::createHistoryByLocations<ICheckRetList>), from, Check);
    importer.processRequest<CreditMemo>(
        request, visitor.reader(&QbImporter::createHistoryByLocations<ICreditMemoRetList>), from,
        CreditMemo);
    importer.processRequest<AssemblyBuild>(request, visitor.reader(&QbImporter::readAssemblyBuilds),
                                           from, AssemblyBuild);

    // Adjustments and transfers come whole in one set of their own.
    request->ClearRequests();
    request->GetAttributes()->PutOnError(qbc::onErrorContinue);
    {
        const IInventoryAdjustmentQueryPtr adjustments =
            request->AppendInventoryAdjustmentQueryRq();
        adjustments->GetIncludeLineItems()->SetValue(VARIANT_TRUE);
        QbImporter::setStartDate<InventoryAdjustment>(adjustments, from);
        if (importer.sitesUsed) {
            const ITransferInventoryQueryPtr transfers = request->AppendTransferInventoryQueryRq();
            transfers->GetIncludeLineItems()->SetValue(VARIANT_TRUE);
            QbImporter::setStartDate<InventoryTransfer>(transfers, from);
        }
        const IMsgSetResponsePtr answer = importer.sessionManager->DoRequests(request);
        const IResponseListPtr responses = answer->GetResponseList();
        visitor.adjustments(responses->GetAt(0));
        if (importer.sitesUsed) {
            visitor.transfers(responses->GetAt(1));
        }
    }
    visitor.stockMovesRead();

    importer.processRequest<SalesOrder>(request,
                                        visitor.reader(&QbImporter::readOrders<ISalesOrderRetList>),
                                        ordersFromDate, Txns::SalesOrder, SalesOrder);
    importer.processRequest<Estimate>(request,
                                      visitor.reader(&QbImporter::readOrders<IEstimateRetList>),
                                      dt::Date::ZERO, Txns::Estimate, Estimate);
}
