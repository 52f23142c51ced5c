#pragma once
// The command line of plandeck-server: where to listen, what the session asks of the proxy,
// where the received messages go, the expected "Authorization" value and the time-out.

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

struct ServerOptions {
    QHostAddress host{QHostAddress::LocalHost};
    quint16 port = 9981; // 0 picks a free one
    SessionPlan plan;
    QString outputPath; // JSON lines, one a received message
    // Without it any "Authorization" header is accepted, but there must be one.
    std::optional<QByteArray> authorization;
    std::chrono::milliseconds timeout{std::chrono::seconds{300}};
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

// The array of order entries in a JSON file.
std::expected<nlohmann::json, QString> readOrdersFile(const QString& path);

} // namespace plandeck
