#pragma once
// Whole files read and written by tests.

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

// The file's bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// Creates or empties the file and writes the bytes.
void writeFile(const std::filesystem::path& path, std::string_view bytes);

} // namespace testing_support
