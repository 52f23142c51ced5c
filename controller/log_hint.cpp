#include "controller/log_hint.h"

#include "common/str_encoding.h"
#include "system/u_CreateLogger.h"

#include <QFileInfo>
#include <string>

namespace {

bool isWrittenLog(const QString& path) {
    const QFileInfo file(path);
    return file.isFile() && file.isWritable();
}

} // namespace

QString logHint(const std::string& logPath) {
    const QString hint =
        QStringLiteral("\nSee logs (files with .log extension) for more details: \n%1");
    const QString path = QString::fromStdString(logPath);
    if (isWrittenLog(path)) {
        return hint.arg(path);
    }
    const QString fallback =
        QString::fromStdString(str::w2u(utils::fallbackLogPath(str::u2w(logPath))));
    if (isWrittenLog(fallback)) {
        return hint.arg(fallback);
    }
    return {};
}
