/*
 * makeCompany returns what it generated and how long generating and saving took, or the save's
 * error text.
 */
#pragma once
// Writes the benchmark's company file with the generator.

#include "platform/qbfc/generator/company_generator.h"

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace bench {

// Counted from the generated company before it is released; took is wall time.
struct MadeCompany {
    std::size_t documents = 0;
    std::size_t lineEntries = 0;
    std::size_t items = 0;
    std::uintmax_t fileBytes = 0;
    std::chrono::milliseconds took{0};
};

std::expected<MadeCompany, std::string>
makeCompany(const qbfc::generator::GeneratorOptions& options, const std::filesystem::path& file);

} // namespace bench
