#pragma once
// A double-buffered file stream that keeps the disk busy while its caller works: it reads ahead
// into the idle buffer and writes behind while the other buffer fills. At most one request is
// in flight, and it is always waited for before its buffer is touched again.

#include "system/FileStream.h"
#include "system/Stream.h"
#include "system/file_handle.h"
#include "system/overlapped_io.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace st {

class AsyncFile : public CapStream {
public:
    static constexpr std::size_t bufferSize = 32768;
    static constexpr std::size_t sectorSize = 4096;

    AsyncFile();
    AsyncFile(std::string_view path, File::OpenMode mode);
    AsyncFile(std::wstring_view path, File::OpenMode mode);
    // Runs its requests through the given engine instead of its own.
    explicit AsyncFile(std::unique_ptr<OverlappedIo> io);
    AsyncFile(const AsyncFile&) = delete;
    AsyncFile& operator=(const AsyncFile&) = delete;
    // Closes the file; a failure of the last write is swallowed.
    ~AsyncFile() override;

    // Closes what is open, then opens the path; on failure the object stays closed and keeps
    // its capability word. Mode 8 starts at the file's end.
    bool open(std::string_view path, File::OpenMode mode);
    bool open(std::wstring_view path, File::OpenMode mode);
    // Closes what is open and adopts the descriptor: caps 7, position 0.
    bool open(int fd);

    // A write that the system cut short throws st::Exception, from the next operation that
    // waits for it (write, seek, flush, close).
    unsigned long long writeNe(const void* data, unsigned long long n) override;
    // A failed read shows as fewer bytes.
    unsigned long long readNe(void* data, unsigned long long n) override;
    unsigned long long size() override { return size_; }
    unsigned long long pos() override { return pos_; }
    // False beyond the known size.
    bool seek(unsigned long long offset) override;
    // Writes out what is gathered and writes the file's buffers through to the disk.
    void flush() override;
    // Ends the file at the position.
    bool truncate() override;
    void close() override;
    bool isOpen() override { return handle_.valid(); }

private:
    enum class Direction { none, reading, writing };

    bool doOpen(const fsys::NativeName& path, File::OpenMode mode);
    bool doOpen(int fd);
    void setData(const File::W32FileData& row, File::OpenMode mode);
    void allocBuffers();

    void changeDirection(Direction to);
    void writeOut(const std::byte* block, std::size_t n);
    void waitWrite();
    void startRead(std::size_t n);
    // Waits for the read in flight; its bytes become the back buffer's.
    void waitRead();
    std::size_t readFrontBuffer(std::byte* dst, unsigned long long n);
    void swapBuffers();
    // Request length that ends on a sector boundary, at most up to the known size.
    std::size_t sectorAlignedLength(std::size_t n) const;

    FileHandle handle_;
    unsigned long long pos_ = 0;
    unsigned long long filePos_ = 0;
    unsigned long long size_ = 0;
    Direction direction_ = Direction::none;
    std::unique_ptr<std::byte[]> front_;
    std::unique_ptr<std::byte[]> back_;
    std::size_t frontSize_ = 0;
    std::size_t frontReadPos_ = 0;
    std::size_t backSize_ = 0;
    std::size_t inFlight_ = 0;
    std::unique_ptr<OverlappedIo> io_; // after the buffers: gone before them
};

} // namespace st
