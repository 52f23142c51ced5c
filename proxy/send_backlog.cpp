#include "proxy/send_backlog.h"

#include <QSslSocket>
#include <sys/ioctl.h>

namespace {

// Bytes the kernel holds that the peer has not acknowledged; 0 when it cannot say.
qint64 kernelSendQueue(qintptr descriptor) {
    int queued = 0;
    if (descriptor < 0 || ::ioctl(static_cast<int>(descriptor), TIOCOUTQ, &queued) != 0) {
        return 0;
    }
    return queued;
}

} // namespace

qint64 sendBacklog(const QAbstractSocket& connection) {
    qint64 backlog = connection.bytesToWrite() + kernelSendQueue(connection.socketDescriptor());
    // A TLS socket keeps the encrypted bytes apart from the plain ones it has not encrypted yet.
    if (const auto* tls = qobject_cast<const QSslSocket*>(&connection)) {
        backlog += tls->encryptedBytesToWrite();
    }
    return backlog;
}
