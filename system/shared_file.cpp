#include "system/shared_file.h"

#include "system/file_system.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

class UniqueFd {
public:
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { close(); }

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    bool close() noexcept {
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// The whole file; an empty text when there is no file; nothing when it exists but cannot be
// read (so that the caller does not replace it with less than it held).
std::optional<std::string> readExisting(const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        return errno == ENOENT ? std::optional<std::string>(std::string()) : std::nullopt;
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) {
            return text;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Writes a uniquely named temporary file beside the target, gives it the shared mode and
// renames it over the target, so that a reader sees the old file or the new one, never a part.
bool replaceAtomically(const fs::path& target, std::string_view contents) {
    std::string tempName = target.native() + ".XXXXXX";
    UniqueFd fd(::mkostemp(tempName.data(), O_CLOEXEC));
    if (!fd.valid()) {
        return false;
    }
    bool ok = ::fchmod(fd.get(), sharedFileMode) == 0 && writeAll(fd.get(), contents) &&
              ::fsync(fd.get()) == 0;
    ok = fd.close() && ok;
    if (!ok || ::rename(tempName.c_str(), target.c_str()) != 0) {
        ::unlink(tempName.c_str());
        return false;
    }
    return true;
}

fs::path withoutTrailingSeparators(const fs::path& path) {
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return fs::path(std::move(text));
}

bool createFile(const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, sharedFileMode));
    if (!fd.valid()) {
        return false;
    }
    // open() applied the umask.
    ::fchmod(fd.get(), sharedFileMode);
    return true;
}

// Windows-form names ('\' delimiters) name the same files as their '/' form.
fs::path native(const fsys::NativeName& name) {
    return fs::path(name.str());
}

} // namespace

bool createFileWithoutAdminRights(const wchar_t* path) {
    return createFile(native(path));
}

void createFileWithoutAdminRights(const fs::path& path) {
    createFile(native(path.native()));
}

void rewriteFileWithoutAdminRights(const QString& path) {
    const fs::path target = native(path.toStdString());
    if (const auto contents = readExisting(target)) {
        replaceAtomically(target, *contents);
    }
}

void createDirectoryWithoutAdminRights(const fs::path& path) {
    const fs::path dir = withoutTrailingSeparators(native(path.native()));
    if (dir.empty()) {
        return;
    }
    const fs::path parent = dir.parent_path();
    if (!parent.empty() && parent != dir) {
        std::error_code error;
        const fs::file_status status = fs::status(parent, error);
        if (error || status.type() == fs::file_type::not_found) {
            createDirectoryWithoutAdminRights(parent);
        }
    }
    if (::mkdir(dir.c_str(), sharedDirectoryMode) == 0) {
        // mkdir() applied the umask.
        ::chmod(dir.c_str(), sharedDirectoryMode);
    }
}
