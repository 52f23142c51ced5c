/*
 * Implements the in-memory streams. Memory works on a caller's buffer through four pointers:
 * start, position, end of data and end of room. Reads stop at the end of data, writes at the end
 * of room. String owns a std::string with one position for reads and writes, and grows on writes
 * and on copies from other streams. SubReader maps positions and reads into a window of another
 * stream that begins where that stream stood at assign, and can leave the source after the window
 * when it is destroyed.
 */
#include "system/memory_streams.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace st {

// Memory --------------------------------------------------------------------------------------

void Memory::assign(const void* data, unsigned long long len) {
    // Never written through: writeNe and fastCopyFrom need the write capability.
    begin_ = static_cast<unsigned char*>(const_cast<void*>(data));
    cur_ = begin_;
    end_ = begin_ + len;
    bufferEnd_ = end_;
    caps_ = capRead | capSeek;
}

void Memory::assign(void* data, unsigned long long len, OpenMode mode) {
    // Any mode other than forWriting treats the whole buffer as data to read.
    if (mode != forWriting) {
        assign(static_cast<const void*>(data), len);
        return;
    }
    begin_ = static_cast<unsigned char*>(data);
    cur_ = begin_;
    // For writing, the data starts empty; end_ grows as bytes are written, up to bufferEnd_.
    end_ = begin_;
    bufferEnd_ = begin_ + len;
    caps_ = capRead | capWrite | capSeek;
}

unsigned long long Memory::writeNe(const void* data, unsigned long long n) {
    if ((caps_ & capWrite) == 0) {
        return 0;
    }
    // A write longer than the room is cut: 10 bytes into 4 of room writes 4 and returns 4. memmove
    // allows the source to overlap the buffer.
    const auto taken = std::min<unsigned long long>(n, bufferEnd_ - cur_);
    if (taken == 0) {
        return 0;
    }
    std::memmove(cur_, data, taken);
    cur_ += taken;
    // end_ only grows, so a write after seeking back overwrites bytes without shortening the data.
    end_ = std::max(end_, cur_);
    return taken;
}

unsigned long long Memory::readNe(void* data, unsigned long long n) {
    const auto delivered = std::min(n, remainder());
    if (delivered == 0) {
        return 0;
    }
    std::memmove(data, cur_, delivered);
    cur_ += delivered;
    return delivered;
}

bool Memory::seek(unsigned long long offset) {
    const unsigned long long length = size();
    // Seeking clamps to the end of data, not the end of room, so writing mode cannot skip ahead
    // over unwritten bytes.
    cur_ = begin_ + std::min(offset, length);
    return offset <= length;
}

unsigned long long Memory::copyTo(Writer& w) {
    const unsigned long long rest = remainder();
    if (rest > 0) {
        w.write(cur_, rest);
        cur_ += rest;
    }
    return rest;
}

unsigned long long Memory::fastCopyFrom(Stream& src) {
    if ((caps_ & capWrite) == 0 || cur_ == bufferEnd_) {
        return 0;
    }
    const unsigned long long got =
        src.readNe(cur_, static_cast<unsigned long long>(bufferEnd_ - cur_));
    cur_ += got;
    end_ = std::max(end_, cur_);
    return got;
}

const unsigned char* Memory::extractSpanNe(unsigned long long n) {
    if (remainder() < n) {
        return nullptr;
    }
    const unsigned char* span = cur_;
    cur_ += n;
    return span;
}

// String --------------------------------------------------------------------------------------

namespace {

constexpr unsigned long long maxStringLength = std::numeric_limits<long long>::max();

// a + b >= maxStringLength, without overflow.
bool tooLong(unsigned long long a, unsigned long long b) {
    // For example, tooLong(5, max - 5) is true; testing b first keeps the subtraction from
    // wrapping.
    return b >= maxStringLength || a >= maxStringLength - b;
}

} // namespace

void String::open(std::string data) {
    data_ = std::move(data);
    pos_ = 0;
}

unsigned long long String::writeNe(const void* data, unsigned long long n) {
    if (n == 0) {
        return 0;
    }
    const auto* bytes = static_cast<const char*>(data);
    // For example, writing "XYZ" at position 2 of "abcd" overwrites "cd" with "XY" and appends
    // "Z", giving "abXYZ" at position 5.
    const auto overwrite = static_cast<std::size_t>(std::min(n, remainder()));
    data_.replace(static_cast<std::size_t>(pos_), overwrite, bytes, overwrite);
    data_.append(bytes + overwrite, static_cast<std::size_t>(n - overwrite));
    pos_ += n;
    return n;
}

