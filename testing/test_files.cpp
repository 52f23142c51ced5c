/*
 * Binary-mode whole-file helpers, so no newline translation alters the bytes that tests compare.
 */
#include "testing/test_files.h"

#include <fstream>
#include <sstream>

namespace testing_support {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    // The temporary stream is flushed and closed at the end of the statement.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace testing_support
