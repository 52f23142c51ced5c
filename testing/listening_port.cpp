/*
 * Blocks until a started child prints its first line, spinning Qt's event loop through
 * QTest::qWaitFor, then parses the port from that line. Each failure is reported as a non-fatal
 * test failure and returns 0.
 */
#include "testing/listening_port.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <qtestsupport_core.h>

namespace testing_support {

quint16 waitForListeningPort(QProcess& process, int waitMs) {
    const std::string program = process.program().toStdString();
    if (!process.waitForStarted(waitMs)) {
        ADD_FAILURE() << program << " did not start: " << process.errorString().toStdString();
        return 0;
    }
    // The process ending also stops the wait, so a child that exits without printing fails at once
    // rather than after waitMs.
    const bool printed = QTest::qWaitFor(
        [&] { return process.canReadLine() || process.state() == QProcess::NotRunning; }, waitMs);
    if (!printed || !process.canReadLine()) {
        ADD_FAILURE() << program << " printed no line; its errors: "
                      << process.readAllStandardError().toStdString();
        return 0;
    }
    const QString line = QString::fromUtf8(process.readLine()).trimmed();
    static const QRegularExpression listening(
        QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$"));
    const QRegularExpressionMatch match = listening.match(line);
    if (!match.hasMatch()) {
        ADD_FAILURE() << program << " printed: " << line.toStdString();
        return 0;
    }
    return static_cast<quint16>(match.captured(1).toUInt());
}

} // namespace testing_support
