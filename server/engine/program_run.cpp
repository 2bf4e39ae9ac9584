#include "server/engine/program_run.h"

#include "support/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

ProgramRun::ProgramRun(EventLoop& loop, ChildReaper& reaper, Callbacks callbacks)
    : loop_(loop), reaper_(reaper), callbacks_(std::move(callbacks))
{
}

ProgramRun::~ProgramRun()
{
    *alive_ = false;
    CloseInput();
    if (worker_.joinable()) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(cancel_.get(), &one, sizeof one);
        worker_.join();
    }
    reaper_.Adopt(std::move(abandoned_));
}

bool ProgramRun::Start(SpawnPlan plan)
{
    output_ = CreateUnnamedFile(TemporaryFolder());
    cancel_.reset(::eventfd(0, EFD_CLOEXEC));
    int ends[2];
    if (!output_ || !cancel_ || ::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    UniqueFd programInput(ends[0]);
    input_.reset(ends[1]);
    ::fcntl(input_.get(), F_SETFL, O_NONBLOCK);
    plan.standardInput = programInput.get();
    plan.standardOutput = output_.get();
    try {
        worker_ = std::thread(&ProgramRun::Work, this, std::move(plan), std::move(programInput), alive_);
    } catch (const std::system_error&) {
        return false;  // no thread to be had: the run does not begin
    }
    return true;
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

// ---- the worker thread -------------------------------------------------------

void ProgramRun::Work(SpawnPlan plan, UniqueFd programInput, std::shared_ptr<bool> alive)
{
    ChildProcess child;
    int error = SpawnProcess(plan, child);
    programInput.reset();  // the program holds its own copy
    if (error != 0) {
        Report(Outcome::NotStarted, alive);
        return;
    }
    if (!WaitForExitOrCancel(child)) {
        abandoned_ = std::move(child);
        return;
    }
    child.WaitForExit();
    Report(Outcome::Exited, alive);
}

// True when the program exited, false when the run was cancelled first.
bool ProgramRun::WaitForExitOrCancel(ChildProcess& child)
{
    pollfd watch[2] = {{child.pidfd(), POLLIN, 0}, {cancel_.get(), POLLIN, 0}};
    while (::poll(watch, 2, -1) <= 0) {
        if (errno != EINTR)
            ::usleep(10'000);  // out of memory for the moment: look again soon
    }
    return watch[0].revents != 0;
}

void ProgramRun::Report(Outcome outcome, const std::shared_ptr<bool>& alive)
{
    loop_.Post([this, outcome, alive] {
        if (*alive)
            callbacks_.finished(outcome);
    });
}
