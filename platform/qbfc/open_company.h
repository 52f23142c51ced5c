#pragma once
// The company open in a session: its values and lookups, the file it was read from (which adds
// are saved to), the version of the file content it equals, and the iterations its queries
// started. Adds put documents in and builds move stock; the lists keep their objects, so the
// index stays valid.

#include "platform/qbfc/company.h"
#include "platform/qbfc/company_cache.h"
#include "platform/qbfc/iterations.h"
#include "platform/qbfc/stock.h"

#include <expected>
#include <optional>
#include <span>
#include <string>

namespace qbfc {

class OpenCompany {
public:
    explicit OpenCompany(Company company, std::wstring file = {},
                         std::optional<CompanyFileVersion> fileVersion = std::nullopt)
        : company_(std::move(company)), index_(company_), file_(std::move(file)),
          fileVersion_(std::move(fileVersion)) {}
    OpenCompany(const OpenCompany&) = delete;
    OpenCompany& operator=(const OpenCompany&) = delete;

    const Company& company() const noexcept { return company_; }
    const CompanyIndex& index() const noexcept { return index_; }
    // As BeginSession was given it.
    const std::wstring& file() const noexcept { return file_; }
    // The file content that the company equals; none when not known.
    const std::optional<CompanyFileVersion>& fileVersion() const noexcept { return fileVersion_; }
    IterationTable& iterations() noexcept { return iterations_; }
    TextPool& texts() noexcept { return company_.documents.texts; }

    // Appends a document to its kind and numbers it.
    const Document& addDocument(DocKind kind, Document document);
    // Undoes the last addDocument of the kind.
    void removeLastDocument(DocKind kind);
    // Moves quantities on hand as an accepted build does (stock.h).
    void moveStock(const StockPlace& place, std::span<const StockChange> changes);
    StockLevels stockLevels() const { return qbfc::stockLevels(company_); }
    void restoreStockLevels(StockLevels levels) {
        qbfc::restoreStockLevels(company_, std::move(levels));
    }
    // Saves the company to its file; after a failure the file is as it was.
    std::expected<void, std::string> save();
    // Gives up the company; only destruction may follow.
    Company release() && { return std::move(company_); }

private:
    Company company_;
    CompanyIndex index_; // refers to company_
    std::wstring file_;
    std::optional<CompanyFileVersion> fileVersion_;
    IterationTable iterations_;
};

} // namespace qbfc
