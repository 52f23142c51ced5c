/*
 * Builds the closing line of an error box from the file that the controller's logger writes.
 */
#include "controller/log_hint.h"

#include "system/u_CreateLogger.h"

#include <string>

QString logHint(const spdlog::logger* controllerLog) {
    if (controllerLog == nullptr) {
        return {};
    }
    const std::string file = utils::logFileOf(*controllerLog);
    // With no file name, the box points to the terminal instead.
    if (file.empty()) {
        return QStringLiteral("\nSee the controller's terminal output for more details.");
    }
    return QStringLiteral("\nSee logs (files with .log extension) for more details: \n%1")
        .arg(QString::fromStdString(file));
}
