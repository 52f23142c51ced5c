#pragma once
// Streams that live in memory or compute their data: a caller's buffer, an owned string, a read
// window on another stream, a byte counter and an empty stream.

#include "system/Stream.h"

#include <cstdint>
#include <string>

namespace st {

// Reads or fills a buffer that the caller owns and keeps alive.
class Memory : public Stream {
public:
    enum OpenMode : unsigned {
        forReading = 0,
        forWriting = 1, // the buffer starts empty
    };

    Memory() = default;
    // Reads the len bytes at data.
    Memory(const void* data, unsigned long long len) { assign(data, len); }
    Memory(void* data, unsigned long long len, OpenMode mode) { assign(data, len, mode); }

    void assign(const void* data, unsigned long long len);
    void assign(void* data, unsigned long long len, OpenMode mode);

    // Takes what fits between the position and the buffer's end; nothing unless opened for
    // writing.
    unsigned long long writeNe(const void* data, unsigned long long n) override;
    unsigned long long size() override { return static_cast<unsigned long long>(end_ - begin_); }
    unsigned long long pos() override { return static_cast<unsigned long long>(cur_ - begin_); }
    unsigned long long remainder() override { return static_cast<unsigned long long>(end_ - cur_); }
    unsigned long long readNe(void* data, unsigned long long n) override;
    // Positions beyond the size stop at the end and answer false.
    bool seek(unsigned long long offset) override;
    bool isOpen() override { return bufferEnd_ != begin_; }
    unsigned long long maxSize() override { return size(); }
    std::uint32_t caps() const override { return caps_; }
    // The whole remainder in one write, consumed.
    unsigned long long copyTo(Writer& w) override;
    using Stream::copyTo;

    // One read of src into the room from the position to the buffer's end; returns its count.
    unsigned long long fastCopyFrom(Stream& src);
    using Writer::fastCopyFrom;
    // The next n bytes in place, consumed; null (and nothing moves) when fewer remain.
    const unsigned char* extractSpanNe(unsigned long long n);

private:
    std::uint32_t caps_ = capRead | capSeek;
    unsigned char* begin_ = nullptr;
    unsigned char* cur_ = nullptr;
    unsigned char* end_ = nullptr;       // end of the data
    unsigned char* bufferEnd_ = nullptr; // end of the room
};

// An owned string, read and written at one position.
class String : public Stream {
public:
    String() = default;
    explicit String(std::string data) : data_(std::move(data)) {}

    // Discards the content; position 0.
    void open(std::string data);
    const std::string& data() const { return data_; }

    // Overwrites up to the end, then appends.
    unsigned long long writeNe(const void* data, unsigned long long n) override;
    unsigned long long size() override { return data_.size(); }
    unsigned long long pos() override { return pos_; }
    unsigned long long remainder() override { return data_.size() - pos_; }
    unsigned long long readNe(void* data, unsigned long long n) override;
    // Positions beyond the end stop at the end; always true.
    bool seek(unsigned long long offset) override;
    std::uint32_t caps() const override { return capRead | capWrite | capSeek; }
    // Both copies leave the position where it was.
    unsigned long long copyTo(Writer& w) override;
    void copyTo(Writer& w, unsigned long long n) override;
    // Cuts the string at the position.
    bool truncate() override;

    // Takes everything src yields from the position on; the position ends at the string's
    // end unless src delivered less than the string held there.
    unsigned long long fastCopyFrom(Stream& src);
    // Reads n bytes of src to the position, growing the string; the position stays.
    bool fastCopyFrom(Stream& src, unsigned long long n);

private:
    std::string data_;
    unsigned long long pos_ = 0; // never beyond the end
};

// A read window on another stream, starting at that stream's position when assigned. The
// source is not owned and must outlive the window.
class SubReader : public Stream {
public:
    SubReader() = default;
    SubReader(const SubReader&) = delete;
    SubReader& operator=(const SubReader&) = delete;
    // With skipOnEnd, leaves the source just after the window, whatever was read from it.
    ~SubReader() override;

    // skipOnEnd is dropped for an empty window.
    void assign(Stream& source, unsigned long long length, bool skipOnEnd);

    unsigned long long size() override { return length_; }
    unsigned long long pos() override;
    unsigned long long readNe(void* data, unsigned long long n) override;
    // Not bounded by the window.
    bool seek(unsigned long long offset) override;
    std::uint32_t caps() const override { return source_ ? source_->caps() : 0; }

private:
    bool skipOnEnd_ = false;
    Stream* source_ = nullptr;
    unsigned long long length_ = 0;
    unsigned long long start_ = 0;
};

// Counts what a writer would write.
class ByteCounter : public Stream {
public:
    unsigned long long writeNe(const void*, unsigned long long n) override {
        count_ += n;
        return n;
    }
    unsigned long long size() override { return count_; }
    unsigned long long pos() override { return count_; }
    unsigned long long remainder() override { return 0; }
    std::uint32_t caps() const override { return capWrite; }

private:
    unsigned long long count_ = 0;
};

// Empty: yields nothing, takes nothing, any position is fine.
class Zero : public Stream {
public:
    unsigned long long writeNe(const void*, unsigned long long) override { return 0; }
    unsigned long long size() override { return 0; }
    unsigned long long pos() override { return 0; }
    unsigned long long remainder() override { return 0; }
    unsigned long long readNe(void*, unsigned long long) override { return 0; }
    bool seek(unsigned long long) override { return true; }
    unsigned long long maxSize() override { return 0; }
    std::uint32_t caps() const override { return capRead | capSeek; }
};

} // namespace st
