#include "platform/qbfc/open_company.h"

#include "platform/qbfc/company_writer.h"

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

std::expected<void, std::string> OpenCompany::save() {
    auto saved = saveCompanyFile(company_, file_);
    if (saved) {
        // Read back: EndSession keeps the company only while the file still holds this.
        fileKey_ = currentCompanyFileKey(file_);
    }
    return saved;
}

} // namespace qbfc
