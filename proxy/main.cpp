// qbd-remote-proxy: answers the Plandeck server's requests over WebSocket by reading and writing
// a QuickBooks company file. No options; the settings come from the shared INI file. Exit code
// 69 when the QuickBooks session manager cannot be created (the controller reads it as a
// missing SDK); 1 when start-up fails otherwise.

#include "common/str_encoding.h"
#include "platform/com/com_error.h"
#include "platform/qbfc/registration.h"
#include "proxy/qb_proxy_application.h"
#include "system/startup_paths.h"

#include <QCoreApplication>
#include <clocale>
#include <exception>
#include <iostream>

namespace {

constexpr int sdkMissingExitCode = 69;
constexpr int startupFailedExitCode = 1;

} // namespace

int main(int argc, char** argv) {
    path::initDirectories();
    initQbdRemoteProxyPaths();
    // Its result is not needed: an unregistered class makes the importer raise _com_error below.
    qbfc::registerClasses();
    try {
        QbProxyApplication app(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        app.connectToServer();
        return QCoreApplication::exec();
    } catch (const _com_error& error) {
        std::cerr << "qbd-remote-proxy: cannot reach QuickBooks: " << str::w2u(error.ErrorMessage())
                  << std::endl;
        return sdkMissingExitCode;
    } catch (const std::exception& error) {
        std::cerr << "qbd-remote-proxy: " << error.what() << std::endl;
        return startupFailedExitCode;
    }
}
