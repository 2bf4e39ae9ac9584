// One program run for a connection: the unnamed file that takes the
// program's output, the pipe to its standard input, the worker thread that
// starts the program and waits for its exit, and the cancel event that ends
// that wait early. The worker touches only what it was handed; its result
// comes back to the loop thread as a posted callback. The loop thread never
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
#include <thread>

class ProgramRun : public EventLoop::Handler {
public:
    enum class Outcome { Exited, NotStarted };
    struct Callbacks {
        std::function<void(Outcome)> finished;  // the program has ended, or never began
        std::function<void()> inputRoom;        // the pipe takes bytes again
    };

    ProgramRun(EventLoop& loop, ChildReaper& reaper, Callbacks callbacks);
    // A run still going is cancelled: its input closes, the worker stops
    // waiting and is joined, and the program goes to the reaper.
    ~ProgramRun() override;
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Makes the output file, the pipe and the cancel event, and starts the
    // worker on `plan` (its standard streams are filled in here). False
    // when one of them cannot be made; the program has not been started.
    bool Start(SpawnPlan plan);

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
    void OnEvents(uint32_t epollEvents) override;  // the pipe has room again
    void Work(SpawnPlan plan, UniqueFd programInput, std::shared_ptr<bool> alive);
    bool WaitForExitOrCancel(ChildProcess& child);
    void Report(Outcome outcome, const std::shared_ptr<bool>& alive);

    EventLoop& loop_;
    ChildReaper& reaper_;
    Callbacks callbacks_;
    UniqueFd output_;
    UniqueFd input_;  // our end of the pipe, non-blocking
    bool watchingInput_ = false;
    UniqueFd cancel_;  // eventfd
    std::thread worker_;
    // Written by the worker when cancelled; read after it has been joined.
    ChildProcess abandoned_;
    // Cleared when the run goes, so that a completion already posted is
    // ignored. Read and written on the loop thread only.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
