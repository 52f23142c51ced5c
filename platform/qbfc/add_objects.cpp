/*
 * Appends one purchase-order line: raw_Append adds an ORPurchaseOrderLineAdd element to the list's
 * node and hands back a new object over it, between begin and finish.
 */
#include "platform/qbfc/add_objects.h"

namespace qbfc {

namespace {

constexpr const char* lineEntry = "ORPurchaseOrderLineAdd";

} // namespace

HRESULT ORPurchaseOrderLineAddList::raw_Append(IORPurchaseOrderLineAdd** line) {
    const HRESULT injected = begin("Append", line);
    if (FAILED(injected)) {
        return injected;
    }
    *line =
        com::makeObject<ORPurchaseOrderLineAdd>(refTo(nodeRef(), node().add(lineEntry))).Detach();
    return finish(injected);
}

} // namespace qbfc
