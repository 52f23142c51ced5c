#pragma once
// The memory a company takes once loaded as a session loads it, measured in a process of its
// own (this program run with --company-memory) so that nothing else shares its peak.

#include "bench/import_memory.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace bench {

struct CompanyMemory {
    std::uint64_t peakKb = 0; // VmHWM after loading less VmHWM before
    // VmRSS after loading less VmRSS before, what the allocator holds free returned first: what
    // the loaded company keeps.
    std::uint64_t residentKb = 0;
    std::uint64_t records = 0; // what importing it gives (company_records.h)
    ImportMemory importMemory; // where importing it takes memory (import_memory.h)
};

// Loads the company in this process and measures it; leaves records and importMemory empty.
std::expected<CompanyMemory, std::string> measureCompanyMemory(const std::filesystem::path& file);

// The one line the child prints, and its reading.
std::string companyMemoryLine(const CompanyMemory& memory);
std::expected<CompanyMemory, std::string> parseCompanyMemoryLine(std::string_view text);

// Runs `program --company-memory file` and reads its line: the memory, the records, the import's
// memory.
std::expected<CompanyMemory, std::string> companyMemoryInChild(const std::filesystem::path& program,
                                                               const std::filesystem::path& file);

} // namespace bench
