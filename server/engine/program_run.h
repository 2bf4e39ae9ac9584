// One program run for a connection: the unnamed file that takes the
// program's output, its standard input (a file holding the whole input, or
// a pipe), and the program's pidfd, watched by the event loop so that its
// exit is noticed without a thread waiting for it. The loop thread never
// blocks on the program: input goes into the pipe as far as it has room.
//
// Writing to a program that has closed its input must fail, not kill the
// server: SIGPIPE is ignored (SignalWatch does it).
#pragma once

#include "support/event_loop.h"
#include "support/process.h"
#include "support/unique_fd.h"

#include <functional>
#include <memory>
#include <string_view>

class ProgramRun : public EventLoop::Handler {
public:
    enum class Outcome { Exited, NotStarted };
    struct Callbacks {
        std::function<void(Outcome)> finished;  // the program has ended, or never began
        std::function<void()> inputRoom;        // the pipe takes bytes again
    };

    ProgramRun(EventLoop& loop, ChildReaper& reaper, Callbacks callbacks);
    // A run still going is cancelled: its input closes and the program goes
    // to the reaper.
    ~ProgramRun() override;
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Makes the output file and starts the program on `plan` (its standard
    // streams are filled in here). Its input is `inputFile` from its present
    // position when one is given; otherwise a pipe, written through
    // WriteInput. False when the file or the pipe cannot be made; a program
    // that cannot be started is reported NotStarted from the loop.
    bool Start(SpawnPlan plan, UniqueFd inputFile = UniqueFd());

    // Writes as much as the pipe takes now: the count. Less than offered
    // while the input is open means the pipe is full; inputRoom follows.
    // Once the program has closed its end, the input is closed here.
    size_t WriteInput(std::string_view bytes);
    bool inputOpen() const { return input_.valid(); }
    // End of input for the program.
    void CloseInput();

    bool hasOutput() const { return output_.valid(); }
    UniqueFd TakeOutput() { return std::move(output_); }

private:
    class ExitWatch : public EventLoop::Handler {
    public:
        explicit ExitWatch(ProgramRun& run) : run_(run) {}
        void OnEvents(uint32_t) override { run_.OnExited(); }

    private:
        ProgramRun& run_;
    };

    void OnEvents(uint32_t epollEvents) override;  // the pipe has room again
    void OnExited();
    void ReportNotStarted();

    EventLoop& loop_;
    ChildReaper& reaper_;
    Callbacks callbacks_;
    UniqueFd output_;
    UniqueFd input_;  // our end of the pipe, non-blocking
    bool watchingInput_ = false;
    ChildProcess child_;
    ExitWatch exitWatch_{*this};
    bool watchingExit_ = false;
    // Cleared when the run goes, so that a report already posted is ignored.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
