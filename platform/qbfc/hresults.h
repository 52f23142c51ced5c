#pragma once
// The accounting program's HRESULT codes that the stand-in itself returns. Faults may return any
// other code; these are only the ones its own checks produce.

#include "platform/com/hresult.h"

namespace qbfc {

// The message set asks for a qbXML version above the host's highest supported one.
inline constexpr HRESULT QB_E_VERSION_NOT_SUPPORTED = static_cast<HRESULT>(0x80040400);
// A session call out of order: a session without a connection, requests without a session.
inline constexpr HRESULT QB_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040401);
// A second session, or a second connection, while one is open.
inline constexpr HRESULT QB_E_ALREADY_OPEN = static_cast<HRESULT>(0x8004040A);
// BeginSession could not open the company file: missing, unreadable or not a company file.
inline constexpr HRESULT QB_E_CANNOT_OPEN_FILE = static_cast<HRESULT>(0x8004041D);
// A value read that was never set, or a number element whose text is not a number.
inline constexpr HRESULT QB_E_NO_VALUE = static_cast<HRESULT>(0x80040411);

// Gives the codes above their texts for _com_error::ErrorMessage. Idempotent.
void registerErrorTexts();

} // namespace qbfc
