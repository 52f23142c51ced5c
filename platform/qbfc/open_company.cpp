/*
 * Applies an accepted add to the open company: it numbers and appends the document, undoes the
 * latest append, moves stock change by change, and saves the company text to its file while
 * keeping the key of the content written.
 */
#include "platform/qbfc/open_company.h"

#include "platform/qbfc/company_writer.h"

namespace qbfc {

const Document& OpenCompany::addDocument(DocKind kind, Document document) {
    auto& documents = company_.documents.of(kind);
    // The first document of a kind gets 1; after removeLastDocument, the next add gets the removed
    // number again.
    document.number = documents.empty() ? 1 : documents.back().number + 1;
    return documents.emplace_back(std::move(document));
}

void OpenCompany::removeLastDocument(DocKind kind) {
    auto& documents = company_.documents.of(kind);
    if (!documents.empty()) {
        documents.pop_back();
    }
}

void OpenCompany::moveStock(const StockPlace& place, std::span<const StockChange> changes) {
    for (const StockChange& change : changes) {
        changeStock(company_, index_, place, change);
    }
}

std::expected<void, std::string> OpenCompany::save() {
    const std::string text = companyText(company_);
    auto saved = replaceCompanyFile(file_, text);
    if (saved) {
        // No stamp: one taken now could miss a change within the time resolution of this write.
        fileVersion_ = CompanyFileVersion{companyFileKey(file_, text), std::nullopt};
    }
    return saved;
}

} // namespace qbfc
