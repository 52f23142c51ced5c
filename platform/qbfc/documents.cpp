/*
 * Looks up a field by its slot with a binary search, which needs Fields kept ordered by slot;
 * gives null when the slot is absent.
 */
#include "platform/qbfc/documents.h"

#include <algorithm>

namespace qbfc {

const FieldValue* findField(const Fields& fields, std::uint8_t slot) {
    const auto it =
        std::lower_bound(fields.begin(), fields.end(), slot,
                         [](const Field& field, std::uint8_t s) { return field.slot < s; });
    return it != fields.end() && it->slot == slot ? &it->value : nullptr;
}

} // namespace qbfc
