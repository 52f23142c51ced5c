/*
 * Measures where an in-process import's heap goes. measureImportMemory loads the company through a
 * first connection, then sends the import's requests through MeasuringImport. For each answer,
 * MeasuringImport takes glibc's mallinfo2 counts before it is read, after its records are read and
 * after they are paged. ImportMemoryTally turns each answer's three samples into pages, answer and
 * records held, and keeps only the breakdown at the largest footprint seen. Counts are relative to
 * the heap when the visitor is built, so loading the company is left out.
 */
#include "bench/import_memory.h"

#include "bench/company_records.h"
#include "common/str_encoding.h"
#include "peers/plandeck-server/page_summary.h"
#include "platform/com/com_error.h"
#include "platform/qbfc/registration.h"
#include "proxy/date_grouper.h"
#include "proxy/import_requests.h"
#include "proxy/qb_importer.h"
#include "proxy/qb_proxy_manager.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <malloc.h>

namespace bench {

namespace {

// Negative differences, from the heap falling below the base, count as zero; e.g. 3000 bytes gives
// 2 kilobytes, truncated.
std::uint64_t kilobytes(std::int64_t bytes) {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(bytes, 0)) / 1024;
}

// mallinfo2 counts mmapped blocks apart from the arena, so hblkhd is added to both the footprint
// and the in-use figure.
HeapUse heapUse() {
    const struct mallinfo2 info = mallinfo2();
    return {static_cast<std::int64_t>(info.arena + info.hblkhd),
            static_cast<std::int64_t>(info.uordblks + info.hblkhd),
            static_cast<std::int64_t>(info.fordblks)};
}

// Footprint and in-use are differences from the base; free stays the allocator's absolute count.
HeapUse since(const HeapUse& base) {
    const HeapUse now = heapUse();
    return {now.footprint - base.footprint, now.inUse - base.inUse, now.free};
}

// Reads and pages each answer as the proxy's import does, taking the allocator's counts around.
struct MeasuringImport {
    QbImporter& importer;
    HeapUse base;
    ImportMemoryTally& tally;

    // The first sample is the answer in hand, the second the records built from it, the third
    // after pageReadRecords moved them into pages.
    template <class Read>
    void measured(Read read) {
        const HeapUse atAnswer = since(base);
        read();
        const HeapUse atRecords = since(base);
        importer.pageReadRecords();
        tally.answer(atAnswer, atRecords, since(base));
    }

    void lists(IMsgSetRequestPtr& request) {
        // Its answers come and go inside; what stays is records.
        measured([&] { importer.readItemsLocations(request); });
    }
    // std::invoke lets read be a member pointer or any callable, called with the importer, the
    // list and any further arguments.
    template <class Reader>
    auto reader(Reader read) {
        return [this, read](QbImporter& to, const auto& list, const auto&... args) {
            measured([&] { std::invoke(read, to, list, args...); });
        };
    }
    void adjustments(const IResponsePtr& response) {
        measured([&] { importer.readInventoryAdjustmentOrders(response); });
    }
    void transfers(const IResponsePtr& response) {
        measured([&] { importer.readInventoryTransferOrders(response); });
    }
    // Has no body, so no samples are taken at this point.
    void stockMovesRead() {}
};

} // namespace

void ImportMemoryTally::answer(const HeapUse& atAnswer, const HeapUse& atRecords,
                               const HeapUse& atPages) {
    // The answer is all in use beyond the pages kept so far; e.g. 900 KB in use with 600 KB of
    // pages gives 300 KB of answer.
    const std::int64_t answer = atAnswer.inUse - pages_;
    sample(atAnswer, answer, 0);
    // Records are what reading added over the moment the answer was in hand.
    sample(atRecords, answer, atRecords.inUse - atAnswer.inUse);
    // What paging added is the pages: the records it wrote are freed.
    pages_ += atPages.inUse - atAnswer.inUse;
    sample(atPages, answer, 0);
}

void ImportMemoryTally::sample(const HeapUse& use, std::int64_t answer, std::int64_t records) {
    // Only a strictly larger footprint replaces the breakdown; largestFootprint_ starts at -1, so
    // the first sample is kept even at zero.
    if (use.footprint <= largestFootprint_) {
        return;
    }
    largestFootprint_ = use.footprint;
    largest_.peakKb = kilobytes(use.footprint);
    largest_.pagesKb = kilobytes(pages_);
    largest_.answerKb = kilobytes(answer);
    largest_.recordsKb = kilobytes(records);
    largest_.freeKb = kilobytes(use.free);
}

std::expected<ImportMemory, std::string> measureImportMemory(const std::filesystem::path& file,
                                                             const dt::Date& from) {
    ImportMemory memory;
    const auto records = importInProcess([&](QbImporter& importer) {
        const std::wstring name = str::u2w(file.string());
        // "connect" loads the company and keeps it for the import.
        { const QbImporter::Connection connect(importer, name.c_str()); }
        ImportMemoryTally tally;
        {
            importer.startDate = from;
            importer.grouper = &im::MonthGrouper::INST;
            const QbImporter::Connection connection(importer, name.c_str());
            // The base is taken only now, after the first connection has loaded the company, so
            // the company's own memory is outside every count.
            MeasuringImport visitor{importer, heapUse(), tally};
            sendImportRequests(importer, dt::Date::ZERO, visitor);
        }
        // Read after the connection's scope has closed, then the paged records are returned as the
        // lambda's result.
        memory = tally.result();
        return takePagedRecords(importer);
    });
    // memory is only complete when the import succeeded, so an error returns before it is used.
    if (!records) {
        return std::unexpected(records.error());
    }
    memory.records = *records;
    return memory;
}

} // namespace bench
