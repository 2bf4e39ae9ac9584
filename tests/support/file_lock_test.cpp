// The lock the writers of one file share.
#include "support/file_lock.h"

#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

namespace {

// Whether another open of the lock file could take it now, as another
// program would.
bool OthersCouldLock(const std::string& path, int operation)
{
    // Opens the lock file a second time. A flock lock belongs to one open of a file, so a lock
    // tried on this fresh open conflicts with one held through FileLock, even inside this process.
    int fd = ::open((path + ".lock").c_str(), O_RDONLY | O_CLOEXEC);
    // A missing lock file counts as free, because no one can hold a lock on it.
    if (fd < 0)
        return true;
    // LOCK_NB makes the probe answer at once instead of waiting. The close then drops any lock the
    // probe took, so it leaves nothing held.
    bool could = ::flock(fd, operation | LOCK_NB) == 0;
    ::close(fd);
    return could;
}

}  // namespace

TEST(FileLock, ExclusiveKeepsOtherWritersAndReadersOutUntilItGoes)
{
    testing_support::TempFolder folder;
    const std::string path = folder.path() + "/new/Passwords.txt";
    {
        FileLock lock = FileLock::Exclusive(path);
        ASSERT_TRUE(lock);
        EXPECT_TRUE(std::filesystem::exists(path + ".lock")) << "made with its folder";
        EXPECT_FALSE(std::filesystem::exists(path)) << "the locked file is not made";
        EXPECT_FALSE(OthersCouldLock(path, LOCK_EX));
        EXPECT_FALSE(OthersCouldLock(path, LOCK_SH));
    }
    // The lock went with the end of its block, so an exclusive lock is free again.
    EXPECT_TRUE(OthersCouldLock(path, LOCK_EX));
}

TEST(FileLock, SharedLocksLetEachOtherInAndNeedNoLockFile)
{
    testing_support::TempFolder folder;
    const std::string path = folder.path() + "/registry.reg";
    // With neither the file nor its lock file present, SharedIfPresent gives a false lock and
    // creates nothing.
    EXPECT_FALSE(FileLock::SharedIfPresent(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".lock"));
    {
        // Taken only to create the lock file. It is released again at the end of this block.
        FileLock made = FileLock::Exclusive(path);
    }
    FileLock shared = FileLock::SharedIfPresent(path);
    ASSERT_TRUE(shared);
    // Shared holders let each other in but keep an exclusive writer out.
    EXPECT_TRUE(OthersCouldLock(path, LOCK_SH));
    EXPECT_FALSE(OthersCouldLock(path, LOCK_EX));
}
