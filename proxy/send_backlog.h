#pragma once
// What the proxy has given a connection to send and the server has not yet taken in: the bytes
// still in Qt's buffers and those in the kernel's send queue, sent or not but unacknowledged.
// A backlog that shrinks is a server taking in the proxy's bytes, however slowly.

#include <QAbstractSocket>
#include <QtGlobal>

qint64 sendBacklog(const QAbstractSocket& connection);
