/*
 * Builds the qbd-import-bench command line on QCommandLineParser and turns it into BenchOptions.
 * addOptions registers one option set for both parsing and the help text, so the two cannot
 * differ. Parsing returns early for help and for the hidden company-memory mode. Otherwise it
 * fills the work folder, proxy and timeout, then either takes a given company file or hands the
 * size options to the generator's own parser, which decides the company path and its options.
 */
#include "bench/bench_options.h"

#include "platform/qbfc/generator/generator_options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <string>
#include <vector>

namespace bench {

namespace {

// The company's sizes, handed to the generator's own command line, which checks them.
struct SizeOption {
    const char* name;
    const char* valueName;
    const char* description;
    const char* defaultValue;
};

// Each entry becomes a Qt option with its default, and generatorArguments passes each on as
// "--name value", so a size added here reaches the generator unchanged.
constexpr SizeOption sizeOptions[] = {
    {"documents", "N", "Documents in all, spread evenly over the kinds.", "100000"},
    {"lines", "N", "Line entries of each document.", "3"},
    {"items", "N", "Inventory items.", "10000"},
    {"seed", "N", "The seed of the company's values.", "1"},
};

const QCommandLineOption companyOption(QStringLiteral("company"),
                                       QStringLiteral("Import this company file instead of "
                                                      "generating one."),
                                       QStringLiteral("FILE"));
const QCommandLineOption
    workOption(QStringLiteral("work"),
               QStringLiteral("The folder for the company, the received "
                              "messages, the settings and the proxy's output."),
               QStringLiteral("DIR"));
const QCommandLineOption proxyOption(QStringLiteral("proxy"),
                                     QStringLiteral("The qbd-remote-proxy executable."),
                                     QStringLiteral("FILE"));
// A day; the server's timer counts milliseconds in an int.
constexpr uint maxTimeoutSeconds = 86400;
// The default of 3600 goes through the same range check as a value given by the user.
const QCommandLineOption timeoutOption(QStringLiteral("timeout"),
                                       QStringLiteral("Seconds the import may take."),
                                       QStringLiteral("S"), QStringLiteral("3600"));

// Built by a function so the hidden flag can be set; it is rebuilt on each call and matched by
// name in parseBenchCommandLine.
QCommandLineOption companyMemoryOption() {
    QCommandLineOption option(QStringLiteral("company-memory"),
                              QStringLiteral("Only load the company file and print its memory."),
                              QStringLiteral("FILE"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    return option;
}

QCommandLineOption sizeOption(const SizeOption& size) {
    // The lines entry, for example, gives the help text "Line entries of each document. Default:
    // 3.".
    return QCommandLineOption(QLatin1String(size.name),
                              QLatin1String(size.description) +
                                  QStringLiteral(" Default: %1.").arg(size.defaultValue),
                              QLatin1String(size.valueName), QLatin1String(size.defaultValue));
}

void addOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Generates a large company, imports it through qbd-remote-proxy and "
                       "the stand-in Plandeck server once to warm up and three times counted, "
                       "each time alone and with its floors timed alongside on its core, on "
                       "the cores this program may use, and reports the "
                       "proxy's processor time over its SDK and serialisation floors' and the "
                       "proxy's memory against their targets."));
    parser.addHelpOption();
    for (const SizeOption& size : sizeOptions) {
        parser.addOption(sizeOption(size));
    }
    parser.addOptions({companyOption, workOption, proxyOption, timeoutOption});
    parser.addOption(companyMemoryOption());
}

// The generator's arguments for the sizes; every document gets exactly --lines entries.
std::vector<std::string> generatorArguments(const QCommandLineParser& parser,
                                            const std::filesystem::path& output) {
    std::vector<std::string> args = {"--out", output.string()};
    for (const SizeOption& size : sizeOptions) {
        const std::string value = parser.value(QLatin1String(size.name)).toStdString();
        args.insert(args.end(), {"--" + std::string(size.name), value});
        if (std::string_view(size.name) == "lines") {
            args.insert(args.end(), {"--min-lines", value});
        }
    }
    return args;
}

} // namespace

std::expected<BenchCommandLine, QString> parseBenchCommandLine(const QStringList& arguments,
                                                               const BenchOptions& defaults) {
    QCommandLineParser parser;
    addOptions(parser);
    // parse rather than process, so a bad option comes back as error text instead of ending the
    // program.
    if (!parser.parse(arguments)) {
        return std::unexpected(parser.errorText());
    }
    if (!parser.positionalArguments().isEmpty()) {
        return std::unexpected(
            QStringLiteral("unknown argument %1").arg(parser.positionalArguments().front()));
    }
    BenchCommandLine line;
    // Defaults are copied first, so the help and company-memory modes return them untouched.
    line.options = defaults;
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        line.help = true;
        return line;
    }
    // An empty value means the option was absent; the company-memory mode returns before any other
    // check, the timeout's included.
    if (const QString file = parser.value(companyMemoryOption()); !file.isEmpty()) {
        line.companyMemoryOf = file.toStdString();
        return line;
    }
    BenchOptions& options = line.options;
    if (parser.isSet(workOption)) {
        options.work = parser.value(workOption).toStdString();
    }
    // Made absolute whether given or defaulted, so the generated company path built from it below
    // is absolute too.
    options.work = std::filesystem::absolute(options.work);
    if (parser.isSet(proxyOption)) {
        options.proxy = parser.value(proxyOption).toStdString();
    }
    bool isNumber = false;
    // toUInt fails on text that is not an unsigned number, so "-5", "abc", "0" and "90000" are all
    // refused with this message.
    const uint seconds = parser.value(timeoutOption).toUInt(&isNumber);
    if (!isNumber || seconds == 0 || seconds > maxTimeoutSeconds) {
        return std::unexpected(QStringLiteral("--timeout needs 1 to %1 seconds, not %2")
                                   .arg(maxTimeoutSeconds)
                                   .arg(parser.value(timeoutOption)));
    }
    options.timeout = std::chrono::seconds{seconds};
    if (parser.isSet(companyOption)) {
        // A given company skips the generator entirely, which leaves generate empty.
        options.company = std::filesystem::absolute(parser.value(companyOption).toStdString());
        return line;
    }
    const auto generator =
        qbfc::generator::parseCommandLine(generatorArguments(parser, options.work / "company.qbw"));
    if (!generator) {
        return std::unexpected(QString::fromStdString(generator.error()));
    }
    options.company = generator->output;
    options.generate = generator->options;
    return line;
}

QString benchUsage() {
    QCommandLineParser parser;
    addOptions(parser);
    return parser.helpText();
}

} // namespace bench
