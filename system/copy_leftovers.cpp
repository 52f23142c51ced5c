#include "system/copy_leftovers.h"

#include "common/str_case.h"
#include "system/shared_file_lock.h"

#include <algorithm>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view copyMarker = ".saving-";
// Matches the six X characters that copyNameTemplate hands to mkostemp.
constexpr std::size_t uniquePartLength = 6;

bool isUniquePart(std::string_view text) {
    return text.size() == uniquePartLength &&
           std::all_of(text.begin(), text.end(), [](char c) { return str::latIsAlnum(c); });
}

enum class Leftover { None, Copy, Lock };

// What the name is of the file's copies: the copy, the library's file of it, or a lock.
Leftover leftoverKind(std::string_view name, std::string_view prefix) {
    // With the prefix "a.ini.saving-", the name "a.ini.saving-Ab12Cd" is a copy and
    // "a.ini.saving-Ab12Cd.Xy34Zw" is the library's file of it. The name
    // "a.ini.saving-Ab12Cd.lock" is a lock, and "a.ini.backup" is none of these.
    if (!name.starts_with(prefix) || name.size() < prefix.size() + uniquePartLength ||
        !isUniquePart(name.substr(prefix.size(), uniquePartLength))) {
        return Leftover::None;
    }
    const std::string_view suffix = name.substr(prefix.size() + uniquePartLength);
    if (suffix.empty() || (suffix.front() == '.' && isUniquePart(suffix.substr(1)))) {
        return Leftover::Copy;
    }
    return suffix == ".lock" || suffix == ".lock.rmlock" ? Leftover::Lock : Leftover::None;
}

} // namespace

std::string copyNameTemplate(const fs::path& file) {
    return file.native() + std::string(copyMarker) + "XXXXXX";
}

void removeLeftoverCopies(const fs::path& file, std::chrono::milliseconds minAge) {
    const fs::path folder = file.parent_path();
    const std::string prefix = file.filename().native() + std::string(copyMarker);
    std::vector<fs::path> copies;
    std::error_code error;
    // The scan stops at the first error, so a folder that cannot be read removes nothing.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const fs::path& path = entry->path();
        switch (leftoverKind(path.filename().native(), prefix)) {
        case Leftover::Lock:
            removeAbandonedLock(path, minAge);
            break;
        case Leftover::Copy:
            copies.push_back(path);
            break;
        case Leftover::None:
            break;
        }
    }
    for (const fs::path& copy : copies) {
        // A copy whose lock is still there may still be written.
        const std::string name = copy.filename().native();
        // The lock is named from the prefix and unique part only, so "a.ini.saving-Ab12Cd.Xy34Zw"
        // also waits on "a.ini.saving-Ab12Cd.lock".
        const fs::path lock = folder / (name.substr(0, prefix.size() + uniquePartLength) + ".lock");
        struct stat status {};
        // Because lstat does not follow links, a link named like a copy is not regular and is
        // skipped. A copy already gone is skipped as well.
        if (::lstat(lock.c_str(), &status) == 0 || ::lstat(copy.c_str(), &status) != 0 ||
            !S_ISREG(status.st_mode) || timeSinceModified(status) < minAge) {
            continue;
        }
        ::unlink(copy.c_str());
    }
}
