/*
 * Runs one program with its output going to an unnamed file and its input coming from a given file
 * or from a non-blocking pipe, and learns of its exit through the program's pidfd on the event
 * loop. Start spawns the program. WriteInput feeds the pipe and, when the pipe fills, asks for
 * EPOLLOUT so that OnEvents can call inputRoom. The pidfd watch leads to OnExited and then the
 * finished callback.
 */
#include "server/engine/program_run.h"

#include "support/files.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>

ProgramRun::ProgramRun(EventLoop& loop, ChildReaper& reaper, Callbacks callbacks)
    : loop_(loop), reaper_(reaper), callbacks_(std::move(callbacks))
{
}

// alive_ is cleared first, so a NotStarted report still queued on the loop finds it false and does
// nothing; the input closes and the child goes to the reaper whatever stage the run had reached.
ProgramRun::~ProgramRun()
{
    *alive_ = false;
    CloseInput();
    if (watchingExit_)
        loop_.Unwatch(child_.pidfd());
    reaper_.Adopt(std::move(child_));
}

bool ProgramRun::Start(SpawnPlan plan, UniqueFd inputFile)
{
    output_ = CreateUnnamedFile(TemporaryFolder());
    if (!output_)
        return false;
    // A given file becomes the program's input as it is; only without one is a pipe made, with its
    // read end going to the child and its write end staying here.
    UniqueFd programInput = std::move(inputFile);
    if (!programInput) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        programInput.reset(ends[0]);
        input_.reset(ends[1]);
        ::fcntl(input_.get(), F_SETFL, O_NONBLOCK);
    }
    plan.standardInput = programInput.get();
    plan.standardOutput = output_.get();
    if (SpawnProcess(plan, child_) != 0) {
        ReportNotStarted();
        return true;
    }
    // Without the pidfd watch the exit would never be heard; returning false lets the caller drop
    // the run, and the destructor then passes the child to the reaper.
    watchingExit_ = loop_.Watch(child_.pidfd(), &exitWatch_, EPOLLIN);
    return watchingExit_;  // otherwise the program is killed with the run
}

// Reported from the loop, as an exit would be: the caller is not yet ready
// for the answer while it is still starting the run.
void ProgramRun::ReportNotStarted()
{
    loop_.Post([this, alive = alive_] {
        if (*alive)
            callbacks_.finished(Outcome::NotStarted);
    });
}

void ProgramRun::OnExited()
{
    loop_.Unwatch(child_.pidfd());
    watchingExit_ = false;
    child_.WaitForExit();  // it has exited: this only reaps
    callbacks_.finished(Outcome::Exited);
}

size_t ProgramRun::WriteInput(std::string_view bytes)
{
    size_t written = 0;
    while (input_ && written < bytes.size()) {
        ssize_t n = ::write(input_.get(), bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // Registered only once: OnEvents drops the watch before calling inputRoom, so the next
            // full pipe registers again.
            if (!watchingInput_)
                watchingInput_ = loop_.Watch(input_.get(), this, EPOLLOUT);
            break;
        } else {
            CloseInput();  // the program closed its input, or exited
        }
    }
    return written;
}

void ProgramRun::CloseInput()
{
    if (watchingInput_)
        loop_.Unwatch(input_.get());
    watchingInput_ = false;
    input_.reset();
}

void ProgramRun::OnEvents(uint32_t)
{
    loop_.Unwatch(input_.get());
    watchingInput_ = false;
    callbacks_.inputRoom();
}
