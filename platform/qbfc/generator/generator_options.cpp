/*
 * Turns the generator's arguments into a CommandLine, reading them in order. --help and --no-sites
 * stand alone, and every other argument takes the next one as its value. --out and --from are
 * handled directly; numeric options are looked up in a table of setters that write into
 * GeneratorOptions, or into a running total for --documents. After the loop, the required output
 * and the line limits are checked, and a total is turned into a per-kind count. Each error comes
 * back as a message naming the bad argument.
 */
#include "platform/qbfc/generator/generator_options.h"

#include "platform/qbfc/ole_date.h"

#include <charconv>
#include <limits>

namespace qbfc::generator {

// The defaults in parentheses match those of GeneratorOptions.
const char* const usageText =
    "Usage: qbfc-company-generator --out FILE [options]\n"
    "Writes a company file (.qbw) of the accounting SDK stand-in; the same options always give\n"
    "the same company.\n"
    "  --out FILE          the company file to write\n"
    "  --seed N            the seed of the company's values (1)\n"
    "  --per-kind N        documents of each kind (10)\n"
    "  --documents N       documents in all, spread evenly over the kinds (instead of --per-kind)\n"
    "  --items N           inventory items (40)\n"
    "  --assemblies N      assemblies (8)\n"
    "  --customers N       customers, besides their jobs (20)\n"
    "  --vendors N         vendors (10)\n"
    "  --lines N           at most this many line entries a document (4)\n"
    "  --min-lines N       at least this many line entries a document (1)\n"
    "  --no-sites          a company without inventory sites (and so without transfers)\n"
    "  --from YYYY-MM-DD   the first day documents are dated on (2023-01-01)\n"
    "  --days N            documents are dated over this many days (730)\n"
    "  --help              this text\n";

namespace {

// The whole text must be digits: "", "12x", "-3" and values past uint64 are all rejected.
std::optional<std::uint64_t> number(const std::string& text) {
    std::uint64_t value = 0;
    const auto* last = text.data() + text.size();
    const auto result = std::from_chars(text.data(), last, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != last) {
        return std::nullopt;
    }
    return value;
}

// The numeric options and where their values go; --documents goes to the total.
using Setter = void (*)(GeneratorOptions&, std::uint64_t& total, std::uint64_t value);

// Returns null for names that are not numeric options, which the caller reports as unknown.
Setter numberOption(std::string_view name) {
    static constexpr std::pair<std::string_view, Setter> options[] = {
        {"--seed", [](GeneratorOptions& o, std::uint64_t&, std::uint64_t v) { o.seed = v; }},
        {"--documents",
         [](GeneratorOptions&, std::uint64_t& total, std::uint64_t v) { total = v; }},
        {"--per-kind", [](GeneratorOptions& o, std::uint64_t&, std::uint64_t v) { o.perKind = v; }},
        {"--items", [](GeneratorOptions& o, std::uint64_t&, std::uint64_t v) { o.items = v; }},
        {"--assemblies",
         [](GeneratorOptions& o, std::uint64_t&, std::uint64_t v) { o.assemblies = v; }},
        {"--customers",
         [](GeneratorOptions& o, std::uint64_t&, std::uint64_t v) { o.customers = v; }},
        {"--vendors", [](GeneratorOptions& o, std::uint64_t&, std::uint64_t v) { o.vendors = v; }},
        {"--lines", [](GeneratorOptions& o, std::uint64_t&, std::uint64_t v) { o.maxLines = v; }},
        {"--min-lines",
         [](GeneratorOptions& o, std::uint64_t&, std::uint64_t v) { o.minLines = v; }},
        {"--days", [](GeneratorOptions& o, std::uint64_t&, std::uint64_t v) { o.days = v; }},
    };
    for (const auto& [option, setter] : options) {
        if (option == name) {
            return setter;
        }
    }
    return nullptr;
}

} // namespace

std::expected<CommandLine, std::string> parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Returns at once, so --out is not required and later arguments are not read.
        if (arg == "--help") {
            line.help = true;
            return line;
        }
        if (arg == "--no-sites") {
            line.options.sites = false;
            continue;
        }
        // A last argument can have no value to take.
        if (i + 1 == args.size()) {
            return std::unexpected(arg.starts_with("--") ? arg + " needs a value"
                                                         : "unknown argument " + arg);
        }
        // The next argument is taken as is, so "--out --seed" writes to a file named "--seed".
        const std::string& value = args[++i];
        if (arg == "--out") {
            line.output = value;
            continue;
        }
        if (arg == "--from") {
            const auto day = parseOleDate(value);
            if (!day) {
                return std::unexpected("--from needs a date YYYY-MM-DD, not " + value);
            }
            line.options.firstDay = *day;
            continue;
        }
        const Setter set = numberOption(arg);
        if (!set) {
            return std::unexpected("unknown argument " + arg);
        }
        const auto n = number(value);
        // Values above the uint32 maximum, such as 5000000000, are rejected.
        if (!n || *n > std::numeric_limits<std::uint32_t>::max()) {
            return std::unexpected(arg + " needs a whole number, not " + value);
        }
        set(line.options, total, *n);
    }
    // Checked after the loop, so the options may come in any order.
    if (line.output.empty()) {
        return std::unexpected("--out FILE is required");
    }
    if (line.options.minLines > line.options.maxLines) {
        return std::unexpected("--min-lines " + std::to_string(line.options.minLines) +
                               " is more than --lines " + std::to_string(line.options.maxLines));
    }
    // --documents wins over --per-kind in either order, and 0 leaves --per-kind alone. Rounding up
    // means at least the total is made: 100 over 13 kinds gives 8 each, 104 in all.
    if (total > 0) {
        const std::size_t kinds = kindsGenerated(line.options);
        line.options.perKind = (total + kinds - 1) / kinds;
    }
    return line;
}

} // namespace qbfc::generator
