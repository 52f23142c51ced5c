#include "proxy/send_backlog.h"

#include <QSslSocket>
#include <cstddef>
// The kernel's own tcp_info: the C library's lacks the count of acknowledged bytes.
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {

// Bytes the kernel holds that the peer has not acknowledged; 0 when it cannot say.
qint64 kernelSendQueue(int descriptor) {
    int queued = 0;
    if (::ioctl(descriptor, TIOCOUTQ, &queued) != 0) {
        return 0;
    }
    return queued;
}

// Bytes the peer has acknowledged since the connection opened; 0 when the kernel cannot say.
qint64 kernelAcknowledged(int descriptor) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked) {
        return 0;
    }
    return static_cast<qint64>(info.tcpi_bytes_acked);
}

} // namespace

SendProgress sendProgress(const QAbstractSocket& connection) {
    SendProgress progress{.acknowledged = 0, .backlog = connection.bytesToWrite()};
    // A TLS socket keeps the encrypted bytes apart from the plain ones it has not encrypted yet.
    if (const auto* tls = qobject_cast<const QSslSocket*>(&connection)) {
        progress.backlog += tls->encryptedBytesToWrite();
    }
    const qintptr descriptor = connection.socketDescriptor();
    if (descriptor >= 0) {
        progress.acknowledged = kernelAcknowledged(static_cast<int>(descriptor));
        progress.backlog += kernelSendQueue(static_cast<int>(descriptor));
    }
    return progress;
}
