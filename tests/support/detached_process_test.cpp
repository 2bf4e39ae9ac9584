// Starting a program detached: the command line split into words, a
// missing program reported, a clean signal state in the child, and no
// zombie left once it ends.
#include "support/detached_process.h"

#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace std::chrono_literals;
using testing_support::ReadText;
using testing_support::TempFolder;
using testing_support::WaitFor;

namespace {

// The process state letter from /proc ('Z' for a zombie), or 0 once it is gone.
char ProcessState(pid_t pid)
{
    std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

}  // namespace

TEST(SplitCommandLine, SplitsLikeAShellWithoutOne)
{
    struct Case {
        const char* line;
        std::vector<std::string> words;
    } const cases[] = {
        {"Notepad.exe", {"Notepad.exe"}},
        {"  less   -R\t/var/log/x.log  ", {"less", "-R", "/var/log/x.log"}},
        {"\"/opt/My Viewer/view\" --log", {"/opt/My Viewer/view", "--log"}},
        {"view 'a b' \"c 'd'\"", {"view", "a b", "c 'd'"}},
        {"view a\\ b \"x\\\"y\"", {"view", "a b", "x\"y"}},
        {"view '' \"\"", {"view", "", ""}},
        {"view $HOME;rm", {"view", "$HOME;rm"}},  // no shell: nothing is expanded
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
}

TEST(StartDetached, MissingProgramIsAFailure)
{
    for (const std::vector<std::string>& words :
         std::vector<std::vector<std::string>>{{"Notepad.exe"}, {"/no/such/viewer", "x"}, {}, {""}}) {
        DetachedStart started = StartDetached(words);
        EXPECT_FALSE(started);
        EXPECT_EQ(started.error, ENOENT);
    }
}

TEST(StartDetached, RunsWithCleanSignalsAndIsReaped)
{
    TempFolder folder;
    std::string copy = folder / "status.txt";

    // What the server does to itself: SIGTERM blocked, SIGPIPE ignored.
    sigset_t blocked, old;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &blocked, &old);
    auto oldPipe = ::signal(SIGPIPE, SIG_IGN);
    // cp copies its own status: /proc/self is the copying process.
    DetachedStart started = StartDetached({"cp", "/proc/self/status", copy});
    ::signal(SIGPIPE, oldPipe);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ASSERT_TRUE(started) << std::strerror(started.error);

    // Gone from the process table once it ends: reaped, not a zombie.
    EXPECT_TRUE(WaitFor([&] { return ProcessState(started.pid) == 0; })) << "state " << ProcessState(started.pid);

    std::string status = ReadText(copy);
    auto mask = [&status](const char* name) {
        size_t at = status.find(std::string("\n") + name + ":\t");
        return at == std::string::npos ? ~uint64_t(0) : std::stoull(status.substr(at + 9, 16), nullptr, 16);
    };
    EXPECT_EQ(mask("SigBlk"), 0u) << status;
    // glibc's spawn leaves its own internal signals ignored; only SIGPIPE matters.
    EXPECT_EQ(mask("SigIgn") & (uint64_t(1) << (SIGPIPE - 1)), 0u) << status;
}
