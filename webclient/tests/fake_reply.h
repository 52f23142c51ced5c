#pragma once
// A finished reply made up in memory: status, network error, raw headers and body, for judging
// replies without a server; and the fixture of tests whose responses leave replies to delete.

#include "webclient/response.h"
#include "webclient/tests/collecting_log.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace webtest {

struct FakeReplySpec {
    int status = 200; // 0 for none
    std::string body = {};
    std::vector<std::pair<std::string, std::string>> headers = {};
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText = {};
};

// A reply whose body is held in memory and read from there; what has come so far can grow.
class MemoryBodyReply : public QNetworkReply {
public:
    qint64 bytesAvailable() const override {
        return qint64(body_.size() - read_) + QIODevice::bytesAvailable();
    }
    std::size_t bytesRead() const { return read_; }

protected:
    explicit MemoryBodyReply(std::string body = {}) : body_(std::move(body)) {}
    void appendBody(const std::string& piece) { body_ += piece; }

    qint64 readData(char* data, qint64 maxSize) override {
        const auto count = std::min<std::size_t>(std::size_t(maxSize), body_.size() - read_);
        std::memcpy(data, body_.data() + read_, count);
        read_ += count;
        return qint64(count);
    }

private:
    std::string body_;
    std::size_t read_ = 0;
};

class FakeReply : public MemoryBodyReply {
public:
    explicit FakeReply(const FakeReplySpec& spec) : MemoryBodyReply(spec.body) {
        if (spec.status != 0) {
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, spec.status);
        }
        for (const auto& [name, value] : spec.headers) {
            setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
        }
        open(ReadOnly); // before setError: opening clears the error text
        if (spec.error != NoError) {
            setError(spec.error, spec.errorText);
        }
        setFinished(true);
    }

    void abort() override {}
};

inline webNew::Response fakeResponse(const FakeReplySpec& spec) {
    return webNew::Response(net::NetworkReplyPtr(new FakeReply(spec)));
}

// Responses hand their replies to deleteLater; tests run outside any event loop, so they
// delete them here.
inline void deletePendingReplies() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Deletes the replies after each test, and collects what the code under test logs on the
// default logger (certificate and policy lines) instead of printing it.
class ReplyTest : public testing::Test {
protected:
    void TearDown() override { deletePendingReplies(); }

    CollectingLog defaultLog{true};
};

} // namespace webtest
