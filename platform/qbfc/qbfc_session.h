#pragma once
// QBFC16 interfaces: the session manager and the message sets it sends and answers.

// Every interface a wrapper returns must be complete where the wrapper is used.
#include "platform/qbfc/qbfc_adds.h"
#include "platform/qbfc/qbfc_document_queries.h"
#include "platform/qbfc/qbfc_list_queries.h"
#include "platform/qbfc/qbfc_values.h"

struct IMsgSetRequest;
struct IMsgSetResponse;
struct IResponse;

// The class of the session manager, created with CreateInstance.
inline constexpr CLSID CLSID_QBSessionManager = com::guid("{51271FB0-43CE-46C0-97E0-F1205E99C594}");

struct IQBAuthPreferences : com::Interface<IQBAuthPreferences, IQBBase,
                                           com::guid("{1FED649D-4396-47E2-B2A8-25E416A95602}")> {
    virtual HRESULT raw_PutAuthFlags(long flags) = 0;
    virtual HRESULT raw_GetAuthFlags(long* flags) = 0;

    HRESULT PutAuthFlags(long flags) {
        return com::call(this, &IQBAuthPreferences::raw_PutAuthFlags, flags);
    }
    long GetAuthFlags() { return com::retval(this, &IQBAuthPreferences::raw_GetAuthFlags); }
};

struct IQBSessionManager : com::Interface<IQBSessionManager, IUnknown,
                                          com::guid("{E4300E65-51E4-4710-8575-5B38E65E8B33}")> {
    // connectionType 1: a local desktop program.
    virtual HRESULT raw_OpenConnection2(BSTR appID, BSTR appName, long connectionType) = 0;
    // openMode 0 single-user, 1 multi-user, 2 whichever the program has the file open in.
    virtual HRESULT raw_BeginSession(BSTR companyFile, long openMode) = 0;
    virtual HRESULT raw_EndSession() = 0;
    virtual HRESULT raw_CloseConnection() = 0;
    virtual HRESULT raw_CreateMsgSetRequest(BSTR country, short majorVersion, short minorVersion,
                                            IMsgSetRequest** request) = 0;
    virtual HRESULT raw_DoRequests(IMsgSetRequest* request, IMsgSetResponse** response) = 0;
    QBFC_PROPERTY(IQBSessionManager, IQBAuthPreferences*, QBAuthPreferences)

    HRESULT OpenConnection2(const _bstr_t& appID, const _bstr_t& appName, long connectionType) {
        return com::call(this, &IQBSessionManager::raw_OpenConnection2, appID.GetBSTR(),
                         appName.GetBSTR(), connectionType);
    }
    HRESULT BeginSession(const _bstr_t& companyFile, long openMode) {
        return com::call(this, &IQBSessionManager::raw_BeginSession, companyFile.GetBSTR(),
                         openMode);
    }
    HRESULT EndSession() { return com::call(this, &IQBSessionManager::raw_EndSession); }
    HRESULT CloseConnection() { return com::call(this, &IQBSessionManager::raw_CloseConnection); }
    _com_ptr_t<IMsgSetRequest> CreateMsgSetRequest(const _bstr_t& country, short majorVersion,
                                                   short minorVersion) {
        return com::retval(this, &IQBSessionManager::raw_CreateMsgSetRequest, country.GetBSTR(),
                           majorVersion, minorVersion);
    }
    _com_ptr_t<IMsgSetResponse> DoRequests(IMsgSetRequest* request) {
        return com::retval(this, &IQBSessionManager::raw_DoRequests, request);
    }
};

// Attributes of a whole message set.
struct IAttributes
    : com::Interface<IAttributes, IQBBase, com::guid("{F5F09791-2EBD-4B29-8111-4C9BBAE6B6C1}")> {
    // 0 stop at the first failed request (the default), 1 continue, 2 roll back.
    virtual HRESULT get_OnError(long* onError) = 0;
    virtual HRESULT put_OnError(long onError) = 0;

    long GetOnError() { return com::retval(this, &IAttributes::get_OnError); }
    void PutOnError(long onError) { com::call(this, &IAttributes::put_OnError, onError); }
};

