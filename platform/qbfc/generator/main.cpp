// qbfc-company-generator: writes a large company file for benchmarks and import tests.

#include "platform/qbfc/company_writer.h"
#include "platform/qbfc/generator/company_generator.h"
#include "platform/qbfc/generator/generator_options.h"

#include <chrono>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    // Passes the arguments after the program name.
    const auto line = qbfc::generator::parseCommandLine({argv + 1, argv + argc});
    if (!line) {
        std::cerr << "qbfc-company-generator: " << line.error() << "\n"
                  << qbfc::generator::usageText;
        // Exits with 2 for a bad command line, 1 for a failed write and 0 otherwise.
        return 2;
    }
    if (line->help) {
        std::cout << qbfc::generator::usageText;
        return 0;
    }
    // The time reported covers both generating and writing.
    const auto started = std::chrono::steady_clock::now();
    const qbfc::Company company = qbfc::generator::generateCompany(line->options);
    std::ofstream out(line->output, std::ios::binary | std::ios::trunc);
    qbfc::writeCompany(out, company);
    out.close();
    // Checked after close, so failures in opening, writing or the final flush all end here.
    if (!out) {
        std::cerr << "qbfc-company-generator: cannot write " << line->output << "\n";
        return 1;
    }
    std::size_t documents = 0;
    // Adds up the documents of every kind for the summary.
    for (const auto& kind : company.documents.byKind) {
        documents += kind.size();
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    std::cout << "Wrote " << line->output << ": " << documents << " documents, "
              << company.items.size() << " items, " << company.assemblies.size()
              << " assemblies, in " << elapsed.count() << " ms\n";
    return 0;
}
