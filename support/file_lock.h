// The advisory lock (flock) every writer of one of the program's files takes
// around its read-change-replace, so that two writers (the server, a dialog,
// the command line) never both start from the same old text and one of them
// silently undoes the other. The lock lives on a companion file beside the
// locked one ("<file>.lock"): the file itself is replaced by rename, and a
// lock on it would go with the old version.
#pragma once

#include "support/unique_fd.h"

#include <string>

class FileLock {
public:
    // Waits for the only lock on `path`, making the lock file (and its
    // folder, where the file is about to be written) when missing; a lock
    // that does not hold (false) when it cannot be made.
    static FileLock Exclusive(const std::string& path);
    // Waits while a writer holds the lock; holds nothing when no lock file
    // exists, since then no writer of ours is at work.
    static FileLock SharedIfPresent(const std::string& path);

    explicit operator bool() const { return fd_.valid(); }

private:
    explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}

    UniqueFd fd_;  // closing it lets go of the lock
};
