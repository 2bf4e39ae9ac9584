#include "support/process_lock.h"

#include "tests/temp_profile.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

// Another process that takes the lock, writes its note, and then waits to
// be killed: the lock is only ever given back by the process ending.
class OtherHolder {
public:
    OtherHolder(const std::string& path, const std::string& note)
    {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ProcessLock lock;
            bool taken = lock.Take(path).outcome == ProcessLock::Outcome::Taken && lock.WriteNote(note);
            char answer = taken ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char answer = 'n';
        EXPECT_EQ(::read(ready[0], &answer, 1), 1);
        EXPECT_EQ(answer, 'y');
        ::close(ready[0]);
    }
    ~OtherHolder() { Kill(); }
    // As a crash would end it.
    void Kill()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

}  // namespace

TEST(ProcessLock, HeldByAnotherProcessUntilItEndsHoweverItEnds)
{
    TempProfile profile;
    const std::string path = profile.home + "/server.lock";
    OtherHolder other(path, "4321\nhttp://127.0.0.1:8080/\n");
    ProcessLock lock;
    ProcessLock::Attempt refused = lock.Take(path);
    EXPECT_EQ(refused.outcome, ProcessLock::Outcome::HeldElsewhere);
    EXPECT_EQ(refused.holderNote, "4321\nhttp://127.0.0.1:8080/\n");
    EXPECT_FALSE(lock.held());

    // The file and its note stay behind the killed holder; the lock does not.
    other.Kill();
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(lock.Take(path).outcome, ProcessLock::Outcome::Taken);
    EXPECT_TRUE(lock.held());
    // A shorter note replaces a longer one whole.
    EXPECT_TRUE(lock.WriteNote("7\n"));
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "7\n");
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A second taker in the same process is refused as well (the lock belongs
// to the open file, not to the process), and the lock goes with its object.
TEST(ProcessLock, ReleasedWithItsObject)
{
    TempProfile profile;
    const std::string path = profile.home + "/server.lock";
    {
        ProcessLock first;
        ASSERT_EQ(first.Take(path).outcome, ProcessLock::Outcome::Taken);
        first.WriteNote("first\n");
        ProcessLock second;
        ProcessLock::Attempt refused = second.Take(path);
        EXPECT_EQ(refused.outcome, ProcessLock::Outcome::HeldElsewhere);
        EXPECT_EQ(refused.holderNote, "first\n");
    }
    ProcessLock again;
    EXPECT_EQ(again.Take(path).outcome, ProcessLock::Outcome::Taken);
}

TEST(ProcessLock, APathThatCannotHoldALockFailsWithTheCause)
{
    TempProfile profile;
    std::filesystem::create_symlink(profile.home + "/elsewhere", profile.home + "/link.lock");
    ProcessLock lock;
    for (const std::string& path : {profile.home + "/missing/server.lock", profile.home + "/link.lock"}) {
        ProcessLock::Attempt attempt = lock.Take(path);
        EXPECT_EQ(attempt.outcome, ProcessLock::Outcome::Failed) << path;
        EXPECT_NE(attempt.error, 0) << path;
    }
    EXPECT_FALSE(std::filesystem::exists(profile.home + "/elsewhere"));
    EXPECT_FALSE(lock.held());
}
