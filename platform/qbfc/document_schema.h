#pragma once
// What each kind of document holds and how it is named: in the company file, in requests and
// in answers. Loading, answering, adding, writing and generating documents all go through these
// tables, so that the fourteen kinds differ only in data.

#include "platform/qbfc/documents.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qbfc {

enum class ValueType : std::uint8_t {
    Text,
    Number, // kept as the text the file gives, reported by GetAsString as it is
    Flag,
    Date, // "YYYY-MM-DD" or OLE days in the file
    Ref,  // a full name in the file; ListID and FullName in answers
};

// What a reference names. Every reference but those to None is checked against the company.
enum class RefTarget : std::uint8_t {
    None, // group items and accounts, which are not lists of the simulated company
    ItemOrAssembly,
    Assembly,
    Customer,
    Vendor,
    Entity, // a customer or a vendor
    Class,
    Currency,
    Site,
    Location, // "Site:Location"
};

struct FieldSpec {
    // In the company file; "a.b" is member b of the object a.
    std::string_view key;
    // In answers and requests, below the document or line; "A.B" is B in the element A.
    std::string_view element;
    ValueType type;
    RefTarget target = RefTarget::None;
};

enum class LineShape : std::uint8_t {
    Grouped, // entries that are a line or an item group (OR...LineRet)
    Flat,    // plain lines only (components, adjustment and transfer lines)
};

struct KindSchema {
    DocKind kind;
    std::string_view member;  // the company file's array: "invoices"
    std::string_view title;   // in messages: "Invoice", "Purchase Order"
    std::string_view request; // "InvoiceQueryRq"
    std::string_view ret;     // "InvoiceRet"
    std::string_view retList; // "InvoiceRetList"
    std::string_view filter;  // the transaction filter: "ORInvoiceQuery.InvoiceFilter"
    std::string_view include; // the flag that asks for lines: "IncludeLineItems"
    bool needsSites;          // the query fails in a company without sites
    std::span<const FieldSpec> fields;

    LineShape lineShape;
    std::string_view lineList;  // "ORInvoiceLineRetList", "ComponentItemLineRetList"
    std::string_view entry;     // "ORInvoiceLineRet" (grouped)
    std::string_view line;      // "InvoiceLineRet", "ComponentItemLineRet"
    std::string_view group;     // "InvoiceLineGroupRet" (grouped)
    std::string_view groupList; // "InvoiceLineRetList" (grouped)
    std::span<const FieldSpec> lineFields;
    bool expenseLines; // bills, item receipts, credit card credits and charges, checks
};

// The fields of an item group's own line, and of an expense line.
std::span<const FieldSpec> groupFields();
std::span<const FieldSpec> expenseFields();

const KindSchema& schemaOf(DocKind kind);
std::span<const KindSchema> allSchemas();
const KindSchema* schemaForRequest(std::string_view request);

// The slot of the field whose key is key.
std::optional<std::uint8_t> slotOf(std::span<const FieldSpec> specs, std::string_view key);
// As slotOf, for a key the schema is known to have.
std::uint8_t requireSlot(std::span<const FieldSpec> specs, std::string_view key);

} // namespace qbfc
