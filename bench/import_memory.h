#pragma once
// Where an import's memory goes, measured by importing the company in this process as the proxy
// does after "connect": each answer read into records, the records written into pages. The
// allocator's counts are taken around each answer; the figures are those at its largest
// footprint. The import may first reuse memory that loading the company left free, so the
// footprint can grow by less than the pages and the answer take.

#include "common/u_DateTime.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace bench {

struct ImportMemory {
    std::uint64_t peakKb = 0;    // the allocator's footprint at its largest, less at the start
    std::uint64_t pagesKb = 0;   // the pages written by then
    std::uint64_t answerKb = 0;  // the SDK answer in hand
    std::uint64_t recordsKb = 0; // the records read from it and not yet in pages
    std::uint64_t freeKb = 0;    // all that the allocator holds but has not handed out
    std::uint64_t records = 0;   // the records the pages hold
};

// The allocator's counts in bytes at one moment: its footprint and what is handed out of it
// beyond those of a base moment, and what it holds free.
struct HeapUse {
    std::int64_t footprint = 0;
    std::int64_t inUse = 0;
    std::int64_t free = 0;
};

// The breakdown of samples of one import. Every answer gives three, in this order: with the
// answer in hand (atAnswer), after its records were read (atRecords) and after they went into
// pages (atPages); all counted from where the import started.
class ImportMemoryTally {
public:
    void answer(const HeapUse& atAnswer, const HeapUse& atRecords, const HeapUse& atPages);
    ImportMemory result() const { return largest_; }

private:
    void sample(const HeapUse& use, std::int64_t answer, std::int64_t records);

    std::int64_t pages_ = 0;
    std::int64_t largestFootprint_ = -1;
    ImportMemory largest_;
};

std::expected<ImportMemory, std::string> measureImportMemory(const std::filesystem::path& file,
                                                             const dt::Date& from);

} // namespace bench
