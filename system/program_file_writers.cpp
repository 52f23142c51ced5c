#include "system/program_file_writers.h"

#include "system/fd_io.h"
#include "system/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <unordered_map>

namespace {

struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};
using OpenFolder = std::unique_ptr<DIR, FolderCloser>;

// The folder `name` within `parent`; null when it cannot be read (gone, or not ours to look at).
OpenFolder folderAt(int parent, const char* name) {
    sys::UniqueFd fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        return nullptr;
    }
    OpenFolder folder(::fdopendir(fd.get()));
    if (folder) {
        fd.release(); // the folder owns it now
    }
    return folder;
}

bool allDigits(std::string_view name) {
    return !name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos;
}

// The number after `key` at the start of a line of `text`, in `base`.
template <typename Number>
std::optional<Number> field(std::string_view text, std::string_view key, int base) {
    for (std::size_t at = 0; at < text.size();) {
        const auto end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.starts_with(key)) {
            continue;
        }
        line.remove_prefix(key.size());
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        Number number{};
        if (std::from_chars(line.data(), line.data() + line.size(), number, base).ec !=
            std::errc()) {
            return std::nullopt;
        }
        return number;
    }
    return std::nullopt;
}

// What /proc/<pid>/fdinfo/<fd> tells of an open file, without touching the file itself.
struct OpenFileInfo {
    unsigned flags = 0;
    std::uint64_t mountId = 0;
    ino_t inode = 0;
};

std::optional<OpenFileInfo> openFileInfo(int fdinfoFolder, const char* fd) {
    const sys::UniqueFd info(::openat(fdinfoFolder, fd, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!info) {
        return std::nullopt;
    }
    // The lines wanted come first; what follows them (an epoll's targets, say) may be long.
    char buffer[512];
    ssize_t n = 0;
    do {
        n = ::read(info.get(), buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        return std::nullopt;
    }
    const std::string_view text(buffer, static_cast<std::size_t>(n));
    const auto flags = field<unsigned>(text, "flags:", 8);
    const auto mountId = field<std::uint64_t>(text, "mnt_id:", 10);
    const auto inode = field<ino_t>(text, "ino:", 10);
    if (!flags || !mountId || !inode) {
        return std::nullopt;
    }
    return OpenFileInfo{*flags, *mountId, *inode};
}

// The device of each mount, by its id: ids are unique across mount namespaces, so those of
// another namespace, read from a process in it, join the same table.
class MountDevices {
public:
    MountDevices() { add("/proc/self/mountinfo"); }

    // The device of the mount `id` that process `pid` sees; nothing when neither this process's
    // namespace nor that process's has it.
    std::optional<dev_t> device(std::uint64_t id, const std::string& pid) {
        if (const auto found = devices_.find(id); found != devices_.end()) {
            return found->second;
        }
        if (!add("/proc/" + pid + "/mountinfo")) {
            return std::nullopt;
        }
        const auto found = devices_.find(id);
        return found == devices_.end() ? std::nullopt : std::optional(found->second);
    }

private:
    // Lines of "<id> <parent> <major>:<minor> ...".
    bool add(const std::string& mountinfo) {
        const sys::UniqueFd fd(::open(mountinfo.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (!fd) {
            return false;
        }
        const auto text = sys::readAll(fd.get());
        if (!text) {
            return false;
        }
        for (std::size_t at = 0; at < text->size();) {
            const auto end = std::min(text->find('\n', at), text->size());
            const char* first = text->data() + at;
            const char* last = text->data() + end;
            at = end + 1;
            std::uint64_t id = 0;
            unsigned major = 0;
            unsigned minor = 0;
            auto read = std::from_chars(first, last, id);
            if (read.ec != std::errc() || read.ptr == last) {
                continue;
            }
            read.ptr = std::find(read.ptr + 1, last, ' '); // past the parent's id
            if (read.ptr == last) {
                continue;
            }
            read = std::from_chars(read.ptr + 1, last, major);
            if (read.ec != std::errc() || read.ptr == last || *read.ptr != ':') {
                continue;
            }
            if (std::from_chars(read.ptr + 1, last, minor).ec == std::errc()) {
                devices_.emplace(id, makedev(major, minor));
            }
        }
        return true;
    }

    std::unordered_map<std::uint64_t, dev_t> devices_;
};

// Whether the process whose /proc folder is `process` holds the file (on `device`) open for
// writing; false too when its descriptors cannot be read.
bool holdsForWriting(int process, const std::string& pid, dev_t device, ino_t inode,
                     MountDevices& mounts) {
    const OpenFolder fds = folderAt(process, "fd");
    const sys::UniqueFd fdinfo(::openat(process, "fdinfo", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fds || !fdinfo) {
        return false;
    }
    while (const dirent* entry = ::readdir(fds.get())) {
        if (!allDigits(entry->d_name)) {
            continue;
        }
        // The link itself, not what it leads to: its permission bits show whether the file was
        // opened for writing, which spares reading the fdinfo of every descriptor.
        struct stat link {};
        if (::fstatat(::dirfd(fds.get()), entry->d_name, &link, AT_SYMLINK_NOFOLLOW) != 0 ||
            (link.st_mode & S_IWUSR) == 0) {
            continue;
        }
        const auto info = openFileInfo(fdinfo.get(), entry->d_name);
        if (!info || (info->flags & O_ACCMODE) == O_RDONLY || info->inode != inode) {
            continue;
        }
        if (mounts.device(info->mountId, pid) == device) {
            return true;
        }
    }
    return false;
}

// The file's device as mountinfo tells it, to compare with what it tells of each open file.
dev_t deviceOf(const WrittenFile& file, MountDevices& mounts) {
    return file.mountId ? mounts.device(*file.mountId, "self").value_or(file.device) : file.device;
}

sys::UniqueFd processFolder(int proc, const std::string& pid) {
    return sys::UniqueFd(::openat(proc, pid.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

} // namespace

std::optional<pid_t> processWritingTo(const WrittenFile& file, std::stop_token stop) {
    MountDevices mounts;
    const dev_t device = deviceOf(file, mounts);
    const OpenFolder proc(::opendir("/proc"));
    if (!proc) {
        return std::nullopt;
    }
    while (const dirent* entry = ::readdir(proc.get())) {
        if (stop.stop_requested()) {
            return std::nullopt;
        }
        const std::string pid = entry->d_name;
        if (!allDigits(pid)) {
            continue;
        }
        const sys::UniqueFd process = processFolder(::dirfd(proc.get()), pid);
        if (process && holdsForWriting(process.get(), pid, device, file.inode, mounts)) {
            return std::stoi(pid);
        }
    }
    return std::nullopt;
}

bool holdsOpenForWriting(pid_t pid, const WrittenFile& file) {
    MountDevices mounts;
    const std::string name = std::to_string(pid);
    const sys::UniqueFd process = processFolder(AT_FDCWD, "/proc/" + name);
    return process &&
           holdsForWriting(process.get(), name, deviceOf(file, mounts), file.inode, mounts);
}
