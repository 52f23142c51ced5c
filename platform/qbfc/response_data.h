#pragma once
// One answer of a message set, before it is handed out through IResponse.

#include "platform/qbfc/node.h"
#include "platform/qbfc/status.h"

#include <string>

namespace qbfc {

struct ResponseData {
    Status status;
    // The result element (a list of objects, or one object); null: no Detail.
    NodeRef detail;
    long retCount = 0;
    long iteratorRemainingCount = 0;
    std::wstring iteratorId;
};

} // namespace qbfc
