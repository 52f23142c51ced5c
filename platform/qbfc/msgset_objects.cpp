/*
 * Provides the COM objects for building a message set and reading its answers. MsgSetRequest keeps
 * one settings tree per appended request plus an Attributes tree, and contents() packs them into a
 * MessageSet for answering. The answers are wrapped in a MsgSetResponse that shares one const
 * vector of ResponseData with every ResponseList and Response made from it, so any object handed
 * out keeps that data alive. Each accessor first runs begin or fault under its member name,
 * returns an injected failure at once, and otherwise ends through finish.
 */
#include "platform/qbfc/msgset_objects.h"

#include "platform/qbfc/add_objects.h"
#include "platform/qbfc/detail_objects.h"
#include "platform/qbfc/document_query_objects.h"
#include "platform/qbfc/list_query_objects.h"
#include "platform/qbfc/value_objects.h"

namespace qbfc {

namespace {

// The OnError value when none was put; contents() uses the same default.
constexpr long onErrorStop = 0;
// The highest value put_OnError accepts.
constexpr long onErrorLast = 2; // roll back

} // namespace

HRESULT Attributes::get_OnError(long* onError) {
    const HRESULT injected = begin("OnError", onError);
    if (FAILED(injected)) {
        return injected;
    }
    // std::get assumes a long, which is what put_OnError stores.
    const Node* stored = node().find("OnError");
    *onError = stored ? std::get<long>(stored->value()) : onErrorStop;
    return finish(injected);
}

HRESULT Attributes::put_OnError(long onError) {
    const HRESULT injected = fault("OnError");
    if (FAILED(injected)) {
        return injected;
    }
    // Values outside 0..2 are refused before anything is stored, and without going through finish.
    if (onError < onErrorStop || onError > onErrorLast) {
        return E_INVALIDARG;
    }
    // ensure reuses an existing OnError child, so repeated puts keep one element holding the last
    // value.
    node().ensure("OnError").setValue(onError);
    return finish(injected);
}

MsgSetRequest::MsgSetRequest(std::wstring country, short majorVersion, short minorVersion)
    : country_(std::move(country)), majorVersion_(majorVersion), minorVersion_(minorVersion),
      attributes_(makeTree("Attributes")) {}

HRESULT MsgSetRequest::raw_ClearRequests() {
    const HRESULT injected = fault("ClearRequests");
    if (FAILED(injected)) {
        return injected;
    }
    // Query objects the caller still holds keep their own trees; they are no longer sent.
    requests_.clear();
    return finish(injected);
}

HRESULT MsgSetRequest::get_Attributes(IAttributes** attributes) {
    const HRESULT injected = begin("Attributes", attributes);
    if (FAILED(injected)) {
        return injected;
    }
    *attributes = com::makeObject<Attributes>(attributes_).Detach();
    return finish(injected);
}

template <class Impl, class Out>
HRESULT MsgSetRequest::append(std::string type, Out** out) {
    // The hook name is Append plus the type, for example AppendInvoiceQueryRq.
    const HRESULT injected = begin("Append" + type, out);
    if (FAILED(injected)) {
        return injected;
    }
    // The returned object and requests_ share this tree, so settings made on the object after
    // appending are what gets sent.
    NodeRef request = makeTree(std::move(type));
    *out = com::makeObject<Impl>(request).Detach();
    // Requests are answered in append order.
    requests_.push_back(std::move(request));
    return finish(injected);
}

HRESULT MsgSetRequest::raw_AppendHostQueryRq(IHostQuery** query) {
    return append<HostQuery>("HostQueryRq", query);
}

HRESULT MsgSetRequest::raw_AppendCompanyQueryRq(ICompanyQuery** query) {
    return append<CompanyQuery>("CompanyQueryRq", query);
}

HRESULT MsgSetRequest::raw_AppendItemInventoryQueryRq(IItemInventoryQuery** query) {
    return append<ItemInventoryQuery>("ItemInventoryQueryRq", query);
}

HRESULT MsgSetRequest::raw_AppendItemInventoryAssemblyQueryRq(IItemInventoryAssemblyQuery** query) {
    return append<ItemInventoryAssemblyQuery>("ItemInventoryAssemblyQueryRq", query);
}

HRESULT MsgSetRequest::raw_AppendCurrencyQueryRq(ICurrencyQuery** query) {
    return append<CurrencyQuery>("CurrencyQueryRq", query);
}

HRESULT MsgSetRequest::raw_AppendVendorQueryRq(IVendorQuery** query) {
    return append<VendorQuery>("VendorQueryRq", query);
}

HRESULT MsgSetRequest::raw_AppendInventorySiteQueryRq(IInventorySiteQuery** query) {
    return append<InventorySiteQuery>("InventorySiteQueryRq", query);
}

HRESULT MsgSetRequest::raw_AppendItemSitesQueryRq(IItemSitesQuery** query) {
    return append<ItemSitesQuery>("ItemSitesQueryRq", query);
}

HRESULT MsgSetRequest::raw_AppendInvoiceQueryRq(IInvoiceQuery** query) {
    return append<InvoiceQuery>("InvoiceQueryRq", query);
}

HRESULT MsgSetRequest::raw_AppendSalesReceiptQueryRq(ISalesReceiptQuery** query) {
    return append<SalesReceiptQuery>("SalesReceiptQueryRq", query);
}

HRESULT MsgSetRequest::raw_AppendBillQueryRq(IBillQuery** query) {
    return append<BillQuery>("BillQueryRq", query);
}

HRESULT MsgSetRequest::raw_AppendItemReceiptQueryRq(IItemReceiptQuery** query) {
    return append<ItemReceiptQuery>("ItemReceiptQueryRq", query);
}

HRESULT MsgSetRequest::raw_AppendCreditCardCreditQueryRq(ICreditCardCreditQuery** query) {
    return append<CreditCardCreditQuery>("CreditCardCreditQueryRq", query);
}

HRESULT MsgSetRequest::raw_AppendCreditCardChargeQueryRq(ICreditCardChargeQuery** query) {
    return append<CreditCardChargeQuery>("CreditCardChargeQueryRq", query);
}

HRESULT MsgSetRequest::raw_AppendCheckQueryRq(ICheckQuery** query) {
    return append<CheckQuery>("CheckQueryRq", query);
}

HRESULT MsgSetRequest::raw_AppendCreditMemoQueryRq(ICreditMemoQuery** query) {
    return append<CreditMemoQuery>("CreditMemoQueryRq", query);
}

HRESULT MsgSetRequest::raw_AppendPurchaseOrderQueryRq(IPurchaseOrderQuery** query) {
    return append<PurchaseOrderQuery>("PurchaseOrderQueryRq", query);
}

HRESULT MsgSetRequest::raw_AppendSalesOrderQueryRq(ISalesOrderQuery** query) {
    return append<SalesOrderQuery>("SalesOrderQueryRq", query);
}

HRESULT MsgSetRequest::raw_AppendBuildAssemblyQueryRq(IBuildAssemblyQuery** query) {
    return append<BuildAssemblyQuery>("BuildAssemblyQueryRq", query);
}

HRESULT MsgSetRequest::raw_AppendInventoryAdjustmentQueryRq(IInventoryAdjustmentQuery** query) {
    return append<InventoryAdjustmentQuery>("InventoryAdjustmentQueryRq", query);
}

HRESULT MsgSetRequest::raw_AppendTransferInventoryQueryRq(ITransferInventoryQuery** query) {
    return append<TransferInventoryQuery>("TransferInventoryQueryRq", query);
}

HRESULT MsgSetRequest::raw_AppendEstimateQueryRq(IEstimateQuery** query) {
    return append<EstimateQuery>("EstimateQueryRq", query);
}

HRESULT MsgSetRequest::raw_AppendPurchaseOrderAddRq(IPurchaseOrderAdd** add) {
    return append<PurchaseOrderAdd>("PurchaseOrderAddRq", add);
}

HRESULT MsgSetRequest::raw_AppendBuildAssemblyAddRq(IBuildAssemblyAdd** add) {
    return append<BuildAssemblyAdd>("BuildAssemblyAddRq", add);
}

MessageSet MsgSetRequest::contents() const {
    const Node* onError = attributes_->find("OnError");
    // The requests are copied as NodeRefs, so the MessageSet shares the live trees.
    return {country_, majorVersion_, minorVersion_,
            onError ? std::get<long>(onError->value()) : onErrorStop, requests_};
}

MsgSetResponse::MsgSetResponse(std::vector<ResponseData> responses, bool withList)
    : responses_(std::make_shared<const std::vector<ResponseData>>(std::move(responses))),
      withList_(withList) {}

HRESULT MsgSetResponse::get_ResponseList(IResponseList** list) {
    const HRESULT injected = begin("ResponseList", list);
    if (FAILED(injected)) {
        return injected;
    }
    // Without the list the call still succeeds and writes no list object.
    if (withList_) {
        *list = com::makeObject<ResponseList>(responses_).Detach();
    }
    return finish(injected);
}

ResponseList::ResponseList(std::shared_ptr<const std::vector<ResponseData>> responses)
    : responses_(std::move(responses)) {}

HRESULT ResponseList::get_Count(long* count) {
    return listCount(count, responses_->size());
}

HRESULT ResponseList::raw_GetAt(long index, IResponse** response) {
    // The aliasing shared_ptr points at one entry but owns the whole vector, so a Response can
    // outlive its list and set.
    return listEntry(index, response, responses_->size(), [this](std::size_t at) {
        return com::makeObject<Response>(
            std::shared_ptr<const ResponseData>(responses_, &(*responses_)[at]));
    });
}

Response::Response(std::shared_ptr<const ResponseData> data) : data_(std::move(data)) {}

template <class T>
HRESULT Response::number(std::string_view member, long* out, T value) {
    const HRESULT injected = begin(member, out);
    if (FAILED(injected)) {
        return injected;
    }
    *out = value;
    return finish(injected);
}

HRESULT Response::text(std::string_view member, BSTR* out,
                       const std::optional<std::wstring>& value) {
    const HRESULT injected = begin(member, out);
    if (FAILED(injected)) {
        return injected;
    }
    // An absent text still succeeds but writes no string.
    if (!value) {
        return finish(injected); // a null text
    }
    // A failed string allocation becomes E_OUTOFMEMORY, passed through finish.
    return finish(injected, toBstr(*value, out) ? S_OK : E_OUTOFMEMORY);
}

HRESULT Response::get_StatusCode(long* code) {
    return number("StatusCode", code, data_->status.code);
}

HRESULT Response::get_StatusSeverity(BSTR* severity) {
    return text("StatusSeverity", severity, data_->status.severity);
}

HRESULT Response::get_StatusMessage(BSTR* message) {
    return text("StatusMessage", message, data_->status.message);
}

HRESULT Response::get_Detail(IQBBase** detail) {
    const HRESULT injected = begin("Detail", detail);
    if (FAILED(injected)) {
        return injected;
    }
    *detail = makeDetailObject(data_->detail).Detach();
    // An answer element without an object would be a gap in the stand-in itself.
    return data_->detail && !*detail ? E_FAIL : finish(injected);
}

HRESULT Response::get_retCount(long* count) {
    return number("retCount", count, data_->retCount);
}

HRESULT Response::get_iteratorRemainingCount(long* count) {
    return number("iteratorRemainingCount", count, data_->iteratorRemainingCount);
}

HRESULT Response::get_iteratorID(BSTR* id) {
    return text("iteratorID", id, data_->iteratorId);
}

} // namespace qbfc
