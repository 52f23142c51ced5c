/*
 * Sets up the QuickBooks session manager and turns QuickBooks failures into EQb exceptions.
 * setError, for an HRESULT, and responseOK, for a refused response, both record the last error
 * code and text. Both then call reactToError, which prints the text and throws, so neither returns
 * normally. responseOkNe and getFailedResponsesIds only inspect responses. sendRequest repeats a
 * request until its first response carries a Detail.
 */
#include "proxy/qb_importer.h"

#include "common/str_encoding.h"
#include "proxy/qb_errors.h"

#include <cstdint>
#include <iostream>

namespace {

// Creates the manager as an object that may live in another process: as IUnknown, put into
// its running state, then asked for the session manager's interface.
IQBSessionManagerPtr createSessionManager() {
    IUnknownPtr unknown;
    // CLSCTX_ALL lets COM start the manager in this process or in a separate one.
    HRESULT hr = unknown.CreateInstance(CLSID_QBSessionManager, nullptr, CLSCTX_ALL);
    if (SUCCEEDED(hr)) {
        hr = OleRun(unknown);
    }
    IQBSessionManagerPtr manager;
    if (SUCCEEDED(hr)) {
        void* object = nullptr;
        // Attach takes over the reference that QueryInterface added, so the smart pointer releases
        // it once, with no extra AddRef.
        hr = unknown->QueryInterface(IQBSessionManager::iid(), &object);
        if (SUCCEEDED(hr)) {
            manager.Attach(static_cast<IQBSessionManager*>(object));
        }
    }
    // The first failing step decides hr. Only E_NOINTERFACE is not raised; it returns a null
    // manager instead.
    if (FAILED(hr) && hr != E_NOINTERFACE) {
        _com_issue_error(hr);
    }
    return manager;
}

std::wstring unknownErrorText(HRESULT hr) {
    constexpr wchar_t digits[] = L"0123456789ABCDEF";
    const auto bits = static_cast<std::uint32_t>(hr);
    std::wstring text = L"QuickBooks error 0x";
    // Eight digits from the top nibble down, with leading zeros kept: 0x1 gives "QuickBooks error
    // 0x00000001."
    for (int shift = 28; shift >= 0; shift -= 4) {
        text += digits[(bits >> shift) & 0xFU];
    }
    text += L'.';
    return text;
}

constexpr int maxSends = 10;

} // namespace

QbImporter::QbImporter() : sessionManager(createSessionManager()) {}

void QbImporter::setError(long hr) {
    lastErrorCode = static_cast<HRESULT>(hr);
    const auto known = qbErrorsDescription.find(lastErrorCode);
    // A code without a text of its own must not repeat the text of an earlier, different failure.
    lastErrorText = known != qbErrorsDescription.end() ? std::wstring(known->second)
                                                       : unknownErrorText(lastErrorCode);
    reactToError();
}

void QbImporter::reactToError() {
    // Flushing before the throw keeps the text on standard output even when nothing catches EQb.
    std::cout << str::w2u(lastErrorText) << '\n';
    std::cout.flush();
    throw EQb(lastErrorText);
}

bool QbImporter::responseOkNe(IResponsePtr response) {
    const _bstr_t severity = response->GetStatusSeverity();
    const long code = response->GetStatusCode();
    // The comparison is exact and case-sensitive, so a response with code 0 and any other severity
    // counts as failed.
    return code == 0 && severity == L"Info";
}

bool QbImporter::responseOK(IResponsePtr response) {
    if (responseOkNe(response)) {
        return true;
    }
    lastErrorCode = static_cast<HRESULT>(response->GetStatusCode());
    const _bstr_t message = response->GetStatusMessage();
    lastErrorText =
        message.GetBSTR() ? std::wstring(message.GetBSTR(), message.length()) : std::wstring();
    reactToError();
}

bool QbImporter::checkResponses(IMsgSetResponsePtr responses) {
    IResponseListPtr list = responses->GetResponseList();
    // The first refused response throws, so a return of true means every response was OK.
    for (long i = 0; i < list->GetCount(); ++i) {
        responseOK(list->GetAt(i));
    }
    return true;
}

QbImporter::FailedResponses QbImporter::getFailedResponsesIds(IMsgSetResponsePtr responses) {
    FailedResponses failed;
    IResponseListPtr list = responses->GetResponseList();
    for (long i = 0; i < list->GetCount(); ++i) {
        IResponsePtr response = list->GetAt(i);
        // Orders may already be in the company file: report what can be read, never throw.
        if (response && responseOkNe(response)) {
            continue;
        }
        // The ids are positions in the response list, not the ids of the entries sent.
        failed.ids.insert(static_cast<std::uint64_t>(i));
        if (response && failed.message.empty()) {
            const _bstr_t message = response->GetStatusMessage();
            if (message.GetBSTR()) {
                failed.message.assign(message.GetBSTR(), message.length());
            }
        }
    }
    return failed;
}

void QbImporter::sendRequest(IResponsePtr& response, IMsgSetRequestPtr request) {
    int withoutDetail = 0;
    bool detailAbsent = false;
    // Each pass resends the whole set and replaces response; after ten passes without a Detail,
    // the last detail-less response is left in place.
    do {
        IMsgSetResponsePtr answer = sessionManager->DoRequests(request);
        response = answer->GetResponseList()->GetAt(0);
        detailAbsent = !response->GetDetail();
        if (detailAbsent) {
            ++withoutDetail;
        }
    } while (detailAbsent && withoutDetail < maxSends);
}
