#pragma once
// The session manager: a connection, the authorisation flags, one session on a company file
// (loaded at BeginSession) and the sending of message sets. Every call is written to the call
// log with the HRESULT it returns while a test has the log recording.

#include "platform/qbfc/hooked_object.h"
#include "platform/qbfc/open_company.h"
#include "platform/qbfc/qbfc_session.h"

#include <memory>
#include <string>

namespace qbfc {

struct SessionState {
    bool connected = false;
    long authFlags = 0;
    std::wstring companyFile;
    // Null while no session is open.
    std::shared_ptr<OpenCompany> company;
};

class AuthPreferences final : public HookedObject<IQBAuthPreferences, "IQBAuthPreferences"> {
public:
    explicit AuthPreferences(std::shared_ptr<SessionState> state) : state_(std::move(state)) {}
    HRESULT raw_PutAuthFlags(long flags) override;
    HRESULT raw_GetAuthFlags(long* flags) override;

private:
    std::shared_ptr<SessionState> state_;
};

class SessionManager final : public HookedObject<IQBSessionManager, "IQBSessionManager"> {
public:
    SessionManager();
    ~SessionManager() override;

    HRESULT raw_OpenConnection2(BSTR appID, BSTR appName, long connectionType) override;
    HRESULT raw_BeginSession(BSTR companyFile, long openMode) override;
    HRESULT raw_EndSession() override;
    HRESULT raw_CloseConnection() override;
    HRESULT raw_CreateMsgSetRequest(BSTR country, short majorVersion, short minorVersion,
                                    IMsgSetRequest** request) override;
    HRESULT raw_DoRequests(IMsgSetRequest* request, IMsgSetResponse** response) override;
    HRESULT get_QBAuthPreferences(IQBAuthPreferences** preferences) override;

private:
    HRESULT beginSession(const std::wstring& file, long openMode, std::string& error);
    void endSession();

    std::shared_ptr<SessionState> state_;
};

} // namespace qbfc
