#pragma once
// Test streams for the byte-stream suites: a writer that takes only so much, and a readable
// stream that hides its size and records how it is called.

#include "system/Stream.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace stream_test {

inline std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int value : values) {
        out.push_back(static_cast<char>(value));
    }
    return out;
}

// Takes at most `capacity` bytes in all, and records the size of every hand-over.
class LimitedWriter : public st::Writer {
public:
    explicit LimitedWriter(unsigned long long capacity = ~0ULL) : capacity_(capacity) {}

    unsigned long long writeNe(const void* data, unsigned long long n) override {
        calls.push_back(n);
        const unsigned long long taken = std::min(n, capacity_ - written.size());
        written.append(static_cast<const char*>(data), static_cast<std::size_t>(taken));
        return taken;
    }

    std::string written;
    std::vector<unsigned long long> calls;

private:
    unsigned long long capacity_;
};

// Yields its bytes but reports no size (so its remainder reads 0) unless told; optionally
// delivers at most `chunk` bytes a call. Records the size asked by every read.
class SourceStream : public st::Stream {
public:
    explicit SourceStream(std::string data, std::uint32_t caps = st::capRead)
        : data_(std::move(data)), caps_(caps) {}

    unsigned long long readNe(void* out, unsigned long long n) override {
        reads.push_back(n);
        const unsigned long long count =
            std::min({n, static_cast<unsigned long long>(data_.size() - at_), chunk});
        std::memcpy(out, data_.data() + at_, static_cast<std::size_t>(count));
        at_ += static_cast<std::size_t>(count);
        return count;
    }
    unsigned long long size() override { return reportedSize; }
    unsigned long long pos() override { return at_; }
    std::uint32_t caps() const override { return caps_; }

    unsigned long long chunk = ~0ULL;
    unsigned long long reportedSize = 0;
    std::vector<unsigned long long> reads;

private:
    std::string data_;
    std::size_t at_ = 0;
    std::uint32_t caps_;
};

} // namespace stream_test
