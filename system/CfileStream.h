#pragma once
// Streams on a C library file: CustomCfile uses one that its caller owns, OwningCfile owns and
// closes its file. Offsets pass through fseek/ftell (long).

#include "system/Stream.h"

#include <cstdint>
#include <cstdio>

namespace st {

class CustomCfile : public CapStream {
public:
    CustomCfile() = default;
    CustomCfile(const CustomCfile&) = delete;
    CustomCfile& operator=(const CustomCfile&) = delete;
    ~CustomCfile() override = default;

    // Closes what is held (see close()), then uses the file with the given capabilities.
    void open(std::FILE* file, unsigned long caps);

    unsigned long long readNe(void* data, unsigned long long n) override;
    unsigned long long writeNe(const void* data, unsigned long long n) override;
    void flush() override;
    bool seek(unsigned long long offset) override;
    bool seekEnd() override;
    unsigned long long pos() override;
    // Leaves the position where it was.
    unsigned long long size() override;
    bool isOpen() override { return file_ != nullptr; }
    // The file is the caller's: nothing is closed.
    void close() override {}

protected:
    std::FILE* file() const { return file_; }
    void forget() { file_ = nullptr; }

private:
    // The C library wants a flush or a positioning call between reading and writing.
    enum class LastOp { none, read, write };

    std::FILE* file_ = nullptr;
    LastOp lastOp_ = LastOp::none;
};

class OwningCfile : public CustomCfile {
public:
    OwningCfile() = default;
    ~OwningCfile() override;

    // Closes the file and forgets it.
    void close() override;
};

} // namespace st
