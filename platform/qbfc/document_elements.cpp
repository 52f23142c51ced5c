/*
 * Turns one stored document into its answer element: a ret node holding a TxnID, the document's
 * fields, its expense lines and item lines when the view asks for lines, and its custom fields.
 * ElementBuilder maps each stored field through its schema slot to an element. Flags and day
 * counts are written as they are, and texts come from the company's text pool. A reference field
 * becomes an element with a ListID, when its target is in the company's lists, and a FullName.
 * addLines follows the schema's line shape: flat kinds put lines straight into the list, and
 * grouped kinds wrap each entry in a choice element that holds either a line or a group with its
 * own list of lines.
 */
#include "platform/qbfc/document_elements.h"

#include "platform/qbfc/answer_elements.h"

#include <optional>

namespace qbfc {

namespace {

// The ListID of what a reference names; none for references outside the company's lists.
std::optional<std::wstring> listIdOf(const CompanyIndex& index, RefTarget target,
                                     const std::wstring& name) {
    // Each target searches only the index lists it allows, in this order: ItemOrAssembly tries
    // items before assemblies and Entity tries customers before vendors, so a name found in both
    // gets the first list's ListID.
    switch (target) {
    case RefTarget::None:
        // None means the reference is not to a company list, so addValue writes no ListID element
        // at all.
        return std::nullopt;
    case RefTarget::Assembly:
        if (const Assembly* assembly = index.assembly(name)) {
            return assembly->listId;
        }
        break;
    case RefTarget::ItemOrAssembly:
        if (const InventoryItem* item = index.item(name)) {
            return item->listId;
        }
        if (const Assembly* assembly = index.assembly(name)) {
            return assembly->listId;
        }
        break;
    case RefTarget::Customer:
        if (const Customer* customer = index.customer(name)) {
            return customer->listId;
        }
        break;
    case RefTarget::Entity:
        if (const Customer* customer = index.customer(name)) {
            return customer->listId;
        }
        if (const Vendor* vendor = index.vendor(name)) {
            return vendor->listId;
        }
        break;
    case RefTarget::Vendor:
        if (const Vendor* vendor = index.vendor(name)) {
            return vendor->listId;
        }
        break;
    case RefTarget::Class:
        if (const TrackingClass* trackingClass = index.trackingClass(name)) {
            return trackingClass->listId;
        }
        break;
    case RefTarget::Currency:
        if (const Currency* currency = index.currency(name)) {
            return currency->listId;
        }
        break;
    case RefTarget::Site:
        if (const Site* site = index.site(name)) {
            return site->listId;
        }
        break;
    case RefTarget::Location:
        if (const SiteLocation* location = index.location(name)) {
            return location->listId;
        }
        break;
    }
    // A lookup that fails breaks out of the switch to here, so it still yields an engaged optional
    // holding an empty text, and addValue then writes an empty ListID.
    return std::wstring(); // the loader and the adds let no such reference in
}

// Holds references to the company's text pool and index, so it must not outlive the OpenCompany it
// was built from.
class ElementBuilder {
public:
    ElementBuilder(const OpenCompany& company)
        : texts_(company.company().documents.texts), index_(company.index()) {}

    // Each field carries the slot of its spec, so specs must be the same span the fields were read
    // against. An element name with a dot goes under the child named by the part before the first
    // dot; only that one level is split.
    void addFields(Node& object, std::span<const FieldSpec> specs, const Fields& fields) const {
        for (const Field& field : fields) {
            const FieldSpec& spec = specs[field.slot];
            Node* parent = &object;
            std::string_view element = spec.element;
            if (const auto dot = element.find('.'); dot != std::string_view::npos) {
                parent = &object.ensure(element.substr(0, dot));
                element = element.substr(dot + 1);
            }
            addValue(*parent, std::string(element), spec, field.value);
        }
    }

private:
    // Flags and dates (days held as a double) are written as they stand; every other value must be
    // a TextId, since std::get throws on any other alternative.
    void addValue(Node& parent, std::string element, const FieldSpec& spec,
                  const FieldValue& value) const {
        if (const auto* flag = std::get_if<bool>(&value)) {
            parent.add(std::move(element), *flag);
            return;
        }
        if (const auto* days = std::get_if<double>(&value)) {
            parent.add(std::move(element), *days);
            return;
        }
        const std::wstring& text = texts_.text(std::get<TextId>(value));
        // Non-reference texts, numbers included, go in as plain text.
        if (spec.type != ValueType::Ref) {
            parent.add(std::move(element), text);
            return;
        }
        // ListID precedes FullName in the reference element, and FullName is always the stored
        // name itself.
        Node& ref = parent.add(std::move(element));
        if (auto listId = listIdOf(index_, spec.target, text)) {
            ref.add("ListID", std::move(*listId));
        }
        ref.add("FullName", text);
    }

    const TextPool& texts_;
    const CompanyIndex& index_;
};

// The list element is added even when entries is empty. A group whose groupLines is absent gets no
// group list element, but an engaged, empty groupLines gives an empty one.
void addLines(Node& object, const KindSchema& schema, const std::vector<LineEntry>& entries,
              const ElementBuilder& builder) {
    Node& list = object.add(std::string(schema.lineList));
    for (const LineEntry& entry : entries) {
        if (schema.lineShape == LineShape::Flat) {
            builder.addFields(list.add(std::string(schema.line)), schema.lineFields, entry.fields);
            continue;
        }
        Node& choice = list.add(std::string(schema.entry));
        if (!entry.isGroup) {
            builder.addFields(choice.add(std::string(schema.line)), schema.lineFields,
                              entry.fields);
            continue;
        }
        Node& group = choice.add(std::string(schema.group));
        builder.addFields(group, groupFields(), entry.fields);
        if (entry.groupLines) {
            Node& lines = group.add(std::string(schema.groupList));
            for (const Fields& line : *entry.groupLines) {
                builder.addFields(lines.add(std::string(schema.line)), schema.lineFields, line);
            }
        }
    }
}

} // namespace

// Elements go in this order: TxnID, fields, ExpenseLineRetList, line list, custom fields. Expense
// lines need view.withLines and a schema that has them, and are skipped when empty. Item lines are
// written whenever the document has a list, even an empty one.
void addDocumentElement(Node& parent, const KindSchema& schema, const Document& document,
                        const OpenCompany& company, const DocumentView& view) {
    const ElementBuilder builder(company);
    Node& object = parent.add(std::string(schema.ret));
    object.add("TxnID", txnIdOf(schema.kind, document.number));
    builder.addFields(object, schema.fields, document.fields);
    if (view.withLines && schema.expenseLines && !document.expenseLines.empty()) {
        Node& expenses = object.add("ExpenseLineRetList");
        for (const Fields& line : document.expenseLines) {
            builder.addFields(expenses.add("ExpenseLineRet"), expenseFields(), line);
        }
    }
    if (view.withLines && document.lines) {
        addLines(object, schema, *document.lines, builder);
    }
    addCustomFields(object, document.customFields, view.owners);
}

// Example: number 26 with a kind of index 2. 26 & 0xF is 10, which gives 'A'. 26 >> 4 is 1, which
// gives '1', inserted in front. The result is "1A-1700000002". The do-while makes number 0 give
// "0".
std::wstring txnIdOf(DocKind kind, std::uint32_t number) {
    static constexpr wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring hex;
    do {
        hex.insert(hex.begin(), digits[number & 0xF]);
        number >>= 4;
    } while (number != 0);
    return hex + L'-' + std::to_wstring(1700000000 + indexOf(kind));
}

} // namespace qbfc
