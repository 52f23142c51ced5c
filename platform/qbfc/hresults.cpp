/*
 * Registers a readable text for each of the five qbfc HRESULT codes so that
 * _com_error::ErrorMessage can describe them instead of showing only the number.
 */
#include "platform/qbfc/hresults.h"

#include "platform/com/error_messages.h"

namespace qbfc {

void registerErrorTexts() {
    com::registerErrorMessage(QB_E_VERSION_NOT_SUPPORTED,
                              L"The qbXML version of the request is not supported.");
    com::registerErrorMessage(QB_E_NOT_CONNECTED,
                              L"There is no open connection or session for this call.");
    com::registerErrorMessage(QB_E_ALREADY_OPEN, L"A connection or session is already open.");
    com::registerErrorMessage(QB_E_CANNOT_OPEN_FILE, L"The company file could not be opened.");
    com::registerErrorMessage(QB_E_NO_VALUE, L"The element has no value.");
}

} // namespace qbfc
