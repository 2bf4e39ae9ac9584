// Starting programs straight from an argument vector, and reaping them.
#include "support/process.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Runs the program with /dev/null as input and returns what it wrote.
std::string Output(SpawnPlan plan)
{
    UniqueFd input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    // The output file is shared with the child. After the child exits, pread from offset 0 reads
    // what it wrote no matter where the shared offset was left, up to 4096 bytes.
    UniqueFd output = CreateUnnamedFile(TemporaryFolder());
    // The plan is taken by value, so setting its descriptors leaves the caller's plan alone.
    plan.standardInput = input.get();
    plan.standardOutput = output.get();
    ChildProcess child;
    EXPECT_EQ(SpawnProcess(plan, child), 0);
    child.WaitForExit();
    std::string text(4096, '\0');
    ssize_t got = ::pread(output.get(), text.data(), text.size(), 0);
    text.resize(got > 0 ? size_t(got) : 0);
    return text;
}

// No child of this process is left, running or zombie.
bool NoChildLeft()
{
    // waitpid returns 0 for a running child and a pid for a zombie it would reap. Only -1 with
    // ECHILD means there are none.
    return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

void RunLoopUntil(EventLoop& loop, const std::function<bool()>& done)
{
    // Bounded at 500 turns, so a reaper that never empties fails the checks instead of hanging the
    // test.
    for (int turns = 0; turns < 500 && !done(); ++turns)
        loop.RunOnce(10);
}

}  // namespace

TEST(SpawnProcess, ArgumentsReachTheProgramUntouchedWithoutAShell)
{
    // SpawnPlan fields are argument vector, environment and working folder. A shell would expand
    // $HOME, * and `id`. echo joins its arguments with one space, so "a  b" keeps its two spaces.
    EXPECT_EQ(Output({{"/bin/echo", "a  b", "$HOME", ";", "*", "`id`"}, {}, {}}), "a  b $HOME ; * `id`\n");
}

TEST(SpawnProcess, EnvironmentIsExactlyTheGivenEntriesInOrder)
{
    // Nothing is inherited, and the child sees the entries in the given order.
    EXPECT_EQ(Output({{"/usr/bin/env"}, {"B=2", "A=1", "EMPTY="}, {}}), "B=2\nA=1\nEMPTY=\n");
}

TEST(SpawnProcess, RunsInTheGivenWorkingFolder)
{
    // canonical resolves links in the temporary folder's path, so the path compares equal to what
    // pwd prints.
    std::string folder = std::filesystem::canonical(TemporaryFolder()).string();
    EXPECT_EQ(Output({{"/bin/pwd"}, {}, folder}), folder + "\n");
}

TEST(SpawnProcess, ChildGetsNoBlockedOrIgnoredSignalsAndNoOtherDescriptors)
{
    // What the server does to itself must not reach its programs.
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    // The parent now blocks SIGINT and SIGTERM, ignores SIGPIPE and holds a descriptor open across
    // exec. These are all undone before the assertions, so a failure leaves the test process
    // unchanged.
    auto oldPipe = ::signal(SIGPIPE, SIG_IGN);
    UniqueFd stray(::open("/dev/null", O_RDONLY));  // not close-on-exec

    std::string status = Output({{"/bin/grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"}, {}, {}});
    std::string fds = Output({{"/bin/ls", "/proc/self/fd"}, {}, {}});

    ::signal(SIGPIPE, oldPipe);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // Each line is "SigBlk:\t" or "SigIgn:\t" plus 16 hex digits and a newline: 8 + 16 + 1 = 25
    // bytes, so 50 in all. The first 33 bytes are the whole blocked line plus the ignored line's
    // label.
    ASSERT_EQ(status.size(), 50u) << status;
    EXPECT_EQ(status.substr(0, 33), "SigBlk:\t0000000000000000\nSigIgn:\t") << status;
    // glibc's posix_spawn leaves its two internal signals (32 and 33)
    // ignored; the standard signals 1 to 31 are what programs rely on.
    uint64_t ignored = std::stoull(status.substr(33, 16), nullptr, 16);
    // Bits 0 to 30 of the mask stand for signals 1 to 31.
    EXPECT_EQ(ignored & 0x7FFFFFFFu, 0u) << status;
    EXPECT_EQ(fds, "0\n1\n2\n3\n");  // 3 is ls's own listing of the folder
}

TEST(SpawnProcess, MissingOrNonExecutableProgramFailsWithItsError)
{
    // The file is made with mode 0644 and no execute bits, so running it gives EACCES. The pid in
    // its name keeps runs apart.
    std::string script = JoinPath(TemporaryFolder(), "kx_not_executable_" + std::to_string(::getpid()));
    ::close(::open(script.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    UniqueFd none(::open("/dev/null", O_RDWR | O_CLOEXEC));
    struct Case {
        const char* what;
        std::string path;
        int error;
    } cases[] = {
        {"missing", "/nonexistent/program", ENOENT},
        {"not executable", script, EACCES},
    };
    for (const Case& c : cases) {
        ChildProcess child;
        // SpawnProcess returns the error number instead of 0 and leaves the ChildProcess empty.
        // NoChildLeft then shows that no child remains running or unreaped.
        EXPECT_EQ(SpawnProcess({{c.path}, {}, {}, none.get(), none.get()}, child), c.error) << c.what;
        EXPECT_FALSE(child) << c.what;
    }
    ::unlink(script.c_str());
    EXPECT_TRUE(NoChildLeft());
}

TEST(ChildReaper, StopsAndReapsAdoptedChildrenKillingThoseThatIgnoreTheRequest)
{
    EventLoop loop;
    // With 100, the shell that ignores SIGTERM has to be killed before RunLoopUntil runs out of
    // turns.
    ChildReaper reaper(loop, 100);
    UniqueFd none(::open("/dev/null", O_RDWR | O_CLOEXEC));
    // The second one ignores SIGTERM, and so does the sleep it starts.
    for (const char* script : {"exec sleep 30", "trap '' TERM; sleep 30; :"}) {
        ChildProcess child;
        ASSERT_EQ(SpawnProcess({{"/bin/sh", "-c", script}, {}, {}, none.get(), none.get()}, child), 0);
        // Adopt takes the child by move, and the reaper's size counts it until it is reaped.
        reaper.Adopt(std::move(child));
    }
    EXPECT_EQ(reaper.size(), 2u);
    RunLoopUntil(loop, [&] { return reaper.size() == 0; });
    EXPECT_EQ(reaper.size(), 0u);
    EXPECT_TRUE(NoChildLeft());
}

TEST(ChildReaper, ChildrenStillHeldAtTheEndAreKilledAndReaped)
{
    EventLoop loop;
    UniqueFd none(::open("/dev/null", O_RDWR | O_CLOEXEC));
    {
        // 60000 is far beyond what this test waits, so NoChildLeft passes only if destroying the
        // reaper kills and reaps the child right away.
        ChildReaper reaper(loop, 60000);
        ChildProcess child;
        ASSERT_EQ(SpawnProcess({{"/bin/sh", "-c", "trap '' TERM; sleep 30; :"}, {}, {}, none.get(), none.get()}, child),
                  0);
        reaper.Adopt(std::move(child));
    }
    EXPECT_TRUE(NoChildLeft());
}
