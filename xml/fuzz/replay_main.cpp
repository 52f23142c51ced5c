// In place of libFuzzer's main, built by the project's compiler: runs the fuzz target once on
// each file of the folders and files given, in name order, so that the test run checks its seeds
// and the inputs that once made it fail. Any input that fails makes the run fail as fuzzing
// would: by a crash, an abort or a sanitizer report.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The files given and those in the folders given; nothing when one of them does not exist.
std::vector<fs::path> inputsOf(int count, char** names) {
    std::vector<fs::path> inputs;
    for (int i = 0; i < count; ++i) {
        const fs::path given(names[i]);
        if (fs::is_directory(given)) {
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(given)) {
                if (entry.is_regular_file()) {
                    inputs.push_back(entry.path());
                }
            }
        } else if (fs::is_regular_file(given)) {
            inputs.push_back(given);
        } else {
            std::fprintf(stderr, "replay: %s is neither a file nor a folder\n", names[i]);
            return {};
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<fs::path> inputs = inputsOf(argc - 1, argv + 1);
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: %s FOLDER_OR_FILE... (at least one input)\n", argv[0]);
        return 2;
    }
    for (const fs::path& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "replay: cannot read %s\n", input.c_str());
            return 2;
        }
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        std::printf("Running: %s\n", input.c_str());
        std::fflush(stdout);
        // A buffer of the input's exact size, so that the sanitizer sees a read beyond it.
        const auto data = std::make_unique<std::uint8_t[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), data.get());
        LLVMFuzzerTestOneInput(data.get(), bytes.size());
    }
    std::printf("Executed %zu inputs\n", inputs.size());
    return 0;
}
