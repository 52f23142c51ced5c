#pragma once
// The command line of qbd-import-bench.

#include "platform/qbfc/generator/company_generator.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>

namespace bench {

struct BenchOptions {
    std::filesystem::path work;  // everything the run writes
    std::filesystem::path proxy; // the qbd-remote-proxy executable
    // The company file imported: work/company.qbw, written first from `generate`, or a file of
    // the user's (then `generate` is empty).
    std::filesystem::path company;
    std::optional<qbfc::generator::GeneratorOptions> generate;
    std::chrono::seconds timeout{3600};
};

struct BenchCommandLine {
    bool help = false;
    // The child's mode: load this company file, print what that took, exit.
    std::optional<std::filesystem::path> companyMemoryOf;
    BenchOptions options;
};

// `arguments` starts with the program name; `defaults` gives the work folder and the proxy.
// The paths come out absolute. The error names the argument that is wrong.
std::expected<BenchCommandLine, QString> parseBenchCommandLine(const QStringList& arguments,
                                                               const BenchOptions& defaults);

QString benchUsage();

} // namespace bench
