#include "platform/qbfc/add_objects.h"

namespace qbfc {

namespace {

constexpr const char* lineEntry = "ORPurchaseOrderLineAdd";

} // namespace

HRESULT ORPurchaseOrderLineAddList::get_Count(long* count) {
    const HRESULT injected = begin("Count", count);
    if (FAILED(injected)) {
        return injected;
    }
    *count = static_cast<long>(node().size());
    return finish(injected);
}

HRESULT ORPurchaseOrderLineAddList::raw_GetAt(long index, IORPurchaseOrderLineAdd** line) {
    const HRESULT injected = begin("GetAt", line);
    if (FAILED(injected)) {
        return injected;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= node().size()) {
        return E_INVALIDARG;
    }
    *line = com::makeObject<ORPurchaseOrderLineAdd>(
                refTo(nodeRef(), node().at(static_cast<std::size_t>(index))))
                .Detach();
    return finish(injected);
}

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