unsigned long long String::readNe(void* data, unsigned long long n) {
    const auto delivered = std::min(n, remainder());
    if (delivered > 0) {
        std::memcpy(data, data_.data() + pos_, static_cast<std::size_t>(delivered));
        pos_ += delivered;
    }
    return delivered;
}

bool String::seek(unsigned long long offset) {
    pos_ = std::min<unsigned long long>(offset, data_.size());
    return true;
}

unsigned long long String::copyTo(Writer& w) {
    const unsigned long long rest = remainder();
    w.write(data_.data() + pos_, rest);
    return rest;
}

void String::copyTo(Writer& w, unsigned long long n) {
    // Asking for more than remains throws instead of copying less.
    if (remainder() < n) {
        throw Exception("[String.copyTo] Not enough remainder");
    }
    w.write(data_.data() + pos_, n);
}

bool String::truncate() {
    // At or past the end, nothing is cut.
    if (pos_ < data_.size()) {
        data_.resize(static_cast<std::size_t>(pos_));
    }
    return true;
}

unsigned long long String::fastCopyFrom(Stream& src) {
    const unsigned long long rest = src.remainder();
    unsigned long long total = 0;
    // When src holds more than the string has beyond the position, the string is sized to take all
    // of it in one read.
    if (rest > remainder()) {
        if (tooLong(pos_, rest)) {
            throw Exception("[st::String::fastCopyFrom] Source too long");
        }
        data_.resize(static_cast<std::size_t>(pos_ + rest));
        src.read(data_.data() + pos_, rest);
        total = rest;
    } else {
        // Otherwise src fills at most up to the current end. For example, "abcdef" at position 2
        // with a 3-byte src asks for 4 bytes, gets 3, and stops at position 5, keeping the old "f"
        // after them.
        const unsigned long long wanted = remainder();
        const unsigned long long got = wanted > 0 ? src.readNe(data_.data() + pos_, wanted) : 0;
        if (got < wanted) {
            pos_ += got;
            return got;
        }
        total = wanted;
    }
    pos_ = data_.size();
    // Once past the end, whatever src still yields is appended to this string by the generic copy.
    total += src.defaultCopyTo(*this);
    return total;
}

bool String::fastCopyFrom(Stream& src, unsigned long long n) {
    if (tooLong(pos_, n)) {
        throw Exception("[st::String::fastCopyFrom] Length too long");
    }
    // The string only grows; one that is already long enough is overwritten in place and keeps its
    // length.
    if (data_.size() < pos_ + n) {
        data_.resize(static_cast<std::size_t>(pos_ + n));
    }
    if (n > 0) {
        src.read(data_.data() + pos_, n);
    }
    return true;
}

// SubReader -----------------------------------------------------------------------------------

SubReader::~SubReader() {
    if (skipOnEnd_ && source_ != nullptr) {
        try {
            // This seeks to the window's end in source terms, wherever reading stopped.
            source_->seek(start_ + length_);
        } catch (...) {
            // A destructor must not throw; the source reports its own failure on next use.
        }
    }
}

void SubReader::assign(Stream& source, unsigned long long length, bool skipOnEnd) {
    source_ = &source;
    start_ = source.pos();
    length_ = length;
    skipOnEnd_ = length != 0 && skipOnEnd;
}

unsigned long long SubReader::pos() {
    if (source_ == nullptr) {
        return 0;
    }
    const unsigned long long at = source_->pos();
    // A source moved back before the window's start reports position 0.
    return at < start_ ? 0 : at - start_;
}

unsigned long long SubReader::readNe(void* data, unsigned long long n) {
    if (source_ == nullptr) {
        return 0;
    }
    const unsigned long long wanted = std::min(n, remainder());
    // Reads are clamped to the window's remainder before they reach the source.
    return wanted > 0 ? source_->readNe(data, wanted) : 0;
}

bool SubReader::seek(unsigned long long offset) {
    // offset is relative to the window's start; the source alone decides whether the position is
    // valid.
    return source_ != nullptr && source_->seek(start_ + offset);
}

} // namespace st
