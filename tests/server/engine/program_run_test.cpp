// A program run's mechanics: output file, input pipe, the exit seen through
// the loop, and cancellation, with real programs.
#include "server/engine/program_run.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <string>

namespace {

// Ignoring SIGPIPE lets a write to an exited program fail rather than end the test process.
class ProgramRunTest : public ::testing::Test {
protected:
    ProgramRunTest() { oldPipe_ = ::signal(SIGPIPE, SIG_IGN); }
    ~ProgramRunTest() override { ::signal(SIGPIPE, oldPipe_); }

    std::unique_ptr<ProgramRun> Start(std::vector<std::string> arguments, UniqueFd inputFile = UniqueFd())
    {
        // The first callback records how the run ended. The second counts each time the input pipe
        // has room again.
        auto run = std::make_unique<ProgramRun>(
            loop, reaper,
            ProgramRun::Callbacks{[this](ProgramRun::Outcome o) { outcome = o; }, [this] { ++inputRooms; }});
        // Only PATH is set in the program's environment.
        EXPECT_TRUE(run->Start({std::move(arguments), {"PATH=/usr/bin:/bin"}, {}}, std::move(inputFile)));
        return run;
    }
    void RunUntil(const std::function<bool()>& done)
    {
        for (int turns = 0; turns < 500 && !done(); ++turns)
            loop.RunOnce(10);
    }
    static std::string Read(const UniqueFd& fd)
    {
        std::string text(1 << 16, '\0');
        // pread from offset 0 reads the file regardless of its current position, up to 64 KiB. An
        // error or an empty file gives an empty string.
        ssize_t got = ::pread(fd.get(), text.data(), text.size(), 0);
        text.resize(got > 0 ? size_t(got) : 0);
        return text;
    }
    static int ThreadCount()
    {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("Threads:", 0) == 0)
                return std::stoi(line.substr(8));
        return -1;
    }
    // waitpid fails with ECHILD only when this process has no child left at all, running or
    // unreaped.
    static bool NoChildLeft() { return ::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }

    EventLoop loop;
    ChildReaper reaper{loop, 100};
    std::optional<ProgramRun::Outcome> outcome;
    int inputRooms = 0;

private:
    sighandler_t oldPipe_;
};

}  // namespace

TEST_F(ProgramRunTest, InputReachesTheProgramAndItsOutputAndErrorsLandInTheFile)
{
    auto run = Start({"/bin/sh", "-c", "cat; echo oops >&2"});
    // WriteInput returns how many bytes the pipe took.
    EXPECT_EQ(run->WriteInput("hello "), 6u);
    EXPECT_EQ(run->WriteInput("world\n"), 6u);
    run->CloseInput();  // cat ends at the end of its input
    RunUntil([&] { return outcome.has_value(); });
    ASSERT_EQ(outcome, ProgramRun::Outcome::Exited);
    // Standard output and standard error share the output file, in the order they were written.
    EXPECT_EQ(Read(run->TakeOutput()), "hello world\noops\n");
    run.reset();
    EXPECT_TRUE(NoChildLeft());
}

TEST_F(ProgramRunTest, InputFileIsTheProgramsInputFromItsPosition)
{
    UniqueFd body = CreateUnnamedFile(TemporaryFolder());
    ASSERT_TRUE(body);
    ASSERT_EQ(::write(body.get(), "skipped:the body", 16), 16);
    ::lseek(body.get(), 8, SEEK_SET);
    auto run = Start({"/bin/sh", "-c", "cat; echo ."}, std::move(body));
    EXPECT_FALSE(run->inputOpen());  // no pipe to feed
    RunUntil([&] { return outcome.has_value(); });
    ASSERT_EQ(outcome, ProgramRun::Outcome::Exited);
    EXPECT_EQ(Read(run->TakeOutput()), "the body.\n");
}

TEST_F(ProgramRunTest, ProgramThatCannotStartIsReportedNotStarted)
{
    auto run = Start({"/nonexistent/program"});
    RunUntil([&] { return outcome.has_value(); });
    EXPECT_EQ(outcome, ProgramRun::Outcome::NotStarted);
    EXPECT_TRUE(run->hasOutput());
}

TEST_F(ProgramRunTest, FullPipeNeverBlocksAndRoomIsReported)
{
    // The program reads nothing for a while, then everything.
    auto run = Start({"/bin/sh", "-c", "sleep 0.2; cat >/dev/null"});
    std::string big(1 << 20, 'x');
    size_t written = run->WriteInput(big);
    // One MiB exceeds what the pipe will hold while the program sleeps, so only part is taken and
    // the call returns rather than blocking.
    EXPECT_LT(written, big.size());
    EXPECT_TRUE(run->inputOpen());
    RunUntil([&] { return inputRooms > 0; });
    // Room is reported once, not once per byte drained.
    EXPECT_EQ(inputRooms, 1);
    run->CloseInput();
    RunUntil([&] { return outcome.has_value(); });
    EXPECT_EQ(outcome, ProgramRun::Outcome::Exited);
}

TEST_F(ProgramRunTest, InputToAProgramThatExitedWithoutReadingIsRefusedNotBlocked)
{
    auto run = Start({"/bin/true"});
    RunUntil([&] { return outcome.has_value(); });
    ASSERT_EQ(outcome, ProgramRun::Outcome::Exited);
    std::string big(1 << 20, 'x');
    // The exited program's pipe has no reader, so the write fails and the run closes its input.
    run->WriteInput(big);
    EXPECT_FALSE(run->inputOpen());
}

TEST_F(ProgramRunTest, CancelledRunsProgramIsStoppedAndReaped)
{
    // A program that never ends and ignores the polite request to stop.
    auto run = Start({"/bin/sh", "-c", "trap '' TERM; while :; do sleep 1; done"});
    loop.RunOnce(50);
    run.reset();
    EXPECT_FALSE(outcome.has_value());
    // Destroying a run whose program is still alive hands the child to the reaper instead of
    // reporting an outcome.
    EXPECT_EQ(reaper.size(), 1u);
    // The reaper ends and collects the program although it ignores TERM.
    RunUntil([&] { return reaper.size() == 0; });
    EXPECT_TRUE(NoChildLeft());
}

TEST_F(ProgramRunTest, ExitOfARunAlreadyGoneIsIgnored)
{
    auto run = Start({"/bin/true"});
    // The program exits, and the run goes before the loop sees it.
    ::usleep(200'000);
    run.reset();
    loop.RunOnce(10);
    EXPECT_FALSE(outcome.has_value());
    EXPECT_TRUE(NoChildLeft());
}

TEST_F(ProgramRunTest, NoThreadWaitsForARunningProgram)
{
    auto run = Start({"/bin/sh", "-c", "sleep 0.3"});
    loop.RunOnce(50);
    // Only the main thread exists, so the exit is noticed through the loop alone.
    EXPECT_EQ(ThreadCount(), 1);
    RunUntil([&] { return outcome.has_value(); });
    EXPECT_EQ(outcome, ProgramRun::Outcome::Exited);
    EXPECT_TRUE(NoChildLeft());
}
