// plandeck-server: the stand-in Plandeck server for the demo, the end-to-end tests and the
// benchmarks. Exit code 0 when the session completed, 1 when it failed or timed out, 2 when the
// command line is wrong, the company file cannot be read or the server cannot start. Prints the
// port it listens on, a line for each connection that a failure mode holds, and the session's
// summary, or only why it ended when no session ran.

#include "peers/plandeck-server/plandeck_server.h"
#include "peers/plandeck-server/server_options.h"
#include "peers/plandeck-server/session_stats.h"

#include <QCoreApplication>
#include <clocale>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    plandeck::ServerCommandLine commandLine;
    const auto options = commandLine.parse(QCoreApplication::arguments());
    if (commandLine.helpRequested()) {
        std::fputs(commandLine.helpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!options) {
        std::fprintf(stderr, "plandeck-server: %s\n", options.error().toLocal8Bit().constData());
        return 2;
    }

    if (const auto company = plandeck::checkCompanyFile(options->plan.file); !company) {
        std::fprintf(stderr, "plandeck-server: %s\n", company.error().toLocal8Bit().constData());
        return 2;
    }

    plandeck::PlandeckServer server(*options);
    if (const auto started = server.start(); !started) {
        std::fprintf(stderr, "plandeck-server: %s\n", started.error().toLocal8Bit().constData());
        return 2;
    }
    QObject::connect(&server, &plandeck::PlandeckServer::rejected, [](const QByteArray& reason) {
        std::fprintf(stderr, "plandeck-server: refused a connection: %s\n", reason.constData());
    });
    QObject::connect(&server, &plandeck::PlandeckServer::held, [](const QString& what) {
        std::printf("%s\n", what.toLocal8Bit().constData());
        std::fflush(stdout);
    });
    QObject::connect(&server, &plandeck::PlandeckServer::finished,
                     [&server](bool completed, const QString& reason) {
                         const QString summary =
                             server.sessionStarted()
                                 ? plandeck::formatSummary(server.stats(), completed, reason)
                                 : reason + QLatin1Char('\n');
                         std::fputs(summary.toLocal8Bit().constData(), stdout);
                         std::fflush(stdout);
                         QCoreApplication::exit(completed ? 0 : 1);
                     });
    std::printf("listening on %s:%u\n", options->host.toString().toLatin1().constData(),
                static_cast<unsigned>(server.port()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
