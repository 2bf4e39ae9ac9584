// A program's side of one request: the body received whole before the
// program is asked for, so that a slow client never holds one (in memory,
// or in an unnamed file beyond a size), a program slot, or a place in the
// queue for one, the run, and the body handed to the program's input
// without blocking. The connection feeds it what it reads and hears from it
// once the program has ended.
#pragma once

#include "server/engine/body_spool.h"
#include "server/engine/chunked_body.h"
#include "server/engine/program_run.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class ChildReaper;
class EventLoop;
class PagedBuffer;
class ProgramSlots;
class Request;
class ServerContext;

class ProgramExchange {
public:
    // The program has ended: its output, at its start; or an invalid
    // descriptor when it could not be started.
    using Ended = std::function<void(UniqueFd output)>;

    // What taking the body's bytes came to.
    struct BodyIntake {
        enum class Step { More, Whole, Refused } step = Step::More;
        int status = 0;    // Refused: the status to answer (400, 408, 413, 500)
        std::string page;  // and the page that goes with it
    };

    ProgramExchange(EventLoop& loop, ProgramSlots& slots, ChildReaper& reaper, ServerContext& document,
                    Request& request, Ended ended);
    // A program still running is cancelled (it goes to the reaper); a slot
    // held is given back, a place in the queue for one left.
    ~ProgramExchange();
    ProgramExchange(const ProgramExchange&) = delete;
    ProgramExchange& operator=(const ProgramExchange&) = delete;

    // Begins receiving the body the request announced.
    void BeginBody();
    // Moves the body's bytes out of `input`; nothing past the body's end.
    BodyIntake TakeBody(PagedBuffer& input);
    // After its grace, a body is given one second for every `minBodyRate`
    // bytes that have arrived: one that trickles in falls behind.
    bool BodyTooSlow(int64_t nowMs, uint32_t minBodyRate) const;

    // Takes a program slot, or waits in turn for one, then starts the
    // program. `ended` follows once it has ended; at once when it cannot be
    // started.
    void Run();
    // A program was started for the request.
    bool started() const { return started_; }

private:
    int TakeSizedBody(PagedBuffer& input);
    int TakeChunkedBody(PagedBuffer& input);
    void StartRun();
    void GiveSlotBack();
    void PassBody();
    void OnProgramFinished(ProgramRun::Outcome outcome);
    void End(UniqueFd output);

    EventLoop& loop_;
    ProgramSlots& slots_;
    ChildReaper& reaper_;
    ServerContext& document_;
    Request& request_;
    Ended ended_;
    ChunkedBody chunkedBody_;
    // The body, from its first byte until the program has it.
    std::optional<BodySpool> body_;
    int64_t bodyStartedMs_ = 0;
    std::unique_ptr<ProgramRun> run_;
    bool waitingForSlot_ = false;
    bool holdsSlot_ = false;
    bool started_ = false;
};
