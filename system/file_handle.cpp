/*
 * Maps Windows access, disposition and flags onto open(2) flags, opens with EINTR retries, refuses
 * folders, applies access-pattern hints and remembers the path of a delete-on-close file so
 * close() can unlink it. Moves carry both the descriptor and that path and leave the source at -1
 * with no path, so the moved-from handle neither closes nor unlinks anything.
 */
#include "system/file_handle.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace st {

FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), deleteOnClose_(std::move(other.deleteOnClose_)) {
    other.deleteOnClose_.clear();
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        // Closing first releases the old descriptor and runs any pending delete-on-close of the
        // old file before the other's state is taken over.
        close();
        fd_ = std::exchange(other.fd_, -1);
        deleteOnClose_ = std::move(other.deleteOnClose_);
        other.deleteOnClose_.clear();
    }
    return *this;
}

FileHandle FileHandle::open(const fsys::NativeName& path, std::uint32_t access,
                            std::uint32_t disposition, std::uint32_t flags) {
    const bool reading = (access & win32::genericRead) != 0;
    const bool writing = (access & win32::genericWrite) != 0;
    int openFlags = O_CLOEXEC; // a child process must not inherit our files
    if (reading && writing) {
        openFlags |= O_RDWR;
    } else if (writing) {
        openFlags |= O_WRONLY;
    } else if (reading) {
        openFlags |= O_RDONLY;
    } else {
        // Neither read nor write access was asked for, so no open mode fits and the call fails
        // before touching the file system.
        errno = EINVAL;
        return {};
    }
    switch (disposition) {
    case win32::openExisting:
        break;
    case win32::openAlways:
        openFlags |= O_CREAT;
        break;
    case win32::createAlways:
        // Without write access O_TRUNC is left out, so createAlways on a read-only open creates a
        // missing file but keeps an existing one's content.
        openFlags |= writing ? O_CREAT | O_TRUNC : O_CREAT;
        break;
    default:
        errno = EINVAL;
        return {};
    }

    FileHandle handle;
    do {
        // Mode 0666 is further narrowed by the umask for a newly created file.
        handle.fd_ = ::open(path.c_str(), openFlags, 0666);
    } while (handle.fd_ < 0 && errno == EINTR);
    if (!handle.valid()) {
        return handle;
    }
    // A folder opens for reading here; on the system these streams mimic it is no file.
    struct stat st {};
    if (::fstat(handle.fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
        // When fstat failed, st stays zeroed and S_ISDIR is false, so fstat's errno is kept; it is
        // saved because close() may change errno.
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        handle.close();
        errno = error;
        return handle;
    }
    if ((flags & win32::fileFlagSequentialScan) != 0) {
        ::posix_fadvise(handle.fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    } else if ((flags & win32::fileFlagRandomAccess) != 0) {
        ::posix_fadvise(handle.fd_, 0, 0, POSIX_FADV_RANDOM);
    }
    if ((flags & win32::fileFlagDeleteOnClose) != 0) {
        handle.deleteOnClose_ = path.str();
    }
    return handle;
}

bool FileHandle::close() {
    if (fd_ < 0) {
        return true;
    }
    // Linux releases the descriptor even when close reports EINTR: never retry.
    const bool closed = ::close(std::exchange(fd_, -1)) == 0;
    if (!deleteOnClose_.empty()) {
        ::unlink(deleteOnClose_.c_str());
        deleteOnClose_.clear();
    }
    return closed;
}

} // namespace st
