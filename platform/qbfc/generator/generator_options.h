#pragma once
// The command line of qbfc-company-generator.

#include "platform/qbfc/generator/company_generator.h"

#include <expected>
#include <string>
#include <vector>

namespace qbfc::generator {

struct CommandLine {
    GeneratorOptions options;
    std::string output;
    bool help = false;
};

// Reads the arguments after the program name; the error names the argument that is wrong.
std::expected<CommandLine, std::string> parseCommandLine(const std::vector<std::string>& args);

extern const char* const usageText;

} // namespace qbfc::generator
