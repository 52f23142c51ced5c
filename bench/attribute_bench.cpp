// Times the parser on one tag with many attributes whose names come in ascending, descending
// and scrambled order; all three should take about as long. Run by hand on a Release build:
//   qbd-attribute-bench [COUNT]   (default 100000)
// Exits non-zero when a document takes a second or more.

#include "system/memory_streams.h"
#include "xml/StaxMain.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

// Names of equal length, so that their byte order is their numeric order.
std::string attributeName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "a%09d", i);
    return name;
}

std::string document(const std::vector<int>& order) {
    std::string xml = "<r";
    for (const int i : order) {
        xml.append(" ").append(attributeName(i)).append("=\"");
        xml.append(std::to_string(i)).append("\"");
    }
    xml.append("/>");
    return xml;
}

// Seconds to read the opening tag; fails when an attribute is missing.
double parseSeconds(const std::string& xml, int count) {
    st::String stream(xml);
    stax::Parser parser(stax::Parser::NO_NS, stax::EntityLib::DFLT);
    const auto start = std::chrono::steady_clock::now();
    parser.open(stream);
    if (!parser.getRawThing(stax::Whitespace::Trim)) {
        std::fprintf(stderr, "no tag read\n");
        std::exit(2);
    }
    const std::string last = attributeName(count - 1);
    const bool found = parser.paramIntDefIn(0, stax::String(last.c_str()), -1) == count - 1;
    const auto stop = std::chrono::steady_clock::now();
    if (!found) {
        std::fprintf(stderr, "attribute %s not found\n", last.c_str());
        std::exit(2);
    }
    return std::chrono::duration<double>(stop - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    std::vector<int> ascending(static_cast<std::size_t>(count));
    std::iota(ascending.begin(), ascending.end(), 0);
    std::vector<int> descending(ascending.rbegin(), ascending.rend());
    std::vector<int> scrambled = ascending;
    std::shuffle(scrambled.begin(), scrambled.end(), std::mt19937(1));

    bool slow = false;
    for (const auto& [label, order] :
         {std::pair{"ascending", &ascending}, std::pair{"descending", &descending},
          std::pair{"scrambled", &scrambled}}) {
        const std::string xml = document(*order);
        const double seconds = parseSeconds(xml, count);
        std::printf("%d attributes, names %-10s  %8.3f s  (%zu bytes)\n", count, label, seconds,
                    xml.size());
        slow = slow || seconds >= 1.0;
    }
    std::printf(slow ? "SLOW: a document took a second or more\n" : "all under a second\n");
    return slow ? 1 : 0;
}
