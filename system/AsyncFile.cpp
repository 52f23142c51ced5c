/*
 * Implements the double-buffered stream over a POSIX descriptor, with every request run through an
 * OverlappedIo engine. Reads fill front_ and start a read-ahead into back_; writes gather in
 * front_, and a full front is sent out while the swapped-in buffer gathers the next bytes. pos_ is
 * the caller's position and filePos_ is where the next request starts: while reading it runs ahead
 * of pos_ by what is buffered or in flight, and while writing it lags by the bytes gathered in
 * front_. changeDirection settles the old direction and sets filePos_ to pos_ before reads and
 * writes alternate.
 */
#include "system/AsyncFile.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <fmt/format.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace st {

namespace {

// Reads of at least this size go straight into the caller's memory.
constexpr unsigned long long directReadMinimum = 16384;

// Size from fstat, or 0 when fstat fails, so such a file looks empty.
unsigned long long fileLength(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<unsigned long long>(st.st_size) : 0;
}

} // namespace

AsyncFile::AsyncFile() : AsyncFile(std::make_unique<OverlappedIo>()) {}

// A null engine is replaced by a fresh OverlappedIo, so io_ is never null.
AsyncFile::AsyncFile(std::unique_ptr<OverlappedIo> io)
    : io_(io ? std::move(io) : std::make_unique<OverlappedIo>()) {
    allocBuffers();
}

AsyncFile::AsyncFile(std::string_view path, File::OpenMode mode) : AsyncFile() {
    open(path, mode);
}

AsyncFile::AsyncFile(std::wstring_view path, File::OpenMode mode) : AsyncFile() {
    open(path, mode);
}

AsyncFile::~AsyncFile() {
    try {
        close();
    } catch (...) {
        // Nobody is left to tell; the handle is closed all the same.
    }
}

bool AsyncFile::open(std::string_view path, File::OpenMode mode) {
    close();
    return doOpen(fsys::NativeName(path), mode);
}

bool AsyncFile::open(std::wstring_view path, File::OpenMode mode) {
    close();
    return doOpen(fsys::NativeName(path), mode);
}

bool AsyncFile::open(int fd) {
    close();
    return doOpen(fd);
}

bool AsyncFile::doOpen(const fsys::NativeName& path, File::OpenMode mode) {
    // An out-of-range mode would index past openData; the object stays closed.
    if (static_cast<unsigned>(mode) >= File::openData.size()) {
        return false;
    }
    const File::W32FileData& row = File::openData[mode];
    FileHandle handle =
        FileHandle::open(path, row.desiredAccess, row.creationDisposition, row.flagsAndAttributes);
    if (!handle.valid()) {
        return false;
    }
    // handle_ is replaced only by a valid handle, after which setData sizes the file and places
    // both positions.
    handle_ = std::move(handle);
    setData(row, mode);
    return true;
}

bool AsyncFile::doOpen(int fd) {
    // Capabilities are set to read, write and seek whatever the descriptor's own access; size_ is
    // 0 for an invalid descriptor.
    handle_ = FileHandle(fd);
    caps_ = capRead | capWrite | capSeek;
    pos_ = 0;
    filePos_ = 0;
    size_ = handle_.valid() ? fileLength(fd) : 0;
    direction_ = Direction::none;
    return handle_.valid();
}

void AsyncFile::setData(const File::W32FileData& row, File::OpenMode mode) {
    size_ = fileLength(handle_.fd());
    // Append mode starts both positions at the end. For example, a 5000-byte file gives pos_ =
    // filePos_ = 5000.
    pos_ = mode == File::writeAppend ? size_ : 0;
    filePos_ = pos_;
    caps_ = row.caps;
    direction_ = Direction::none;
}

void AsyncFile::allocBuffers() {
    // Storage is left uninitialized; bytes are copied out only below frontSize_, which counts what
    // a read or copy filled.
    front_ = std::make_unique_for_overwrite<std::byte[]>(bufferSize);
    back_ = std::make_unique_for_overwrite<std::byte[]>(bufferSize);
    frontSize_ = 0;
    frontReadPos_ = 0;
    backSize_ = 0;
    inFlight_ = 0;
}

// Settles what the current direction left in flight before the next one starts.
void AsyncFile::changeDirection(Direction to) {
    if (direction_ == Direction::reading) {
        if (inFlight_ > 0) {
            // The read-ahead is cancelled, then waited for, so the engine no longer writes into
            // back_.
            io_->cancel();
            waitRead();
        }
    } else if (direction_ == Direction::writing) {
        if (frontSize_ > 0) {
            // Gathered bytes go out and are waited for before the direction changes; a short write
            // throws from waitWrite.
            writeOut(front_.get(), frontSize_);
            swapBuffers();
            frontSize_ = 0;
        }
        waitWrite();
    }
    direction_ = to;
    // Reading left filePos_ ahead and writing left it behind; from here both agree.
    filePos_ = pos_;
    if (to == Direction::reading) {
        // Front data gathered or read under the old direction no longer matches the new one.
        frontSize_ = 0;
        frontReadPos_ = 0;
        backSize_ = 0;
    } else if (to == Direction::writing) {
        frontSize_ = 0;
    }
}

