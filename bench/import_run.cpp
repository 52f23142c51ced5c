#include "bench/import_run.h"

#include "bench/proc_status.h"
#include "peers/plandeck-server/plandeck_server.h"
#include "system/config.h"
#include "system/startup_paths.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <sched.h>
#include <unistd.h>

namespace bench {

namespace {

// The same pair is written as the proxy's credentials and joined with ':' as the authorization the
// server expects, so the two match.
const std::string clientId = "YmVuY2g=";
const std::string secret = "YmBqW7ozy4VhygV3";

QString qtPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The shared settings the proxy reads at start, in a configuration folder of the run's own:
// this process's environment is pointed there, and the proxy inherits it.
std::expected<void, std::string> writeSettings(const std::filesystem::path& work, quint16 port) {
    // Set in this process before the paths are initialised and the child is started, so both see
    // the run's folder.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(qtPath(work / "etc")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(qtPath(work / "home")));
    initQbdRemoteProxyPaths();
    Config config(QString::fromStdString(qbdRemoteProxyConfigPath));
    config.setProxyParams({QStringLiteral("127.0.0.1"), port, false});
    // A failed write stops here, before any credentials are written.
    if (auto written = config.writeProxyParams(); !written) {
        return written;
    }
    config.setCredentials({clientId, secret});
    return config.writeCredentials();
}

plandeck::ServerOptions serverOptions(const ImportSetup& setup) {
    plandeck::ServerOptions options;
    // Port 0 leaves the choice to the system; server.port() gives the one taken once started.
    options.port = 0;
    options.plan.file = qtPath(setup.company);
    // The plan starts on 1 January of importFromYear, e.g. 2000-01-01.
    options.plan.date = QStringLiteral("%1-01-01").arg(importFromYear);
    options.outputPath = qtPath(setup.work / "received.jsonl");
    options.authorization = QByteArray::fromStdString(clientId + ':' + secret);
    options.timeout = setup.timeout;
    return options;
}

} // namespace

std::expected<ImportOutcome, std::string> runImport(const ImportSetup& setup) {
    // The proxy inherits the core this thread is kept on when it starts.
    if (setup.cores) {
        if (auto pinned = pinThisThread(setup.cores->proxy); !pinned) {
            return std::unexpected(pinned.error());
        }
    }
    plandeck::PlandeckServer server(serverOptions(setup));
    if (const auto started = server.start(); !started) {
        return std::unexpected(started.error().toStdString());
    }
    // The settings need the server's actual port, so they can only be written after it has
    // started.
    if (auto written = writeSettings(setup.work, server.port()); !written) {
        return std::unexpected(written.error());
    }

    ImportOutcome outcome;
    QEventLoop loop;
    QProcess proxy;
    // This is the whole process's time, so it covers the server and anything else this process
    // runs meanwhile.
    const auto serverTimeBefore = processorTime(getpid());
    std::optional<ProcessCounters> importBefore;
    // Where the proxy's threads run, looked at while it imports: a few reads of /proc a second,
    // on the server's core.
    QTimer coreWatch;
    coreWatch.setInterval(50);
    // Each look merges the cores of every proxy thread and records the core this thread is on.
    const auto watchCores = [&] {
        const auto pid = static_cast<pid_t>(proxy.processId());
        outcome.proxyCores.merge(coresOf(pid));
        if (const int core = sched_getcpu(); core >= 0) {
            outcome.serverCores.insert(core);
        }
    };
    QObject::connect(&coreWatch, &QTimer::timeout, &loop, watchCores);
    QObject::connect(&server, &plandeck::PlandeckServer::reached, &loop,
                     [&](plandeck::Milestone milestone) {
                         const auto pid = static_cast<pid_t>(proxy.processId());
                         switch (milestone) {
                         case plandeck::Milestone::Connecting:
                             outcome.measuredExecutable = executableOf(pid);
                             outcome.proxyStartKb = statusKilobytes(pid, "VmRSS");
                             return;
                         case plandeck::Milestone::StartingImport:
                             outcome.importStarted = std::chrono::steady_clock::now();
                             // Whether the reset worked decides whether the VmHWM read at the end
                             // marker counts from here or from the proxy's start.
                             outcome.peakFromStartImport = resetPeakMemory(pid);
                             // Left empty if /proc could not be read, and then no import counters
                             // are reported.
                             importBefore = processCounters(pid);
                             watchCores();
                             coreWatch.start();
                             return;
                         case plandeck::Milestone::EndMarker:
                             outcome.endMarkerReached = std::chrono::steady_clock::now();
                             outcome.proxyPeakKb = statusKilobytes(pid, "VmHWM");
                             if (const auto after = processCounters(pid); after && importBefore) {
                                 outcome.proxyImportCounters = *after - *importBefore;
                             }
                             // The watch stops first, and one last look takes the cores at the end
                             // marker.
                             coreWatch.stop();
                             watchCores();
                             return;
                         }
                     });
    QObject::connect(&server, &plandeck::PlandeckServer::finished, &loop,
                     [&](bool completed, const QString& reason) {
                         outcome.completed = completed;
                         outcome.reason = reason;
                         outcome.stats = server.stats();
                         // Exit code 0 tells the code after exec that the session, not the proxy,
                         // ended the loop.
                         loop.exit(0);
                     });
    QObject::connect(&proxy, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop,
                     [&] { loop.exit(1); });
    QObject::connect(&proxy, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        // Only FailedToStart ends the loop here; a crash also emits finished, which ends it with
        // 1.
        if (error == QProcess::FailedToStart) {
            loop.exit(1);
        }
    });
    // Merged channels send the proxy's standard error into proxy.out as well.
    proxy.setProcessChannelMode(QProcess::MergedChannels);
    proxy.setStandardOutputFile(qtPath(setup.work / "proxy.out"));
    proxy.start(qtPath(setup.proxy), QStringList());
    if (setup.cores) {
        // If this pinning fails, the proxy already running is killed and waited for before the
        // error is returned.
        if (auto pinned = pinThisThread(setup.cores->server); !pinned) {
            proxy.kill();
            proxy.waitForFinished(-1);
            return std::unexpected(pinned.error());
        }
    }
    const bool proxyEnded = loop.exec() != 0;
    // Server time is reported only when both reads of /proc succeeded.
    if (const auto serverTimeAfter = processorTime(getpid()); serverTimeBefore && serverTimeAfter) {
        outcome.serverProcessorTime = *serverTimeAfter - *serverTimeBefore;
    }
    if (proxyEnded) {
        if (proxy.error() == QProcess::FailedToStart) {
            return std::unexpected("the proxy did not start: " + proxy.errorString().toStdString());
        }
        return std::unexpected("the proxy exited with code " + std::to_string(proxy.exitCode()) +
                               " before the session ended; its output is in " +
                               (setup.work / "proxy.out").string());
    }
    // Killed and waited for, so no child outlives the run.
    proxy.kill();
    proxy.waitForFinished(-1);
    return outcome;
}

} // namespace bench
