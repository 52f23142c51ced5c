/*
 * Counts the records an import of a company file yields, by running the proxy's importer in this
 * process and summing the records in each page it produces. importInProcess sets up class
 * registration and COM around any import and turns thrown errors into an error value.
 * takePagedRecords drains the pages the importer has queued.
 */
#include "bench/company_records.h"

#include "common/str_encoding.h"
#include "peers/plandeck-server/page_summary.h"
#include "platform/com/com_error.h"
#include "platform/qbfc/registration.h"
#include "proxy/date_grouper.h"
#include "proxy/qb_importer.h"
#include "proxy/qb_proxy_manager.h"

#include <exception>

namespace bench {

RecordCount importInProcess(const std::function<RecordCount(QbImporter&)>& import) {
    try {
        qbfc::registerClasses();
        // CoInit is declared before the importer, so the importer is destroyed while COM is still
        // initialised.
        const CoInit com;
        QbImporter importer;
        return import(importer);
    } catch (const _com_error& error) {
        return std::unexpected("importing in process failed with HRESULT " +
                               std::to_string(error.Error()));
    } catch (const std::exception& error) {
        return std::unexpected(std::string("importing in process failed: ") + error.what());
    }
}

RecordCount takePagedRecords(QbImporter& importer) {
    std::uint64_t records = 0;
    for (const FrameText& message : importer.extractSerialized()) {
        const auto page = plandeck::summarisePage(message.utf8);
        if (!page) {
            // One unreadable page fails the whole count instead of giving a partial sum.
            return std::unexpected("the importer made a message that is no page");
        }
        records += page->records;
    }
    return records;
}

RecordCount importedRecordCount(const std::filesystem::path& file, const dt::Date& from) {
    return importInProcess([&](QbImporter& importer) {
        const std::wstring name = str::u2w(file.string());
        importer.import(name.c_str(), from, dt::Date::ZERO, im::MonthGrouper::INST, false);
        return takePagedRecords(importer);
    });
}

} // namespace bench
