#pragma once
// Which process holds a file open for writing, as far as /proc shows (a plain user sees its own
// processes, root all): a program file that a copy is still writing, say. Only /proc is read,
// never the open files themselves, so that a hung network file system cannot hold a scan.

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <sys/types.h>

// The file looked for: its device and inode as stat gives them, and the mount it was seen
// through (statx's mount id), which tells its device as /proc tells the devices of open files
// (stat may give a file system's own number, as btrfs does for each subvolume).
struct WrittenFile {
    dev_t device = 0;
    ino_t inode = 0;
    std::optional<std::uint64_t> mountId;

    // The same file, whichever mount it was seen through.
    bool sameFile(const WrittenFile& other) const {
        return device == other.device && inode == other.inode;
    }
};

// One process that holds the file open for writing; nothing when none is seen. A process whose
// descriptors cannot be read (another user's, for a plain user) is passed over. Ends early, with
// nothing, once `stop` is requested.
std::optional<pid_t> processWritingTo(const WrittenFile& file, std::stop_token stop = {});

// Whether process `pid` holds the file open for writing now: what a scan found, made sure of
// again at the cost of that one process's descriptors.
bool holdsOpenForWriting(pid_t pid, const WrittenFile& file);

// A scan for a process writing to the file: processWritingTo, or a test's.
using WriterScan = std::function<std::optional<pid_t>(const WrittenFile&, std::stop_token)>;

inline std::optional<pid_t> processWritingTo(dev_t device, ino_t inode) {
    return processWritingTo(WrittenFile{.device = device, .inode = inode, .mountId = std::nullopt});
}
