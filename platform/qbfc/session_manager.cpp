/*
 * Implements the session manager and its auth preferences over one shared SessionState. The
 * methods expect the order OpenConnection2, BeginSession, CreateMsgSetRequest and DoRequests, then
 * EndSession and CloseConnection. DoRequests needs a company opened by BeginSession. Each raw
 * method first gets an HRESULT from fault or begin and skips its effect when that failed. The
 * connection, session and request methods then record the call and its HRESULT in the call log,
 * whether or not it failed.
 */
#include "platform/qbfc/session_manager.h"

#include "common/str_encoding.h"
#include "platform/qbfc/call_log.h"
#include "platform/qbfc/company_cache.h"
#include "platform/qbfc/hresults.h"
#include "platform/qbfc/message_set.h"
#include "platform/qbfc/msgset_objects.h"
#include "platform/qbfc/value_objects.h"

namespace qbfc {

namespace {

// Open modes 0 to 2 are accepted, so a value of 3 or below 0 is refused.
constexpr long lastOpenMode = 2;

nlohmann::json entry(const char* call, HRESULT hr) {
    return {{"call", call}, {"hresult", hr}};
}

// Turns a BSTR into UTF-8 for the JSON call log.
std::string narrow(BSTR text) {
    return str::w2u(fromBstr(text));
}

} // namespace

HRESULT AuthPreferences::raw_PutAuthFlags(long flags) {
    HRESULT hr = fault("PutAuthFlags");
    if (SUCCEEDED(hr)) {
        state_->authFlags = flags;
    }
    // The log entry carries the flags that were passed, even when the injected fault kept them
    // from being stored.
    callLog().record([&] {
        auto logged = entry("PutAuthFlags", hr);
        logged["flags"] = flags;
        return logged;
    });
    return hr;
}

// On an injected failure, *flags is left unwritten.
HRESULT AuthPreferences::raw_GetAuthFlags(long* flags) {
    const HRESULT injected = begin("GetAuthFlags", flags);
    if (FAILED(injected)) {
        return injected;
    }
    *flags = state_->authFlags;
    return finish(injected);
}

SessionManager::SessionManager() : state_(std::make_shared<SessionState>()) {}

// Ends any open session, so a company still open goes through the same cache hand-back as
// EndSession.
SessionManager::~SessionManager() {
    endSession();
}

HRESULT SessionManager::raw_OpenConnection2(BSTR appID, BSTR appName, long connectionType) {
    HRESULT hr = fault("OpenConnection2");
    if (SUCCEEDED(hr)) {
        // A second OpenConnection2 while connected fails with QB_E_ALREADY_OPEN and leaves the
        // state unchanged.
        if (state_->connected) {
            hr = QB_E_ALREADY_OPEN;
        } else {
            state_->connected = true;
        }
    }
    callLog().record([&] {
        auto logged = entry("OpenConnection2", hr);
        logged["appID"] = narrow(appID);
        logged["appName"] = narrow(appName);
        logged["connectionType"] = connectionType;
        return logged;
    });
    return hr;
}

// The checks run in order and the first failure returns. For example, openMode 5 without a
// connection gives QB_E_NOT_CONNECTED, not E_INVALIDARG. The error text is only filled when the
// file cannot be opened.
HRESULT SessionManager::beginSession(const std::wstring& file, long openMode, std::string& error) {
    if (!state_->connected) {
        return QB_E_NOT_CONNECTED;
    }
    if (state_->company) {
        return QB_E_ALREADY_OPEN;
    }
    if (openMode < 0 || openMode > lastOpenMode) {
        return E_INVALIDARG;
    }
    auto opened = companyCache().open(file);
    if (!opened) {
        error = opened.error();
        return QB_E_CANNOT_OPEN_FILE;
    }
    // The company's own planned faults start here, before the company becomes current.
    faultPlan().startSession(opened->company.faults);
    state_->company =
        std::make_shared<OpenCompany>(std::move(opened->company), file, std::move(opened->version));
    state_->companyFile = file;
    return S_OK;
}

// An injected failure skips beginSession entirely, so no company opens and no error text is
// logged.
HRESULT SessionManager::raw_BeginSession(BSTR companyFile, long openMode) {
    std::string error;
    const HRESULT injected = fault("BeginSession");
    const HRESULT hr = FAILED(injected)
                           ? injected
                           : finish(injected, beginSession(fromBstr(companyFile), openMode, error));
    callLog().record([&] {
        auto logged = entry("BeginSession", hr);
        logged["file"] = narrow(companyFile);
        logged["openMode"] = openMode;
        if (!error.empty()) {
            logged["error"] = error;
        }
        return logged;
    });
    return hr;
}

// Does nothing without an open company. Because the company is moved out, state_->company is null
// afterwards in every case. A company without a file version is not handed to the cache.
void SessionManager::endSession() {
    if (state_->company) {
        faultPlan().endSession();
        // Kept only while the file holds what the company equals: not when something else
        // wrote the file during the session.
        auto open = std::move(state_->company);
        if (const auto version = open->fileVersion()) {
            companyCache().keepIfUnchanged(state_->companyFile, *version,
                                           std::move(*open).release());
        }
        state_->companyFile.clear();
    }
}

HRESULT SessionManager::raw_EndSession() {
    const HRESULT hr = fault("EndSession");
    if (SUCCEEDED(hr)) {
        endSession();
    }
    callLog().record([&] { return entry("EndSession", hr); });
    return hr;
}

// Ends the session first, so the connection is never marked closed while a company is still open.
HRESULT SessionManager::raw_CloseConnection() {
    const HRESULT hr = fault("CloseConnection");
    if (SUCCEEDED(hr)) {
        endSession();
        state_->connected = false;
    }
    callLog().record([&] { return entry("CloseConnection", hr); });
    return hr;
}

HRESULT SessionManager::raw_CreateMsgSetRequest(BSTR country, short majorVersion,
                                                short minorVersion, IMsgSetRequest** request) {
    // The country must be non-empty and the version at least 1.0, with a minor version of 0 to 9.
    // For example, ("US", 16, 0) passes and ("US", 16, 10) gives E_INVALIDARG. A null country has
    // length 0 and is refused too.
    HRESULT hr = begin("CreateMsgSetRequest", request);
    if (SUCCEEDED(hr)) {
        if (SysStringLen(country) == 0 || majorVersion < 1 || minorVersion < 0 ||
            minorVersion > 9) {
            hr = E_INVALIDARG;
        } else {
            *request = com::makeObject<MsgSetRequest>(fromBstr(country), majorVersion, minorVersion)
                           .Detach();
        }
    }
    callLog().record([&] {
        auto logged = entry("CreateMsgSetRequest", hr);
        logged["country"] = narrow(country);
        logged["major"] = majorVersion;
        logged["minor"] = minorVersion;
        return logged;
    });
    return hr;
}

HRESULT SessionManager::raw_DoRequests(IMsgSetRequest* request, IMsgSetResponse** response) {
    HRESULT hr = begin("DoRequests", response);
    // The contents are read before the checks, so the log describes the set even for a failed
    // call. A request from another implementation is logged as an empty set.
    auto* ours = dynamic_cast<MsgSetRequest*>(request);
    const MessageSet set = ours ? ours->contents() : MessageSet{};
    if (SUCCEEDED(hr)) {
        // The checks run in this order: no company, null request, foreign request, unsupported
        // version.
        if (!state_->company) {
            hr = QB_E_NOT_CONNECTED;
        } else if (!request) {
            hr = E_POINTER;
        } else if (!ours) {
            hr = E_INVALIDARG;
        } else if (!hostSupports(state_->company->company().host, set.majorVersion,
                                 set.minorVersion)) {
            hr = QB_E_VERSION_NOT_SUPPORTED;
        }
    }
    callLog().record([&] {
        auto logged = describeMessageSet(set);
        logged["call"] = "DoRequests";
        logged["hresult"] = hr;
        return logged;
    });
    if (FAILED(hr)) {
        return hr;
    }

    // The response-set fault applies only after a successful check. Missing returns success
    // without creating a response, Empty answers with no responses, and NoList builds the response
    // with its second argument false.
    const auto broken = faultPlan().onDoRequests();
    if (broken == ResponseSetFault::Shape::Missing) {
        return hr;
    }
    std::vector<ResponseData> responses;
    if (broken != ResponseSetFault::Shape::Empty) {
        responses = answerMessageSet(*state_->company, set, faultPlan());
    }
    *response = com::makeObject<MsgSetResponse>(std::move(responses),
                                                broken != ResponseSetFault::Shape::NoList)
                    .Detach();
    return hr;
}

// Each call makes a new AuthPreferences over the same state_, so flags put through one are read
// through any other from this manager.
HRESULT SessionManager::get_QBAuthPreferences(IQBAuthPreferences** preferences) {
    const HRESULT injected = begin("QBAuthPreferences", preferences);
    if (FAILED(injected)) {
        return injected;
    }
    *preferences = com::makeObject<AuthPreferences>(state_).Detach();
    return finish(injected);
}

} // namespace qbfc
