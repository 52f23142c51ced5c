#pragma once
// Test support: a real `install -s` of a program, held at each of its steps until the test lets
// it go on: once install has written and closed the file, before its strip reads it; once strip
// has rewritten it; and once install has ended, having given the file its mode. The strip program
// is a script that runs the system's strip between the two holds.

#include "system/tests/process_test_support.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <string>

namespace testsupport {

class SteppedInstall {
public:
    enum class Step { closed, stripped, ended };

    // Installs `from` at `to`, mode 0755.
    SteppedInstall(const QString& from, const QString& to) {
        if (!steps_.isValid()) {
            return;
        }
        QFile script(mark("strip"));
        // Each hold ends when the test lets go, or after two minutes, a guard against a hang only.
        const QByteArray wait = "i=0; while [ ! -e \"$0.%1\" ] && [ $i -lt 12000 ]; do "
                                "sleep 0.01; i=$((i+1)); done\n";
        if (!script.open(QIODevice::WriteOnly) ||
            script.write("#!/bin/sh\n: >\"$0.closed\"\n" + QByteArray(wait).replace("%1", "go1") +
                         "strip \"$1\" || exit 1\n: >\"$0.stripped\"\n" +
                         QByteArray(wait).replace("%1", "go2")) < 0 ||
            !script.setPermissions(QFile::ReadOwner | QFile::ExeOwner)) {
            return;
        }
        script.close();
        install_.start("install",
                       {"-m", "0755", "-s", "--strip-program=" + mark("strip"), from, to});
        ok_ = install_.waitForStarted();
    }
    ~SteppedInstall() {
        goOn();
        goOn();
        install_.waitForFinished();
    }
    SteppedInstall(const SteppedInstall&) = delete;
    SteppedInstall& operator=(const SteppedInstall&) = delete;

    bool ok() const { return ok_; }

    // Waits until install holds at `step`, or has ended for `Step::ended` (successfully); false
    // when that does not come.
    bool reach(Step step) {
        switch (step) {
        case Step::closed:
            return waitUntil([&] { return QFile::exists(mark("strip.closed")); });
        case Step::stripped:
            return waitUntil([&] { return QFile::exists(mark("strip.stripped")); });
        case Step::ended:
            return install_.waitForFinished(60000) &&
                   install_.exitStatus() == QProcess::NormalExit && install_.exitCode() == 0;
        }
        return false;
    }
    // Lets install go on from the step where it holds.
    void goOn() {
        QFile go(mark(QFile::exists(mark("strip.go1")) ? "strip.go2" : "strip.go1"));
        go.open(QIODevice::WriteOnly);
    }

private:
    QString mark(const QString& name) const { return steps_.filePath(name); }

    QTemporaryDir steps_;
    QProcess install_;
    bool ok_ = false;
};

} // namespace testsupport
