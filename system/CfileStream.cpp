/*
 * Adapts a C library FILE to the stream interface, tracking the last operation to add the flush or
 * repositioning the C library wants between reading and writing. Calls without a file return 0 or
 * false, or do nothing.
 */
#include "system/CfileStream.h"

#include <climits>

namespace st {

void CustomCfile::open(std::FILE* file, unsigned long caps) {
    // Re-opening on the file already held must not close it under the new owner.
    if (file != file_) {
        close();
    }
    file_ = file;
    caps_ = static_cast<std::uint32_t>(caps);
    lastOp_ = LastOp::none;
}

unsigned long long CustomCfile::readNe(void* data, unsigned long long n) {
    if (file_ == nullptr || n == 0) {
        return 0;
    }
    if (lastOp_ == LastOp::write) {
        // Pending output is flushed before input on the same C stream.
        std::fflush(file_);
    }
    lastOp_ = LastOp::read;
    return std::fread(data, 1, n, file_);
}

unsigned long long CustomCfile::writeNe(const void* data, unsigned long long n) {
    if (file_ == nullptr || n == 0) {
        return 0;
    }
    if (lastOp_ == LastOp::read) {
        // Seeking to the current position separates input from output without moving.
        const long at = std::ftell(file_);
        if (at >= 0) {
            std::fseek(file_, at, SEEK_SET);
        }
    }
    lastOp_ = LastOp::write;
    return std::fwrite(data, 1, n, file_);
}

void CustomCfile::flush() {
    if (file_ == nullptr) {
        return; // fflush(nullptr) would flush every stream of the process
    }
    std::fflush(file_);
    if (lastOp_ == LastOp::write) {
        lastOp_ = LastOp::none;
    }
}

bool CustomCfile::seek(unsigned long long offset) {
    // fseek takes a long, so larger offsets are refused.
    if (file_ == nullptr || offset > static_cast<unsigned long long>(LONG_MAX)) {
        return false;
    }
    if (lastOp_ == LastOp::read) {
        // fseek already separates a read from a later write.
        lastOp_ = LastOp::none;
    }
    return std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0;
}

bool CustomCfile::seekEnd() {
    if (file_ == nullptr) {
        return false;
    }
    if (lastOp_ == LastOp::read) {
        lastOp_ = LastOp::none;
    }
    return std::fseek(file_, 0, SEEK_END) == 0;
}

unsigned long long CustomCfile::pos() {
    if (file_ == nullptr) {
        return 0;
    }
    const long at = std::ftell(file_);
    return at < 0 ? 0 : static_cast<unsigned long long>(at);
}

unsigned long long CustomCfile::size() {
    if (file_ == nullptr) {
        return 0;
    }
    // Seeks to the end to measure, then back to the saved position.
    const unsigned long long at = pos();
    seekEnd();
    const unsigned long long length = pos();
    seek(at);
    return length;
}

OwningCfile::~OwningCfile() {
    OwningCfile::close();
}

void OwningCfile::close() {
    if (file() != nullptr) {
        std::fclose(file());
        // Cleared so the destructor or a later open does not close it again.
        forget();
    }
}

} // namespace st
