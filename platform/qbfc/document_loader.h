#pragma once
// Reads the documents of a company file (the arrays "invoices", "salesReceipts", ... of
// README.md) and checks the references they make. A bad document raises reading::BadCompany
// with a message naming its place ("invoices[3].lines[1].item: no item or assembly \"X\"").

#include "platform/qbfc/company.h"
#include "platform/qbfc/document_schema.h"

#include <nlohmann/json_fwd.hpp>

namespace qbfc {

// One document of the kind, the index-th of its array; its texts go into texts. References are
// not checked here.
Document readDocument(const nlohmann::json& object, const KindSchema& schema, std::size_t index,
                      TextPool& texts);

// Every document of the file into company.documents, references checked; the company's lists
// must be read first.
void readDocuments(const nlohmann::json& file, Company& company);

// Checks every reference that the company's documents make against its lists.
void checkDocumentReferences(const Company& company);

} // namespace qbfc
