#pragma once
// The object a response's Detail gives for an answer's result element, chosen by the element's
// name ("ItemInventoryRetList" gives an IItemInventoryRetList, "HostRet" an IHostRet).

#include "platform/qbfc/node.h"
#include "platform/qbfc/qbfc_values.h"

namespace qbfc {

// Null for a null detail and for an element that no object is made for.
IQBBasePtr makeDetailObject(const NodeRef& detail);

} // namespace qbfc
