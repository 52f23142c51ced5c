#include "platform/qbfc/open_company.h"

namespace qbfc {

const Document& OpenCompany::addDocument(DocKind kind, Document document) {
    auto& documents = company_.documents.of(kind);
    document.number = documents.empty() ? 1 : documents.back().number + 1;
    return documents.emplace_back(std::move(document));
}

void OpenCompany::removeLastDocument(DocKind kind) {
    auto& documents = company_.documents.of(kind);
    if (!documents.empty()) {
        documents.pop_back();
    }
}

} // namespace qbfc
