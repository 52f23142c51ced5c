#pragma once
// The real qbd-remote-proxy and plandeck-server executables as child processes of a test: the
// proxy reads its settings from an INI file in a private configuration folder, the server
// prints its port and its summary. Both are killed when their owner goes.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace e2etest {

// Long enough for a sanitizer build on a busy machine; every wait ends sooner when it can.
inline constexpr int processWaitMs = 60000;

// The credentials stored in the INI file and the "Authorization" header they give.
inline constexpr const char* storedClientId = "aWQ=";
inline constexpr const char* storedSecret = "c2VjcmV0";
inline constexpr const char* expectedAuthorization = "aWQ=:c2VjcmV0";

void stopProcess(QProcess& process);

class ProxyProcess {
public:
    ProxyProcess();
    ~ProxyProcess();
    ProxyProcess(const ProxyProcess&) = delete;
    ProxyProcess& operator=(const ProxyProcess&) = delete;

    // A path inside the private temporary folder.
    QString filePath(const QString& name) const;
    // The shared INI file of a server on loopback without TLS.
    void writeSettings(quint16 port) const { writeSettings(port, QStringLiteral("127.0.0.1")); }
    // The shared INI file of a server at the host without TLS; an empty host sets none.
    void writeSettings(quint16 port, const QString& host) const {
        writeSettings(port, std::optional<QString>(host), false);
    }
    // With nothing for the host, the file has no host key.
    void writeSettings(quint16 port, const std::optional<QString>& host, bool secured) const;
    // The environment that points the proxy at the private configuration folder.
    QProcessEnvironment environment() const;
    // Starts the proxy; its standard error goes to the test's.
    void start(const QProcessEnvironment& env);
    void start() { start(environment()); }

    QProcess& process() { return process_; }

private:
    QTemporaryDir dir_;
    QProcess process_;
};

// One run of the stand-in Plandeck server: a session on loopback, recorded to a JSON-lines file.
class PlandeckServerProcess {
public:
    explicit PlandeckServerProcess(QString outputPath);
    ~PlandeckServerProcess();
    PlandeckServerProcess(const PlandeckServerProcess&) = delete;
    PlandeckServerProcess& operator=(const PlandeckServerProcess&) = delete;

    // Starts the server on the port (0 picks a free one) with the session's arguments and the
    // expected credentials; returns the port it listens on, or 0 when it did not start.
    quint16 start(quint16 port, const QStringList& sessionArguments);
    // Waits for the session to end; false when it did not end in time.
    bool waitForSession(int timeoutMs = processWaitMs);
    int exitCode() const { return process_.exitCode(); }
    // What the server printed after its "listening" line.
    QString summary();
    // Every message the server received, in order.
    std::vector<nlohmann::json> received() const;

private:
    QString outputPath_;
    QProcess process_;
};

} // namespace e2etest
