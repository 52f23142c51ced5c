#pragma once
// Making the session manager's class known to CreateInstance.

namespace qbfc {

// While this environment variable is set (to anything but "" or "0"), the session manager's
// class is not registered, as on a machine without the SDK: registration removes it, and
// creation fails with REGDB_E_CLASSNOTREG even if it was registered before.
inline constexpr const char* unregisteredVariable = "QBD_FAKE_QBFC_UNREGISTERED";

// Registers CLSID_QBSessionManager (and the texts of the stand-in's error codes); returns
// whether the class is registered. Safe to call more than once.
bool registerClasses();

} // namespace qbfc
