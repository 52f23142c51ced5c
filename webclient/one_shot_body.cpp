/*
 * Serves a byte array once, front to back, through QIODevice's read path; read_ only grows, so
 * bytes once read cannot be read again.
 */
#include "webclient/one_shot_body.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace net {

OneShotBody::OneShotBody(QByteArray bytes) : bytes_(std::move(bytes)) {
    open(QIODevice::ReadOnly);
}

qint64 OneShotBody::bytesAvailable() const {
    // QIODevice's own count adds the bytes it has already buffered from readData.
    return bytes_.size() - read_ + QIODevice::bytesAvailable();
}

qint64 OneShotBody::readData(char* data, qint64 maxSize) {
    if (read_ == bytes_.size()) {
        return -1; // the end: a sequential device has no more to give
    }
    // With 10 bytes, 4 already read and maxSize 100, this copies 6.
    const qint64 count = std::min<qint64>(maxSize, bytes_.size() - read_);
    std::memcpy(data, bytes_.constData() + read_, static_cast<std::size_t>(count));
    read_ += count;
    return count;
}

} // namespace net
