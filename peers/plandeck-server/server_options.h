#pragma once
// The command line of plandeck-server: where to listen, what the session asks of the proxy,
// where the received messages go, the expected "Authorization" value, the time-out and how the
// first connections are failed.

#include <QByteArray>
#include <QCommandLineParser>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <chrono>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>

namespace plandeck {

// What the session sends.
struct SessionPlan {
    QString file;                // "file" of every request
    std::optional<QString> date; // "date", sent only when given
    QString group = QStringLiteral("month");
    bool forceDialog = false;             // sends "forcedialog": true
    std::optional<nlohmann::json> orders; // an "export_data" after the import when given
};

// How the server fails its first connections before it serves one, to show how a proxy copes
// with a server that stops answering.
struct FailureModes {
    int stallHandshakes = 0;   // accepted, the opening request never answered
    int silentConnections = 0; // opened, then nothing read or answered, pings included
};

struct ServerOptions {
    QHostAddress host{QHostAddress::LocalHost};
    quint16 port = 9981; // 0 picks a free one
    SessionPlan plan;
    QString outputPath; // JSON lines, one a received message
    // Without it any "Authorization" header is accepted, but there must be one.
    std::optional<QByteArray> authorization;
    // How long the whole run may take, counted from the start; none: no limit, the server waits
    // for its proxy as long as it runs.
    std::optional<std::chrono::milliseconds> timeout;
    FailureModes failures;
};

class ServerCommandLine {
public:
    ServerCommandLine();

    // The options, or what is wrong with the command line. Reads the orders file.
    std::expected<ServerOptions, QString> parse(const QStringList& arguments);
    bool helpRequested() const { return helpRequested_; }
    QString helpText() const { return parser_.helpText(); }

private:
    QCommandLineParser parser_;
    bool helpRequested_ = false;
};

// Whether the company file sent to the proxy can be read, checked at start so that a wrong path
// is told at once, naming the file, rather than by the proxy once it connects.
std::expected<void, QString> checkCompanyFile(const QString& path);

// The array of order entries in a JSON file.
std::expected<nlohmann::json, QString> readOrdersFile(const QString& path);

} // namespace plandeck
