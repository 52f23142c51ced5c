#pragma once
// The QBFC16 interfaces of the accounting SDK, as this platform's stand-in provides them
// (README.md). Create the session manager with CreateInstance(CLSID_QBSessionManager) after
// qbfc::registerClasses() (registration.h).

#include "platform/qbfc/qbfc_adds.h"
#include "platform/qbfc/qbfc_document_queries.h"
#include "platform/qbfc/qbfc_document_rets.h"
#include "platform/qbfc/qbfc_list_queries.h"
#include "platform/qbfc/qbfc_list_rets.h"
#include "platform/qbfc/qbfc_session.h"
#include "platform/qbfc/qbfc_values.h"
