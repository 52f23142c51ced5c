/*
 * Turns the server's command line into a ServerOptions value or a one-line error naming the faulty
 * option. The constructor registers the option constants once, and parse checks them in a fixed
 * order, returning at the first fault, so a line with several faults reports only the earliest one
 * checked. The host must be loopback, the port 0 to 65535, a time-out a positive whole number of
 * seconds, and the failure counts non-negative. --file and --output are required, and the two
 * authorization options exclude each other. The orders file is read and checked during parsing, so
 * a bad one stops the server before it listens.
 */
#include "peers/plandeck-server/server_options.h"

#include <QFile>
#include <exception>

namespace plandeck {

namespace {

// Without --host, parse sees this default text, and readHost checks it like a typed value.
const QCommandLineOption hostOption(QStringLiteral("host"),
                                    QStringLiteral("Loopback address to listen on (127.0.0.1)."),
                                    QStringLiteral("address"), QStringLiteral("127.0.0.1"));
// Zero passes the range check in parse and is kept as 0.
const QCommandLineOption portOption(QStringLiteral("port"),
                                    QStringLiteral("Port to listen on; 0 picks a free one (9981)."),
                                    QStringLiteral("port"), QStringLiteral("9981"));
// No default value: parse refuses a command line without --file.
const QCommandLineOption fileOption(QStringLiteral("file"),
                                    QStringLiteral("Company file the proxy opens (absolute path)."),
                                    QStringLiteral("path"));
// No default: when absent, plan.date stays empty and commonData leaves "date" out of every
// request.
const QCommandLineOption dateOption(QStringLiteral("date"),
                                    QStringLiteral("Start date of the import, YYYY-MM-DD."),
                                    QStringLiteral("date"));
// parse copies this text into plan.group unchecked, so values other than day, week or month are
// passed on as given.
const QCommandLineOption groupOption(QStringLiteral("group"),
                                     QStringLiteral("Date grouping: day, week or month (month)."),
                                     QStringLiteral("group"), QStringLiteral("month"));
// A flag without a value: only isSet is read.
const QCommandLineOption forceDialogOption(QStringLiteral("forcedialog"),
                                           QStringLiteral("Ask for the authorisation dialog."));
const QCommandLineOption ordersOption(
    QStringLiteral("orders"),
    QStringLiteral("JSON file with an array of order entries to export after the import."),
    QStringLiteral("path"));
// Required like --file; parse refuses a command line without it.
const QCommandLineOption outputOption(QStringLiteral("output"),
                                      QStringLiteral("JSON-lines file receiving every message."),
                                      QStringLiteral("path"));
// Kept as UTF-8 bytes in options.authorization.
const QCommandLineOption authorizationOption(
    QStringLiteral("authorization"),
    QStringLiteral("Expected value of the Authorization header (any value when not given)."),
    QStringLiteral("value"));
// Only the first line is read, trimmed of surrounding whitespace, so a trailing line break in the
// file is not part of the value.
const QCommandLineOption authorizationFileOption(
    QStringLiteral("authorization-file"),
    QStringLiteral("File whose first line is the expected value of the Authorization header, "
                   "kept out of the process list."),
    QStringLiteral("path"));
// No default, so isSet tells whether a limit was asked for; parse refuses 0.
const QCommandLineOption timeoutOption(
    QStringLiteral("timeout"),
    QStringLiteral("Seconds the whole run may take, counted from the start (no limit: the "
                   "server waits for its proxy until it is ended)."),
    QStringLiteral("seconds"));

// The default "0" means readCount always has number text to parse, even when the option is unset.
const QCommandLineOption stallOption(
    QStringLiteral("stall-handshakes"),
    QStringLiteral("Leave the opening request of the first N connections unanswered (0)."),
    QStringLiteral("N"), QStringLiteral("0"));
const QCommandLineOption silentOption(
    QStringLiteral("silent-after-handshake"),
    QStringLiteral("Open the next N connections, then read and answer nothing on them, pings "
                   "included (0)."),
    QStringLiteral("N"), QStringLiteral("0"));

// toInt fails on empty text, on text that is not a number and on values beyond int. Negative
// numbers parse but are refused here. The message names the option's first name, e.g.
// "--stall-handshakes: not a number of connections: -1".
std::expected<int, QString> readCount(const QCommandLineParser& parser,
                                      const QCommandLineOption& option) {
    bool ok = false;
    const int count = parser.value(option).toInt(&ok);
    if (!ok || count < 0) {
        return std::unexpected(QStringLiteral("--%1: not a number of connections: %2")
                                   .arg(option.names().first(), parser.value(option)));
    }
    return count;
}

std::expected<QHostAddress, QString> readHost(const QString& text) {
    const QHostAddress host = text == QLatin1String("localhost")
                                  ? QHostAddress(QHostAddress::LocalHost)
                                  : QHostAddress(text);
    if (host.isNull()) {
        return std::unexpected(QStringLiteral("--host: not an address: %1").arg(text));
    }
    if (!host.isLoopback()) {
        return std::unexpected(QStringLiteral("--host: %1 is not a loopback address").arg(text));
    }
    return host;
}

} // namespace

// All options are registered here, before any parse, so the help text lists each one.
ServerCommandLine::ServerCommandLine() {
    parser_.setApplicationDescription(
        QStringLiteral("Stand-in Plandeck server: drives one import session of the proxy."));
    parser_.addHelpOption();
    parser_.addOptions({hostOption, portOption, fileOption, dateOption, groupOption,
                        forceDialogOption, ordersOption, outputOption, authorizationOption,
                        authorizationFileOption, timeoutOption, stallOption, silentOption});
}

std::expected<ServerOptions, QString> ServerCommandLine::parse(const QStringList& arguments) {
    // Unknown options and options missing their value fail here, and errorText describes them.
    if (!parser_.parse(arguments)) {
        return std::unexpected(parser_.errorText());
    }
    // Help short-circuits every later check, so "--help --port 99999" still shows help. The
    // options returned here are only defaults.
    helpRequested_ = parser_.isSet(QStringLiteral("help"));
    if (helpRequested_) {
        return ServerOptions{};
    }
    if (!parser_.positionalArguments().isEmpty()) {
        return std::unexpected(
            QStringLiteral("unexpected argument: %1").arg(parser_.positionalArguments().first()));
    }

    ServerOptions options;
    const auto host = readHost(parser_.value(hostOption));
    if (!host) {
        return std::unexpected(host.error());
    }
    options.host = *host;

    bool ok = false;
    // "-1" fails toUInt. "99999" parses but exceeds 65535, so it is refused.
    const uint port = parser_.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        return std::unexpected(
            QStringLiteral("--port: not a port number: %1").arg(parser_.value(portOption)));
    }
    options.port = static_cast<quint16>(port);

