/*
 * Takes flock locks on a path's ".lock" companion file and hands the locked descriptor to a
 * FileLock; if the open or the lock fails, the FileLock holds an invalid descriptor.
 */
#include "support/file_lock.h"

#include "support/file_store.h"
#include "support/files.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace {

std::string LockPath(const std::string& path)
{
    return path + ".lock";
}

UniqueFd Locked(UniqueFd fd, int operation)
{
    if (!fd)
        return fd;
    // A signal that breaks the wait (EINTR) just retries; any other error closes the file.
    while (::flock(fd.get(), operation) != 0) {
        if (errno != EINTR)
            return UniqueFd();
    }
    return fd;
}

}  // namespace

FileLock FileLock::Exclusive(const std::string& path)
{
    const std::string lockPath = LockPath(path);
    UniqueFd fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kPrivateFileMode));
    // Only a missing folder is repaired, and then the open is tried once more.
    if (!fd && errno == ENOENT && MakeFolders(std::string(ExtractDirectory(path))))
        fd.reset(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kPrivateFileMode));
    return FileLock(Locked(std::move(fd), LOCK_EX));
}

FileLock FileLock::SharedIfPresent(const std::string& path)
{
    return FileLock(Locked(UniqueFd(::open(LockPath(path).c_str(), O_RDONLY | O_CLOEXEC)), LOCK_SH));
}
