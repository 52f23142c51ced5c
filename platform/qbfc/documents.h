#pragma once
// The documents (transactions) of the simulated company, as plain values. What each field means
// depends on the document's kind: a field is stored by its slot in the kind's schema
// (document_schema.h), so a document holds only the fields that it has.

#include "platform/qbfc/custom_field.h"
#include "platform/qbfc/text_pool.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace qbfc {

// The fourteen kinds, numbered as the proxy numbers them.
enum class DocKind : std::uint8_t {
    Invoice,
    SalesReceipt,
    Bill,
    ItemReceipt,
    CreditCardCredit,
    CreditCardCharge,
    Check,
    CreditMemo,
    PurchaseOrder,
    SalesOrder,
    AssemblyBuild,
    InventoryAdjustment,
    InventoryTransfer,
    Estimate,
};
inline constexpr std::size_t docKindCount = 14;

constexpr std::size_t indexOf(DocKind kind) noexcept {
    return static_cast<std::size_t>(kind);
}

// A text, a number's text or a reference's full name (TextId); a flag; a date (OLE days).
using FieldValue = std::variant<TextId, bool, double>;

struct Field {
    std::uint8_t slot = 0; // in the schema's field list
    FieldValue value;
};

// Ordered by slot; a field left out is an element the answers leave out.
using Fields = std::vector<Field>;

// An entry of a line list: a plain line, or an item group holding its own plain lines.
struct LineEntry {
    bool isGroup = false;
    // A line's fields, or the group's own (its group item and quantity).
    Fields fields;
    // A group's lines; empty optional: the group comes without a line list.
    std::optional<std::vector<Fields>> groupLines;
};

struct Document {
    // From 1 within its kind, in the order of the company file; gives the TxnID.
    std::uint32_t number = 0;
    Fields fields;
    // Empty optional: the document comes without a line list even when lines are asked for.
    std::optional<std::vector<LineEntry>> lines;
    std::vector<Fields> expenseLines;
    std::vector<CustomField> customFields;
};

struct Documents {
    std::array<std::vector<Document>, docKindCount> byKind;
    TextPool texts;

    std::vector<Document>& of(DocKind kind) { return byKind[indexOf(kind)]; }
    const std::vector<Document>& of(DocKind kind) const { return byKind[indexOf(kind)]; }
};

// The value of a slot, if the fields have it.
const FieldValue* findField(const Fields& fields, std::uint8_t slot);

} // namespace qbfc
