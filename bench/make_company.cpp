/*
 * Generates a company from the given options, saves it to file and reports items, documents over
 * all kinds, and line entries, where a document without lines adds none. The time covers
 * generating and saving; the size is read from the saved file.
 */
#include "bench/make_company.h"

#include "common/str_encoding.h"
#include "platform/qbfc/company_writer.h"

namespace bench {

std::expected<MadeCompany, std::string>
makeCompany(const qbfc::generator::GeneratorOptions& options, const std::filesystem::path& file) {
    const auto started = std::chrono::steady_clock::now();
    MadeCompany made;
    {
        // Released before the import, so that the bench's own memory stays small.
        const qbfc::Company company = qbfc::generator::generateCompany(options);
        if (auto saved = qbfc::saveCompanyFile(company, str::u2w(file.string())); !saved) {
            return std::unexpected(saved.error());
        }
        made.items = company.items.size();
        for (const auto& documents : company.documents.byKind) {
            made.documents += documents.size();
            for (const qbfc::Document& document : documents) {
                made.lineEntries += document.lines ? document.lines->size() : 0;
            }
        }
    }
    made.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    // No error_code is passed, so a failure here throws rather than returning an error.
    made.fileBytes = std::filesystem::file_size(file);
    return made;
}

} // namespace bench
