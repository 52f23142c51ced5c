/*
 * Puts the POSIX calls behind the Windows-style helpers. Each path passes through NativeName,
 * which turns '\' into '/' after converting wide text to UTF-8, and metadata read by statx becomes
 * Windows file times. A DirectoryReader keeps its DIR open so entries can be examined relative to
 * it; the other helpers are single calls that report failure as false, nothing or an empty string.
 */
#include "system/file_system.h"

#include "common/str_encoding.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace fsys {

namespace {

// Seconds between the Windows epoch, 1601-01-01, and the Unix epoch, 1970-01-01.
constexpr std::int64_t secondsFrom1601To1970 = 11644473600;

std::uint64_t fromStatx(const struct statx_timestamp& t) {
    return toFileTime(t.tv_sec, t.tv_nsec);
}

std::optional<FileStatus> statAt(int dirFd, const char* name) {
    struct statx sx {};
    constexpr unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    // The first call follows links; when that fails, as for a dangling link, the second stats the
    // link itself, which then counts as neither folder nor regular file.
    if (statx(dirFd, name, 0, mask, &sx) != 0 &&
        statx(dirFd, name, AT_SYMLINK_NOFOLLOW, mask, &sx) != 0) {
        return std::nullopt;
    }
    FileStatus st;
    st.directory = S_ISDIR(sx.stx_mode);
    st.regular = S_ISREG(sx.stx_mode);
    st.mode = sx.stx_mode & 07777;
    st.size = sx.stx_size;
    st.lastAccessTime = fromStatx(sx.stx_atime);
    st.lastWriteTime = fromStatx(sx.stx_mtime);
    // Not every file system keeps birth time; stx_mask tells whether btime was filled, and
    // otherwise the write time is used.
    st.creationTime = (sx.stx_mask & STATX_BTIME) != 0 ? fromStatx(sx.stx_btime) : st.lastWriteTime;
    return st;
}

} // namespace

NativeName::NativeName(std::string_view path) : name_(path) {
    std::replace(name_.begin(), name_.end(), '\\', '/');
}

NativeName::NativeName(std::wstring_view path) : name_(str::w2u(path)) {
    std::replace(name_.begin(), name_.end(), '\\', '/');
}

std::uint64_t toFileTime(std::int64_t unixSeconds, std::int64_t nanoseconds) {
    // Example: Unix 0 s and 500 ns give 11644473600 * 10^7 + 5 ticks; any time before 1601 gives
    // 0.
    const std::int64_t seconds = unixSeconds + secondsFrom1601To1970;
    if (seconds < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(seconds) * 10'000'000u +
           static_cast<std::uint64_t>(nanoseconds / 100);
}

std::optional<FileStatus> status(const NativeName& path) {
    if (path.str().empty()) {
        return std::nullopt;
    }
    return statAt(AT_FDCWD, path.c_str());
}

bool makeDirectory(const NativeName& path, mode_t mode) {
    if (::mkdir(path.c_str(), mode) != 0) {
        // Someone else may have made it meanwhile; that is as good as making it.
        if (errno != EEXIST) {
            return false;
        }
        // EEXIST also covers a file in the way, so status decides: only an existing folder counts,
        // and its mode is left alone.
        const auto st = status(path);
        return st && st->directory;
    }
    // The chmod after mkdir makes the final mode the one asked for rather than the mode reduced by
    // the umask.
    return setMode(path, mode);
}

bool setMode(const NativeName& path, mode_t mode) {
    return ::chmod(path.c_str(), mode) == 0;
}

bool removeFile(const NativeName& path) {
    return ::unlink(path.c_str()) == 0;
}

bool touchFile(const NativeName& path) {
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) {
        return false;
    }
    return std::fclose(file) == 0;
}

std::optional<std::string> createUniqueFile(const NativeName& folder, std::string_view prefix,
                                            std::string_view suffix) {
    std::string pattern = folder.str();
    if (!pattern.empty() && pattern.back() != '/') {
        pattern += '/';
    }
    pattern.append(prefix).append("XXXXXX").append(suffix);
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkstemps replaces the six X placed before the suffix, whose length it is told, and opens the
    // new file exclusively.
    const int fd = ::mkstemps(buffer.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        return std::nullopt;
    }
    ::close(fd);
    return std::string(buffer.data());
}

std::string tempDirectory() {
    const char* env = std::getenv("TMPDIR");
    std::string dir = env != nullptr && *env != '\0' ? env : "/tmp";
    // dir is never empty here, because an unset or empty TMPDIR falls back to /tmp.
    if (dir.back() != '/') {
        dir += '/';
    }
    return dir;
}

CwdResult readCurrentDirectory(char* buffer, std::size_t size) {
    if (::getcwd(buffer, size) != nullptr) {
        return CwdResult::ok;
    }
    return errno == ERANGE ? CwdResult::tooSmall : CwdResult::failed;
}

std::string executablePath() {
    std::vector<char> buffer(1024);
    for (;;) {
        const auto n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return {};
        }
        // readlink neither terminates nor reports truncation, so a result that fills the buffer
        // may be cut: the buffer doubles and the read repeats.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<long> fileSystemType(const NativeName& path) {
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return static_cast<long>(info.f_type);
}

void DirectoryReader::Closer::operator()(DIR* dir) const {
    ::closedir(dir);
}

DirectoryReader::DirectoryReader(const NativeName& folder)
    : dir_(::opendir(folder.str().empty() ? "." : folder.c_str())) {}

std::optional<std::string> DirectoryReader::next() {
    if (!dir_) {
        return std::nullopt;
    }
    const dirent* entry = ::readdir(dir_.get());
    if (entry == nullptr) {
        return std::nullopt;
    }
    return std::string(entry->d_name);
}

std::optional<FileStatus> DirectoryReader::status(const std::string& entryName) const {
    if (!dir_) {
        return std::nullopt;
    }
    return statAt(::dirfd(dir_.get()), entryName.c_str());
}

} // namespace fsys
