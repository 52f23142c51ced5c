/*
 * Holds QbImporter's checks on the open company and its count of what an import will read. Each
 * check clears the message set, tells QuickBooks to continue past a failing request, sends the set
 * and reads the first response, or every response when counting. locationsAreUsed is the one that
 * obtains a message set: it replaces the caller's with one from GetLatestMsgSetRequest, which the
 * other calls then take as given.
 */
#include "proxy/document_queries.h"
#include "proxy/qb_importer.h"
#include "proxy/qb_version.h"
#include "proxy/qbfc_constants.h"

namespace {

void prepare(const IMsgSetRequestPtr& request) {
    request->ClearRequests();
    request->GetAttributes()->PutOnError(qbc::onErrorContinue);
}

IResponsePtr firstResponse(IQBSessionManagerPtr& manager, const IMsgSetRequestPtr& request) {
    const IMsgSetResponsePtr answer = manager->DoRequests(request);
    return answer->GetResponseList()->GetAt(0);
}

} // namespace

// The answer is only whether responseOkNe accepts the site query's response; no site is read from
// it.
bool QbImporter::locationsAreUsed(IMsgSetRequestPtr& request) {
    request = GetLatestMsgSetRequest(sessionManager).first;
    prepare(request);
    request->AppendInventorySiteQueryRq();
    return responseOkNe(firstResponse(sessionManager, request));
}

bool QbImporter::isSampleCompany(IMsgSetRequestPtr& request) {
    prepare(request);
    request->AppendCompanyQueryRq();
    const IResponsePtr response = firstResponse(sessionManager, request);
    if (!responseOkNe(response)) {
        return false;
    }
    // Assigning the detail to ICompanyRetPtr queries it for that interface; a detail of another
    // kind leaves the pointer null.
    const ICompanyRetPtr company = response->GetDetail();
    if (!company) {
        return false;
    }
    // An absent flag counts as not a sample company.
    const IQBBoolTypePtr sample = company->GetIsSampleCompany();
    return sample && sample->GetValue() != 0;
}

// Every query here asks for metadata only, so each response carries just a count, and all of them
// reach QuickBooks in one DoRequests call.
void QbImporter::caclulateTotalTxnsImport(IMsgSetRequestPtr request) {
    using enum DocType;
    prepare(request);
    {
        const IItemInventoryQueryPtr itemsQuery = request->AppendItemInventoryQueryRq();
        itemsQuery->GetmetaData()->SetValue(qbc::metaDataOnly);
        setItemsRequest(itemsQuery);
        for (int i = 0; i < 2; ++i) {
            const IItemInventoryAssemblyQueryPtr assemblies =
                request->AppendItemInventoryAssemblyQueryRq();
            assemblies->GetmetaData()->SetValue(qbc::metaDataOnly);
            setAssembliesRequest(assemblies);
        }
        request->AppendCurrencyQueryRq()->GetmetaData()->SetValue(qbc::metaDataOnly);
        if (sitesUsed) {
            request->AppendInventorySiteQueryRq()->GetmetaData()->SetValue(qbc::metaDataOnly);
        }
    }
    // A ZERO date leaves the kind's date filter unset and counts all its documents; startDate
    // limits the count to what the import fetches from that date on.
    const dt::Date none = dt::Date::ZERO;
    setMetaDataOnlyRq<PurchaseOrder>(request, none);
    setMetaDataOnlyRq<Bill>(request, none);
    setMetaDataOnlyRq<ItemReceipt>(request, none);
    setMetaDataOnlyRq<Check>(request, none);
    setMetaDataOnlyRq<Invoice>(request, startDate);
    setMetaDataOnlyRq<SalesReceipt>(request, startDate);
    setMetaDataOnlyRq<Bill>(request, startDate);
    setMetaDataOnlyRq<ItemReceipt>(request, startDate);
    setMetaDataOnlyRq<CreditCardCredit>(request, startDate);
    setMetaDataOnlyRq<CreditCardCharge>(request, startDate);
    setMetaDataOnlyRq<Check>(request, startDate);
    setMetaDataOnlyRq<CreditMemo>(request, startDate);
    setMetaDataOnlyRq<AssemblyBuild>(request, startDate);
    setMetaDataOnlyRq<SalesOrder>(request, none);
    setMetaDataOnlyRq<InventoryAdjustment>(request, startDate);
    setMetaDataOnlyRq<InventoryTransfer>(request, startDate);
    setMetaDataOnlyRq<PurchaseOrder>(request, none);
    request->AppendVendorQueryRq()->GetmetaData()->SetValue(qbc::metaDataOnly);
    if (sitesUsed) {
        const IItemSitesQueryPtr itemSites = request->AppendItemSitesQueryRq();
        itemSites->GetmetaData()->SetValue(qbc::metaDataOnly);
        itemSites->GetORItemSitesQuery()->GetItemSitesFilter()->GetActiveStatus()->SetValue(
            qbc::activeStatusAll);
    }

    const IMsgSetResponsePtr answer = sessionManager->DoRequests(request);
    const IResponseListPtr responses = answer->GetResponseList();
    // Reset before summing; only the first member collects the counts.
    totalTxns = {0, 0};
    for (long i = 0; i < responses->GetCount(); ++i) {
        updateTotalTxns(responses->GetAt(i), std::wstring());
    }
}

void QbImporter::updateTotalTxns(IResponsePtr response, const std::wstring& /*label*/) {
    if (!responseOkNe(response)) {
        return;
    }
    // A failed response, or one with a count of zero or less, adds nothing.
    if (const long count = response->GetretCount(); count > 0) {
        totalTxns.first += static_cast<std::uint64_t>(count);
    }
}

// Only tests that a Connection can be constructed for the file; it goes out of scope at once, and
// any exception becomes false.
bool QbImporter::connect(const wchar_t* companyFile) {
    try {
        const Connection connection(*this, companyFile);
        return true;
    } catch (...) {
        return false;
    }
}
