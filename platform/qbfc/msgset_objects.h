/*
 * Declares the COM objects a caller uses to build a message set and read its answers, and the
 * MessageSet value passed between the two sides. A MsgSetRequest is filled through its Append
 * calls and its Attributes, then read through contents(). The answers go into a MsgSetResponse,
 * whose ResponseList and Response objects share that vector of answers.
 */
#pragma once
// Message sets: the request that collects queries, and the response set with one response per
// request.

#include "platform/qbfc/hooked_object.h"
#include "platform/qbfc/qbfc_session.h"
#include "platform/qbfc/response_data.h"

#include <memory>
#include <string>
#include <vector>

namespace qbfc {

// A view over a request's Attributes tree that exposes only OnError.
class Attributes final : public NodeObject<IAttributes, "IAttributes"> {
public:
    using NodeObject::NodeObject;
    HRESULT get_OnError(long* onError) override;
    HRESULT put_OnError(long onError) override;
};

// What a message set holds when it is sent.
struct MessageSet {
    std::wstring country;
    short majorVersion = 0;
    short minorVersion = 0;
    // 0 stops at the first error and 1 continues; answering treats every value but 1 as a stop.
    long onError = 0;
    // One settings tree per request, named by the request type ("ItemInventoryQueryRq").
    std::vector<NodeRef> requests;
};

// Keeps the requests in order; each Append call makes a new tree and hands back an object over it.
class MsgSetRequest final : public HookedObject<IMsgSetRequest, "IMsgSetRequest"> {
public:
    MsgSetRequest(std::wstring country, short majorVersion, short minorVersion);

    HRESULT raw_ClearRequests() override;
    HRESULT get_Attributes(IAttributes** attributes) override;
    HRESULT raw_AppendHostQueryRq(IHostQuery** query) override;
    HRESULT raw_AppendCompanyQueryRq(ICompanyQuery** query) override;
    HRESULT raw_AppendItemInventoryQueryRq(IItemInventoryQuery** query) override;
    HRESULT raw_AppendItemInventoryAssemblyQueryRq(IItemInventoryAssemblyQuery** query) override;
    HRESULT raw_AppendCurrencyQueryRq(ICurrencyQuery** query) override;
    HRESULT raw_AppendVendorQueryRq(IVendorQuery** query) override;
    HRESULT raw_AppendInventorySiteQueryRq(IInventorySiteQuery** query) override;
    HRESULT raw_AppendItemSitesQueryRq(IItemSitesQuery** query) override;
    HRESULT raw_AppendInvoiceQueryRq(IInvoiceQuery** query) override;
    HRESULT raw_AppendSalesReceiptQueryRq(ISalesReceiptQuery** query) override;
    HRESULT raw_AppendBillQueryRq(IBillQuery** query) override;
    HRESULT raw_AppendItemReceiptQueryRq(IItemReceiptQuery** query) override;
    HRESULT raw_AppendCreditCardCreditQueryRq(ICreditCardCreditQuery** query) override;
    HRESULT raw_AppendCreditCardChargeQueryRq(ICreditCardChargeQuery** query) override;
    HRESULT raw_AppendCheckQueryRq(ICheckQuery** query) override;
    HRESULT raw_AppendCreditMemoQueryRq(ICreditMemoQuery** query) override;
    HRESULT raw_AppendPurchaseOrderQueryRq(IPurchaseOrderQuery** query) override;
    HRESULT raw_AppendSalesOrderQueryRq(ISalesOrderQuery** query) override;
    HRESULT raw_AppendBuildAssemblyQueryRq(IBuildAssemblyQuery** query) override;
    HRESULT raw_AppendInventoryAdjustmentQueryRq(IInventoryAdjustmentQuery** query) override;
    HRESULT raw_AppendTransferInventoryQueryRq(ITransferInventoryQuery** query) override;
    HRESULT raw_AppendEstimateQueryRq(IEstimateQuery** query) override;
    HRESULT raw_AppendPurchaseOrderAddRq(IPurchaseOrderAdd** add) override;
    HRESULT raw_AppendBuildAssemblyAddRq(IBuildAssemblyAdd** add) override;

    // Country, version, OnError (0 when unset) and the request trees, which are shared, not
    // copied.
    MessageSet contents() const;

private:
    // Appends a request of the type ("InvoiceQueryRq"), the call being Append<type>.
    template <class Impl, class Out>
    HRESULT append(std::string type, Out** out);

    std::wstring country_;
    short majorVersion_;
    short minorVersion_;
    // Made with the object and never replaced, so every Attributes object handed out edits the
    // same tree.
    NodeRef attributes_;
    // Emptied by ClearRequests; objects handed out earlier keep their own trees alive.
    std::vector<NodeRef> requests_;
};

// The answers of one DoRequests; withList false: a set whose ResponseList is null.
class MsgSetResponse final : public HookedObject<IMsgSetResponse, "IMsgSetResponse"> {
public:
    MsgSetResponse(std::vector<ResponseData> responses, bool withList);
    HRESULT get_ResponseList(IResponseList** list) override;

private:
    // Shared with every ResponseList made from this set.
    std::shared_ptr<const std::vector<ResponseData>> responses_;
    bool withList_;
};

// Indexes the shared response vector; Count is the vector's size.
class ResponseList final : public HookedObject<IResponseList, "IResponseList"> {
public:
    explicit ResponseList(std::shared_ptr<const std::vector<ResponseData>> responses);
    HRESULT get_Count(long* count) override;
    HRESULT raw_GetAt(long index, IResponse** response) override;

private:
    std::shared_ptr<const std::vector<ResponseData>> responses_;
};

class Response final : public HookedObject<IResponse, "IResponse"> {
public:
    explicit Response(std::shared_ptr<const ResponseData> data);
    HRESULT get_StatusCode(long* code) override;
    HRESULT get_StatusSeverity(BSTR* severity) override;
    HRESULT get_StatusMessage(BSTR* message) override;
    HRESULT get_Detail(IQBBase** detail) override;
    HRESULT get_retCount(long* count) override;
    HRESULT get_iteratorRemainingCount(long* count) override;
    HRESULT get_iteratorID(BSTR* id) override;

private:
    template <class T>
    HRESULT number(std::string_view member, long* out, T value);
    HRESULT text(std::string_view member, BSTR* out, const std::optional<std::wstring>& value);

    // Points at one entry of the shared vector and keeps the whole vector alive.
    std::shared_ptr<const ResponseData> data_;
};

} // namespace qbfc