// The requests to send together; each Append method adds one and returns it for setting up.
struct IMsgSetRequest
    : com::Interface<IMsgSetRequest, IQBBase, com::guid("{A0810B0D-0CFF-4603-93F2-4623471A3420}")> {
    virtual HRESULT raw_ClearRequests() = 0;
    HRESULT ClearRequests() { return com::call(this, &IMsgSetRequest::raw_ClearRequests); }

    QBFC_PROPERTY(IMsgSetRequest, IAttributes*, Attributes)
    QBFC_MAKER(IMsgSetRequest, IHostQuery*, AppendHostQueryRq)
    QBFC_MAKER(IMsgSetRequest, ICompanyQuery*, AppendCompanyQueryRq)
    QBFC_MAKER(IMsgSetRequest, IItemInventoryQuery*, AppendItemInventoryQueryRq)
    QBFC_MAKER(IMsgSetRequest, IItemInventoryAssemblyQuery*, AppendItemInventoryAssemblyQueryRq)
    QBFC_MAKER(IMsgSetRequest, ICurrencyQuery*, AppendCurrencyQueryRq)
    QBFC_MAKER(IMsgSetRequest, IVendorQuery*, AppendVendorQueryRq)
    QBFC_MAKER(IMsgSetRequest, IInventorySiteQuery*, AppendInventorySiteQueryRq)
    QBFC_MAKER(IMsgSetRequest, IItemSitesQuery*, AppendItemSitesQueryRq)
    QBFC_MAKER(IMsgSetRequest, IInvoiceQuery*, AppendInvoiceQueryRq)
    QBFC_MAKER(IMsgSetRequest, ISalesReceiptQuery*, AppendSalesReceiptQueryRq)
    QBFC_MAKER(IMsgSetRequest, IBillQuery*, AppendBillQueryRq)
    QBFC_MAKER(IMsgSetRequest, IItemReceiptQuery*, AppendItemReceiptQueryRq)
    QBFC_MAKER(IMsgSetRequest, ICreditCardCreditQuery*, AppendCreditCardCreditQueryRq)
    QBFC_MAKER(IMsgSetRequest, ICreditCardChargeQuery*, AppendCreditCardChargeQueryRq)
    QBFC_MAKER(IMsgSetRequest, ICheckQuery*, AppendCheckQueryRq)
    QBFC_MAKER(IMsgSetRequest, ICreditMemoQuery*, AppendCreditMemoQueryRq)
    QBFC_MAKER(IMsgSetRequest, IPurchaseOrderQuery*, AppendPurchaseOrderQueryRq)
    QBFC_MAKER(IMsgSetRequest, ISalesOrderQuery*, AppendSalesOrderQueryRq)
    QBFC_MAKER(IMsgSetRequest, IBuildAssemblyQuery*, AppendBuildAssemblyQueryRq)
    QBFC_MAKER(IMsgSetRequest, IInventoryAdjustmentQuery*, AppendInventoryAdjustmentQueryRq)
    QBFC_MAKER(IMsgSetRequest, ITransferInventoryQuery*, AppendTransferInventoryQueryRq)
    QBFC_MAKER(IMsgSetRequest, IEstimateQuery*, AppendEstimateQueryRq)
    QBFC_MAKER(IMsgSetRequest, IPurchaseOrderAdd*, AppendPurchaseOrderAddRq)
    QBFC_MAKER(IMsgSetRequest, IBuildAssemblyAdd*, AppendBuildAssemblyAddRq)
};

// The answers to a message set, one response per request in request order.
struct IResponseList : qbfc::ListInterface<IResponseList, IResponse,
                                           com::guid("{776AA03F-386A-48FE-BB3C-F5950D33625B}")> {};

struct IMsgSetResponse : com::Interface<IMsgSetResponse, IQBBase,
                                        com::guid("{DE6B0501-F3B5-4B2B-BB60-A21C0FAA85B5}")> {
    QBFC_PROPERTY(IMsgSetResponse, IResponseList*, ResponseList)
};

struct IResponse
    : com::Interface<IResponse, IQBBase, com::guid("{DFABE33E-1C82-4031-BA13-77EDCDB27F25}")> {
    // 0 success; 1 "Info": a query that found nothing; others with "Warn" or "Error".
    QBFC_PROPERTY(IResponse, long, StatusCode)
    QBFC_PROPERTY(IResponse, BSTR, StatusSeverity)
    QBFC_PROPERTY(IResponse, BSTR, StatusMessage)
    // The result: a list of returned objects (ask it for the list interface), or a single
    // object; null when the request returned nothing.
    QBFC_PROPERTY(IResponse, IQBBase*, Detail)
    // The number of objects returned, or counted by a metadata-only query.
    QBFC_PROPERTY(IResponse, long, retCount)
    // Of a query with an iterator: the documents still to come after this chunk, and the id
    // that the next chunk's query gives as its iteratorID.
    QBFC_PROPERTY(IResponse, long, iteratorRemainingCount)
    QBFC_PROPERTY(IResponse, BSTR, iteratorID)
};

COM_SMARTPTR_TYPEDEF(IQBAuthPreferences);
COM_SMARTPTR_TYPEDEF(IQBSessionManager);
COM_SMARTPTR_TYPEDEF(IAttributes);
COM_SMARTPTR_TYPEDEF(IMsgSetRequest);
COM_SMARTPTR_TYPEDEF(IResponseList);
COM_SMARTPTR_TYPEDEF(IMsgSetResponse);
COM_SMARTPTR_TYPEDEF(IResponse);
