/*
 * Registers the session manager's class so that CreateInstance builds a SessionManager through
 * createSessionManager. When the unregistered environment variable is set, the class is removed
 * instead, and creation also refuses. Creation can also fail through the fault plan before any
 * object is made.
 */
#include "platform/qbfc/registration.h"

#include "platform/com/class_registry.h"
#include "platform/qbfc/faults.h"
#include "platform/qbfc/hresults.h"
#include "platform/qbfc/qbfc_session.h"
#include "platform/qbfc/session_manager.h"

#include <cstdlib>
#include <string_view>

namespace qbfc {

namespace {

bool classUnregistered() {
    const char* value = std::getenv(unregisteredVariable);
    return value && std::string_view(value) != "" && std::string_view(value) != "0";
}

std::expected<IUnknownPtr, HRESULT> createSessionManager() {
    if (classUnregistered()) {
        return std::unexpected(REGDB_E_CLASSNOTREG);
    }
    // A fault planned for CreateInstance fails creation with its own HRESULT, and no
    // SessionManager is built.
    if (const HRESULT hr = faultPlan().onCall("IQBSessionManager", "CreateInstance"); FAILED(hr)) {
        return std::unexpected(hr);
    }
    auto manager = com::makeObject<SessionManager>();
    // Straight to IUnknown: the caller's QueryInterface is the one a fault may fail.
    IUnknown* identity = static_cast<IQBSessionManager*>(manager.GetInterfacePtr());
    return IUnknownPtr(identity);
}

} // namespace

bool registerClasses() {
    // The error texts are registered even when the class is then left unregistered.
    registerErrorTexts();
    if (classUnregistered()) {
        com::unregisterClass(CLSID_QBSessionManager);
        return false;
    }
    com::registerClass(CLSID_QBSessionManager, &createSessionManager);
    return true;
}

} // namespace qbfc
