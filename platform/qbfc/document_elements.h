#pragma once
// Building the answer element of one document (InvoiceRet, ...) from the company's values.

#include "platform/qbfc/document_schema.h"
#include "platform/qbfc/document_view.h"
#include "platform/qbfc/node.h"
#include "platform/qbfc/open_company.h"

#include <string>

namespace qbfc {

// Appends the document's ret element to parent.
void addDocumentElement(Node& parent, const KindSchema& schema, const Document& document,
                        const OpenCompany& company, const DocumentView& view);

// The document's TxnID: its number within its kind, in hexadecimal, and the kind.
std::wstring txnIdOf(DocKind kind, std::uint32_t number);

} // namespace qbfc