void AsyncFile::writeOut(const std::byte* block, std::size_t n) {
    // Only one request may be in flight, so the previous write ends before this one starts at
    // filePos_.
    waitWrite();
    io_->startWrite(handle_.fd(), block, n, filePos_);
    filePos_ += n;
    inFlight_ = n;
}

void AsyncFile::waitWrite() {
    if (direction_ != Direction::writing || inFlight_ == 0) {
        return;
    }
    const std::size_t asked = inFlight_;
    const OverlappedIo::Result result = io_->wait();
    // Cleared before the throw, so close does not wait for the failed write again.
    inFlight_ = 0;
    if (result.bytes < asked) {
        throw Exception(
            fmt::format("Asynchronous file write failed. Error code: {}, error message: {}",
                        result.error, std::system_category().message(result.error)));
    }
}

void AsyncFile::startRead(std::size_t n) {
    // filePos_ advances by the full request at once; waitRead takes back what did not arrive.
    io_->startRead(handle_.fd(), back_.get(), n, filePos_);
    filePos_ += n;
    inFlight_ = n;
}

void AsyncFile::waitRead() {
    const std::size_t got = io_->wait().bytes;
    // The file ended early (it shrank meanwhile): the next request starts after what came.
    filePos_ -= inFlight_ - std::min(got, inFlight_);
    backSize_ = got;
    inFlight_ = 0;
}

void AsyncFile::swapBuffers() {
    std::swap(front_, back_);
}

std::size_t AsyncFile::readFrontBuffer(std::byte* dst, unsigned long long n) {
    // The unread bytes run from frontReadPos_ to frontSize_; reversed, the subtraction below would
    // wrap.
    if (frontReadPos_ > frontSize_) {
        throw std::logic_error(
            "[AsyncFile::readFrontBuffer] Something went wrong: frontReadPos > frontSize.");
    }
    const auto taken =
        static_cast<std::size_t>(std::min<unsigned long long>(n, frontSize_ - frontReadPos_));
    if (taken > 0) {
        std::memcpy(dst, front_.get() + frontReadPos_, taken);
        frontReadPos_ += taken;
        pos_ += taken;
    }
    return taken;
}

std::size_t AsyncFile::sectorAlignedLength(std::size_t n) const {
    // Subtracting filePos_'s offset within its sector makes the request end on a boundary.
    // Example: n = 8192 at filePos_ 5000 gives 8192 - 904 = 7288, ending at 12288. The length is
    // then capped to what lies before size_, and is 0 at or past it.
    const std::size_t length = n - static_cast<std::size_t>(filePos_ % sectorSize);
    return static_cast<std::size_t>(
        std::min<unsigned long long>(length, size_ > filePos_ ? size_ - filePos_ : 0));
}

unsigned long long AsyncFile::writeNe(const void* data, unsigned long long n) {
    if (!isOpen()) {
        return 0;
    }
    if (direction_ != Direction::writing) {
        changeDirection(Direction::writing);
    }
    const auto* bytes = static_cast<const std::byte*>(data);
    const std::size_t room = bufferSize - frontSize_;
    // Fits the free room, so it is only copied. Example: frontSize_ 30000 and n 2000 stay
    // gathered.
    if (n < room) {
        std::memcpy(front_.get() + frontSize_, bytes, n);
        frontSize_ += n;
    } else if (n < 2 * bufferSize - frontSize_) {
        std::memcpy(front_.get() + frontSize_, bytes, room);
        writeOut(front_.get(), bufferSize);
        swapBuffers();
        frontSize_ = n - room;
        std::memcpy(front_.get(), bytes + room, frontSize_);
    } else {
        // Gathered bytes go out first so the file keeps the caller's order.
        if (frontSize_ > 0) {
            writeOut(front_.get(), frontSize_);
            swapBuffers();
            frontSize_ = 0;
        }
        // Waited for at once: the caller may reuse its memory when this returns.
        writeOut(bytes, n);
        waitWrite();
    }
    pos_ += n;
    // Writing past the known end grows size_, so seeks and reads see the new length.
    size_ = std::max(size_, pos_);
    return n;
}

