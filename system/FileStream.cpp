/*
 * Implements File as an unbuffered stream over a POSIX descriptor: reads, writes, seeks and
 * truncation go straight to the system. pos_ follows what those calls move. Opening maps a mode to
 * access, creation and flag values from openData.
 */
#include "system/FileStream.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace st {

namespace {

// The most one read or write call moves on Linux.
constexpr unsigned long long maxTransfer = 0x7ffff000;

// Modes index openData, so only values below its size are usable.
bool validMode(File::OpenMode mode) {
    return static_cast<unsigned>(mode) < File::openData.size();
}

bool createEmptyFile(const fsys::NativeName& path) {
    // Creates with the create-always disposition and closes at once; true only when both succeed.
    FileHandle handle =
        FileHandle::open(path, win32::genericWrite, win32::createAlways,
                         win32::fileFlagSequentialScan | win32::fileAttributeNormal);
    return handle.valid() && handle.close();
}

} // namespace

bool File::open(std::string_view path, OpenMode mode) {
    close();
    return doOpen(fsys::NativeName(path), mode);
}

bool File::open(std::wstring_view path, OpenMode mode) {
    close();
    return doOpen(fsys::NativeName(path), mode);
}

bool File::open(int fd) {
    close();
    handle_ = FileHandle(fd);
    // An adopted descriptor gets read, write and seek capabilities whatever its access; pos_
    // starts at 0.
    caps_ = capRead | capWrite | capSeek;
    pos_ = 0;
    return handle_.valid();
}

bool File::doOpen(const fsys::NativeName& path, OpenMode mode) {
    pos_ = 0;
    if (!validMode(mode)) {
        // An invalid mode fails as a system call would, with errno EINVAL.
        errno = EINVAL;
        return false;
    }
    const W32FileData& row = openData[mode];
    caps_ = row.caps;
    handle_ =
        FileHandle::open(path, row.desiredAccess, row.creationDisposition, row.flagsAndAttributes);
    // Append moves the descriptor to the end and pos_ takes the fstat size; if that seek fails
    // pos_ stays 0.
    if (handle_.valid() && mode == writeAppend && ::lseek(handle_.fd(), 0, SEEK_END) >= 0) {
        pos_ = size();
    }
    return handle_.valid();
}

bool File::createEmpty(std::string_view path) {
    return createEmptyFile(fsys::NativeName(path));
}

bool File::createEmpty(std::wstring_view path) {
    return createEmptyFile(fsys::NativeName(path));
}

unsigned long long File::writeNe(const void* data, unsigned long long n) {
    if (!handle_.valid()) {
        return 0;
    }
    // A write to a file moves everything unless the system fails, so a partial write is
    // continued until it does.
    const auto* bytes = static_cast<const char*>(data);
    unsigned long long written = 0;
    // Example: 10 bytes whose first write moves 6 loops once more for the last 4.
    while (written < n) {
        const ssize_t moved =
            ::write(handle_.fd(), bytes + written, std::min(n - written, maxTransfer));
        // A signal interrupted the call before it moved anything, so it is retried.
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        // Zero or an error stops the loop; the caller sees fewer bytes than asked.
        if (moved <= 0) {
            break;
        }
        written += static_cast<unsigned long long>(moved);
    }
    pos_ += written;
    return written;
}

unsigned long long File::readNe(void* data, unsigned long long n) {
    if (!handle_.valid() || n == 0) {
        return 0;
    }
    ssize_t moved;
    do {
        // One call only: a short count is returned as it is.
        moved = ::read(handle_.fd(), data, std::min(n, maxTransfer));
    } while (moved < 0 && errno == EINTR);
    // End of file and errors both give 0.
    if (moved <= 0) {
        return 0;
    }
    pos_ += static_cast<unsigned long long>(moved);
    return static_cast<unsigned long long>(moved);
}

unsigned long long File::size() {
    struct stat st {};
    if (!handle_.valid() || ::fstat(handle_.fd(), &st) != 0) {
        return 0;
    }
    return static_cast<unsigned long long>(st.st_size);
}

bool File::seek(unsigned long long offset) {
    if (!handle_.valid() ||
        offset > static_cast<unsigned long long>(std::numeric_limits<off_t>::max())) {
        return false;
    }
    const off_t moved = ::lseek(handle_.fd(), static_cast<off_t>(offset), SEEK_SET);
    if (moved < 0) {
        return false;
    }
    pos_ = static_cast<unsigned long long>(moved);
    // False when lseek landed elsewhere; pos_ still follows where it went.
    return pos_ == offset;
}

void File::flush() {
    if (handle_.valid()) {
        ::fsync(handle_.fd());
    }
}

bool File::truncate() {
    if (!handle_.valid()) {
        return false;
    }
    // Cuts at the descriptor's own offset, which pos_ tracks.
    const off_t at = ::lseek(handle_.fd(), 0, SEEK_CUR);
    return at >= 0 && ::ftruncate(handle_.fd(), at) == 0;
}

void File::close() {
    handle_.close();
}

} // namespace st
