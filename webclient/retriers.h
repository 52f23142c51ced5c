#pragma once
// Retry bookkeeping: how many retries are allowed, how many were made and how long to wait
// before the next one.

#include <QNetworkReply>
#include <cstdint>

namespace utils {

template <typename Reply>
class Retrier {
public:
    explicit Retrier(std::uint64_t maxRetries) : maxRetries_(maxRetries) {}
    virtual ~Retrier() = default;

    virtual bool needRetry(const Reply&) const { return retriesDone_ < maxRetries_; }
    // Milliseconds to wait before the next attempt; 0 for none.
    virtual std::int64_t retryPeriod(const Reply& reply) const = 0;

    std::uint64_t maxRetries() const noexcept { return maxRetries_; }
    std::uint64_t retriesDone() const noexcept { return retriesDone_; }
    void countRetry() noexcept { ++retriesDone_; }

private:
    std::uint64_t maxRetries_;
    std::uint64_t retriesDone_ = 0;
};

} // namespace utils

namespace net {

class RequestRetrier : public utils::Retrier<QNetworkReply> {
public:
    using Retrier::Retrier;

    // 2000 ms; for 429 a back-off of 1000 ms doubled with each retry made, at most 15000 ms.
    std::int64_t retryPeriod(const QNetworkReply& reply) const override;
};

} // namespace net