unsigned long long AsyncFile::readNe(void* data, unsigned long long n) {
    if (n == 0 || !isOpen()) {
        return 0;
    }
    if (direction_ != Direction::reading) {
        changeDirection(Direction::reading);
    }
    auto* out = static_cast<std::byte*>(data);
    unsigned long long total = readFrontBuffer(out, n);
    // The front alone served the call while a read-ahead already runs.
    if (total == n && inFlight_ > 0) {
        return n;
    }
    while (total < n) {
        // The back's bytes follow the front's in the file, so they are the next the caller needs.
        if (inFlight_ > 0) {
            waitRead();
        }
        if (backSize_ > 0) {
            swapBuffers();
            frontSize_ = std::exchange(backSize_, 0);
            frontReadPos_ = 0;
            total += readFrontBuffer(out + total, n - total);
            if (total == n) {
                break;
            }
        }
        const unsigned long long wanted = n - total;
        // Nothing lies before the known end; the caller gets what was found, possibly 0.
        if (filePos_ >= size_) {
            return total;
        }
        // Large remainders go straight into the caller's memory and are waited for, skipping a
        // copy.
        if (wanted >= directReadMinimum) {
            const unsigned long long asked = std::min(wanted, size_ - filePos_);
            io_->startRead(handle_.fd(), out + total, asked, filePos_);
            inFlight_ = asked;
            const std::size_t got = io_->wait().bytes;
            inFlight_ = 0;
            filePos_ += got;
            pos_ += got;
            total += got;
            // The front's bytes no longer lie just before the position.
            frontSize_ = 0;
            frontReadPos_ = 0;
            if (got < wanted) {
                return total;
            }
        } else {
            // Rounds up to whole sectors and adds one, so sectorAlignedLength can trim the request
            // to a boundary. At most 16384 + 4096 bytes, within one buffer. Example: wanted 100 at
            // filePos_ 5000 asks 4096 + 4096 - 904 = 7288.
            const std::size_t rounded = (wanted + sectorSize - 1) / sectorSize * sectorSize;
            startRead(sectorAlignedLength(rounded + sectorSize));
            waitRead();
            swapBuffers();
            frontSize_ = std::exchange(backSize_, 0);
            frontReadPos_ = 0;
            const std::size_t taken = readFrontBuffer(out + total, wanted);
            total += taken;
            if (taken < wanted) {
                return total;
            }
        }
    }
    // Keep the disk busy while the caller works on what it got.
    if (inFlight_ == 0 && backSize_ == 0 && filePos_ < size_) {
        startRead(sectorAlignedLength(bufferSize));
    }
    return total;
}

bool AsyncFile::seek(unsigned long long offset) {
    // Offsets past size_ are refused, so a seek never opens a gap.
    if (!isOpen() || offset > size_) {
        return false;
    }
    if (offset == pos_) {
        return true;
    }
    if (direction_ == Direction::reading) {
        if (frontReadPos_ > frontSize_) {
            throw std::logic_error(
                "[AsyncFile::seek] Something went wrong: frontReadPos > frontSize.");
        }
        // File offset of the front's first byte. Example: pos_ 40000 and frontReadPos_ 1000 give
        // base 39000, and offset 50000 moves frontReadPos_ to 11000.
        const unsigned long long base = pos_ - frontReadPos_;
        if (offset >= base && offset < base + 2 * bufferSize) {
            if (offset < base + frontSize_) {
                frontReadPos_ = static_cast<std::size_t>(offset - base);
                pos_ = offset;
                return true;
            }
            // The back holds the bytes right after the front, done or in flight; waiting and
            // swapping reach an offset there without a new request.
            const unsigned long long backBase = base + frontSize_;
            if (offset < backBase + (inFlight_ > 0 ? inFlight_ : backSize_)) {
                if (inFlight_ > 0) {
                    waitRead();
                }
                if (offset < backBase + backSize_) {
                    swapBuffers();
                    frontSize_ = std::exchange(backSize_, 0);
                    frontReadPos_ = static_cast<std::size_t>(offset - backBase);
                    pos_ = offset;
                    return true;
                }
            }
        }
        // Outside both buffers, the read-ahead is cancelled and reading restarts at the offset.
        changeDirection(Direction::none);
    } else if (direction_ == Direction::writing) {
        // Gathered bytes are written at their old place before the position moves.
        changeDirection(Direction::none);
    }
    pos_ = offset;
    filePos_ = offset;
    return true;
}

void AsyncFile::flush() {
    if (!isOpen()) {
        return;
    }
    if (direction_ != Direction::none) {
        // Writes out gathered bytes or cancels a read-ahead before fsync.
        changeDirection(Direction::none);
    }
    ::fsync(handle_.fd());
}

bool AsyncFile::truncate() {
    if (!isOpen()) {
        return false;
    }
    flush();
    // flush ran first, so no gathered bytes land past the new end.
    if (::ftruncate(handle_.fd(), static_cast<off_t>(pos_)) != 0) {
        return false;
    }
    size_ = pos_;
    return true;
}

void AsyncFile::close() {
    if (!isOpen()) {
        return;
    }
    // A failed last write is reported, but the file is closed all the same.
    std::exception_ptr failure;
    // Only writing has bytes that can fail to reach the file; the exception waits until the handle
    // is closed.
    if (direction_ == Direction::writing) {
        try {
            changeDirection(Direction::none);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // A read still running must end before the descriptor closes under it.
    if (inFlight_ > 0) {
        io_->cancel();
        io_->wait();
        inFlight_ = 0;
    }
    direction_ = Direction::none;
    handle_.close();
    pos_ = 0;
    filePos_ = 0;
    size_ = 0;
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace st