    // When unset, timeout stays empty, which means no limit.
    if (parser_.isSet(timeoutOption)) {
        const uint seconds = parser_.value(timeoutOption).toUInt(&ok);
        if (!ok || seconds == 0) {
            return std::unexpected(QStringLiteral("--timeout: not a number of seconds: %1")
                                       .arg(parser_.value(timeoutOption)));
        }
        // Stored as milliseconds: "20" becomes 20000 ms.
        options.timeout = std::chrono::seconds{seconds};
    }

    const auto stalls = readCount(parser_, stallOption);
    if (!stalls) {
        return std::unexpected(stalls.error());
    }
    const auto silent = readCount(parser_, silentOption);
    if (!silent) {
        return std::unexpected(silent.error());
    }
    options.failures = {.stallHandshakes = *stalls, .silentConnections = *silent};

    // --file and --output are checked only after the numeric options, so a bad --port is reported
    // even when both are missing.
    if (!parser_.isSet(fileOption)) {
        return std::unexpected(QStringLiteral("--file is required"));
    }
    if (!parser_.isSet(outputOption)) {
        return std::unexpected(QStringLiteral("--output is required"));
    }
    // The path is not opened here; checkCompanyFile does that as a separate step.
    options.plan.file = parser_.value(fileOption);
    options.outputPath = parser_.value(outputOption);
    if (parser_.isSet(dateOption)) {
        options.plan.date = parser_.value(dateOption);
    }
    // Always assigned, from the default "month" when not given.
    options.plan.group = parser_.value(groupOption);
    options.plan.forceDialog = parser_.isSet(forceDialogOption);
    // Checked before either value is read, so no file is opened when both options are given.
    if (parser_.isSet(authorizationOption) && parser_.isSet(authorizationFileOption)) {
        return std::unexpected(
            QStringLiteral("--authorization and --authorization-file exclude each other"));
    }
    if (parser_.isSet(authorizationOption)) {
        options.authorization = parser_.value(authorizationOption).toUtf8();
    }
    if (parser_.isSet(authorizationFileOption)) {
        QFile file(parser_.value(authorizationFileOption));
        if (!file.open(QIODevice::ReadOnly)) {
            return std::unexpected(
                QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
        }
        options.authorization = file.readLine().trimmed();
    }
    // Reading the orders here means a missing or malformed file is reported as a command-line
    // error.
    if (parser_.isSet(ordersOption)) {
        auto orders = readOrdersFile(parser_.value(ordersOption));
        if (!orders) {
            return std::unexpected(orders.error());
        }
        options.plan.orders = std::move(*orders);
    }
    return options;
}

// The file is only opened for reading, and closed when file leaves scope; none of its content is
// read. Any failure to open is reported with Qt's error string.
std::expected<void, QString> checkCompanyFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::unexpected(QStringLiteral("--file: cannot read the company file %1: %2")
                                   .arg(path, file.errorString()));
    }
    return {};
}

// The whole file is read at once. A parse error is thrown by nlohmann::json, caught, and returned
// with the parser's message. A valid document that is not an array, such as "{}", is refused; "[]"
// is accepted.
std::expected<nlohmann::json, QString> readOrdersFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::unexpected(
            QStringLiteral("--orders: cannot read %1: %2").arg(path, file.errorString()));
    }
    nlohmann::json orders;
    try {
        orders = nlohmann::json::parse(file.readAll().toStdString());
    } catch (const std::exception& e) {
        return std::unexpected(
            QStringLiteral("--orders: %1 is not JSON: %2").arg(path, QString::fromUtf8(e.what())));
    }
    if (!orders.is_array()) {
        return std::unexpected(
            QStringLiteral("--orders: %1 must hold an array of order entries").arg(path));
    }
    return orders;
}

} // namespace plandeck
