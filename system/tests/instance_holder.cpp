// Test helper: takes the single-instance guard under the key argv[1], creates the file
// argv[2] once it holds it, then waits to be killed, which ends it without its destructors as a
// crash would. Exits with 3 when it is not the first instance.

#include "system/SingleInstanceManager.h"

#include <QFile>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    const SingleInstanceManager guard(QString::fromLocal8Bit(argv[1]));
    if (guard.isSecondInstance()) {
        return 3;
    }
    QFile ready(QString::fromLocal8Bit(argv[2]));
    if (!ready.open(QIODevice::WriteOnly)) {
        return 4;
    }
    ready.close();
    while (true) {
        ::pause();
    }
}
