/*
 * Resolves a name to an absolute path by walking it one part at a time with lstat, expanding each
 * symbolic link in place, and following a link only when the link and its folder belong to this
 * user or root and no other user can write the folder. The walk keeps the device and inode of the
 * file it last looked at. openResolvedFile then opens that path without following a link at its
 * last name and compares the opened file with those numbers. resolveTrustedLinks must run first,
 * and the ResolvedFile it returns is the only state passed between the two.
 */
#include "system/trusted_links.h"

#include "system/fd_io.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// As many links as the system follows in one name.
constexpr int maxLinks = 40;

// The message names the path as the caller gave it, not as it was resolved.
std::unexpected<std::string> cannotOpen(const fs::path& named, int error) {
    return std::unexpected("Cannot open \"" + named.native() + "\": " + sys::errorText(error));
}

std::unexpected<std::string> cannotRead(const fs::path& file, const std::string& why) {
    return std::unexpected("Cannot read \"" + file.native() + "\": " + why);
}

FileIdentity identityOf(const struct stat& status) {
    return {status.st_dev, status.st_ino};
}

bool isTrustedOwner(uid_t owner) {
    return owner == ::geteuid() || owner == 0;
}

// The checks run in a fixed order: link owner, then whether the folder can be read, then folder
// owner, then the other-write bit. The first that fails gives the reason, and nothing returned
// means the link may be followed.
std::optional<std::string> whyNotToFollow(const fs::path& link, const struct stat& linkStatus,
                                          const fs::path& folder) {
    const std::string refused = "Cannot follow the symbolic link \"" + link.native() + "\": ";
    if (!isTrustedOwner(linkStatus.st_uid)) {
        return refused + "it is owned by user " + std::to_string(linkStatus.st_uid);
    }
    struct stat folderStatus {};
    if (::stat(folder.c_str(), &folderStatus) != 0) {
        return refused + sys::errorText(errno);
    }
    if (!isTrustedOwner(folderStatus.st_uid)) {
        return refused + "its folder \"" + folder.native() + "\" is owned by user " +
               std::to_string(folderStatus.st_uid);
    }
    // Only the bit for other users is tested, so a folder its group can write still passes.
    if ((folderStatus.st_mode & S_IWOTH) != 0) {
        return refused + "its folder \"" + folder.native() + "\" can be written by other users";
    }
    return std::nullopt;
}

// relative_path drops the root, so "/x/y" gives "x", "y". The parts go ahead of the rest in order:
// rest {"c"} with link "x/y" becomes {"x", "y", "c"}.
void prependParts(std::deque<std::string>& parts, const fs::path& path) {
    std::deque<std::string> front;
    for (const fs::path& part : path.relative_path()) {
        front.push_back(part.native());
    }
    parts.insert(parts.begin(), front.begin(), front.end());
}

} // namespace

std::expected<ResolvedFile, std::string> resolveTrustedLinks(const fs::path& named) {
    fs::path absolute = named;
    if (!named.is_absolute()) {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) == nullptr) {
            return cannotOpen(named, errno);
        }
        absolute = fs::path(cwd) / named;
    }
    std::deque<std::string> rest;
    prependParts(rest, absolute);
    fs::path resolved = "/";
    // The file at resolved, once it has been looked at.
    std::optional<FileIdentity> found;
    int links = 0;
    while (!rest.empty()) {
        const std::string part = std::move(rest.front());
        rest.pop_front();
        // Empty parts come from a trailing slash.
        if (part.empty() || part == ".") {
            continue;
        }
        // ".." applies to the path built so far, after its links were expanded. The parent of "/"
        // is "/", and the parent has not been looked at, so found is cleared.
        if (part == "..") {
            resolved = resolved.parent_path();
            found.reset();
            continue;
        }
        fs::path next = resolved / part;
        struct stat status {};
        if (::lstat(next.c_str(), &status) != 0) {
            // A missing part is accepted only when nothing but empty or "." parts follows. Then
            // "/dir/new.ini" with new.ini missing is returned with nothing found, while a missing
            // folder further up fails with ENOENT.
            const bool last = std::all_of(rest.begin(), rest.end(), [](const std::string& p) {
                return p.empty() || p == ".";
            });
            if (errno == ENOENT && last) {
                return ResolvedFile{std::move(next), std::nullopt};
            }
            return cannotOpen(named, errno);
        }
        if (!S_ISLNK(status.st_mode)) {
            resolved = std::move(next);
            found = identityOf(status);
            continue;
        }
        // The count covers the whole walk, not one link chain.
        if (++links > maxLinks) {
            return cannotOpen(named, ELOOP);
        }
        if (auto refused = whyNotToFollow(next, status, resolved)) {
            return std::unexpected(std::move(*refused));
        }
        // A link's st_size is its target's length. When that is 0, PATH_MAX bytes are used.
        // readlink writes no terminator, hence the resize.
        std::string target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : PATH_MAX),
                           '\0');
        const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
        if (length < 0) {
            return cannotOpen(named, errno);
        }
        target.resize(static_cast<std::size_t>(length));
        const fs::path to(target);
        // An absolute target restarts at "/". A relative one is walked from the link's folder.
        if (to.is_absolute()) {
            resolved = "/";
            found.reset();
        }
        prependParts(rest, to);
    }
    // found is empty when the walk ended on "..", for example "/a/..", so the final folder is
    // looked at here.
    if (!found) {
        struct stat status {};
        if (::lstat(resolved.c_str(), &status) != 0) {
            return cannotOpen(named, errno);
        }
        found = identityOf(status);
    }
    return ResolvedFile{std::move(resolved), found};
}

std::expected<sys::UniqueFd, std::string> openResolvedFile(const ResolvedFile& file) {
    // O_NOFOLLOW makes a link at the last name fail with ELOOP, and the lstat below tells that
    // case from other ELOOP causes.
    sys::UniqueFd fd(::open(file.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        const int error = errno;
        struct stat status {};
        if (error == ENOENT) {
            // A file that is still missing is success with an empty descriptor.
            return file.found ? cannotRead(file.path, "another program removed it during the save")
                              : std::expected<sys::UniqueFd, std::string>();
        }
        if (error == ELOOP && ::lstat(file.path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
            return cannotRead(file.path, "it was replaced by a symbolic link during the save");
        }
        return cannotRead(file.path, sys::errorText(error));
    }
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) {
        return cannotRead(file.path, sys::errorText(errno));
    }
    if (!file.found) {
        return cannotRead(file.path, "another program created it during the save");
    }
    // The device and inode must match the ones recorded during the walk.
    if (identityOf(opened) != *file.found) {
        return cannotRead(file.path, "another program replaced it during the save");
    }
    return fd;
}
