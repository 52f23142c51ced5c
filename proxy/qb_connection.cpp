#include "proxy/qb_importer.h"

#include <cstdint>

namespace {

constexpr const char* appId = "Norvik";
constexpr const char* appName = "Norvik Plandeck";
constexpr long localQuickBooks = 1;
// Single- or multi-user, whichever QuickBooks has the file open in.
constexpr long openModeDoNotCare = 2;
constexpr std::int32_t authFlags = 0x0000000F;
// The top bit makes QuickBooks show its authorisation dialog even for a known application.
constexpr std::int32_t authFlagsForcedDialog = static_cast<std::int32_t>(0x8000000FU);

} // namespace

QbImporter::Connection::Connection(QbImporter& importer, const wchar_t* companyFile)
    : importer_(&importer) {
    importer_->lastErrorText.clear();
    try {
        open(companyFile);
    } catch (...) {
        closeSession();
        throw;
    }
}

QbImporter::Connection::~Connection() {
    closeSession();
}

void QbImporter::Connection::open(const wchar_t* companyFile) {
    IQBSessionManagerPtr& manager = importer_->sessionManager;
    // Success codes other than S_OK count as failures too: QuickBooks opened nothing usable.
    if (const HRESULT hr = manager->OpenConnection2(appId, appName, localQuickBooks); hr != S_OK) {
        importer_->setError(hr);
    }
    {
        IQBAuthPreferencesPtr preferences = manager->GetQBAuthPreferences();
        const HRESULT hr =
            preferences->PutAuthFlags(importer_->forceDialog ? authFlagsForcedDialog : authFlags);
        if (hr != S_OK) {
            importer_->setError(hr);
        }
    }
    if (const HRESULT hr = manager->BeginSession(companyFile, openModeDoNotCare); hr != S_OK) {
        importer_->setError(hr);
    }
}

void QbImporter::Connection::closeSession() noexcept {
    IQBSessionManagerPtr& manager = importer_->sessionManager;
    if (!manager) {
        return;
    }
    manager->EndSession();
    manager->CloseConnection();
}
