#pragma once
// Which process holds a file open for writing, as far as /proc shows this user's processes (root
// sees all): a program file that a copy is still writing, say.

#include <optional>
#include <sys/types.h>

// One process that holds the file (its device and inode) open for writing; nothing when none is
// seen.
std::optional<pid_t> processWritingTo(dev_t device, ino_t inode);
