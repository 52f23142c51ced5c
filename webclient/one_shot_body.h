#pragma once
// A request body that can be read once only. Qt sends a request again on its own when the
// connection closes before the reply begins; with this body (not buffered, its length given) it
// cannot rewind, and the reply ends with QNetworkReply::ContentReSendError instead.

#include <QByteArray>
#include <QIODevice>

namespace net {

class OneShotBody : public QIODevice {
public:
    explicit OneShotBody(QByteArray bytes);

    bool isSequential() const override { return true; }
    // Never: that is the point. (QIODevice's own would warn about seeking.)
    bool reset() override { return false; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qint64 read_ = 0;
};

} // namespace net
