/*
 * Carries one request to an external program. BeginBody and TakeBody collect the request body,
 * sized or chunked, into a body store. Run then waits for a free program slot and starts a
 * ProgramRun, PassBody feeds the body to it, and OnProgramFinished ends the exchange by handing
 * the program's output, or nothing, to the ended callback. The slot flags, the run and the body
 * are the state these steps share, and the destructor undoes whichever of them is still held.
 */
#include "server/engine/program_exchange.h"

#include "server/engine/cgi.h"
#include "server/engine/http_status.h"
#include "server/engine/limits.h"
#include "server/engine/program_slots.h"
#include "server/engine/request.h"
#include "server/engine/server_context.h"
#include "support/paged_buffer.h"

#include <algorithm>
#include <climits>

ProgramExchange::ProgramExchange(EventLoop& loop, ProgramSlots& slots, ChildReaper& reaper, ServerContext& document,
                                 Request& request, Ended ended)
    : loop_(loop), slots_(slots), reaper_(reaper), document_(document), request_(request), ended_(std::move(ended))
{
}

ProgramExchange::~ProgramExchange()
{
    run_.reset();  // a program still running is cancelled
    GiveSlotBack();
    // Withdrawing a pending wait stops the slot pool from later starting a run for an exchange
    // that is gone.
    if (waitingForSlot_)
        slots_.Withdraw(this);
}

// ---- the body ----------------------------------------------------------------

void ProgramExchange::BeginBody()
{
    body_.emplace(document_.BodySpoolFolder());
    bodyStartedMs_ = EventLoop::NowMs();
    if (request_.state == RequestState::BodyPending)
        request_.state = RequestState::BodyFeeding;
}

ProgramExchange::BodyIntake ProgramExchange::TakeBody(PagedBuffer& input)
{
    int status = request_.state == RequestState::BodyChunked ? TakeChunkedBody(input) : TakeSizedBody(input);
    if (status == 413) {
        // Only the chunked path returns 413; the announced length, capped at INT32_MAX, goes into
        // the refusal page.
        uint64_t announced = std::min<uint64_t>(chunkedBody_.bytesAnnounced(), INT32_MAX);
        return {BodyIntake::Step::Refused, 413, TooBigPage(static_cast<long>(announced), document_.MaxPostBytes())};
    }
    if (status)
        return {BodyIntake::Step::Refused, status, {}};
    if (request_.state != RequestState::BodyDone)
        return {};
    return {BodyIntake::Step::Whole, 0, {}};
}

int ProgramExchange::TakeSizedBody(PagedBuffer& input)
{
    const uint64_t length = static_cast<uint64_t>(request_.contentLength);
    // Takes no more than the part of the announced length still missing, so bytes past the body
    // stay in the input. With 100 announced, 40 held and 80 waiting, 60 are taken.
    size_t wanted = static_cast<size_t>(std::min<uint64_t>(length - body_->size(), input.size()));
    if (!body_->Append(input.view().substr(0, wanted)))
        return 500;
    input.consume(wanted);
    if (body_->size() == length)
        request_.state = RequestState::BodyDone;
    return 0;
}

int ProgramExchange::TakeChunkedBody(PagedBuffer& input)
{
    size_t used = 0;
    std::string decoded;
    // Programs are told the length as a signed 32-bit count.
    uint64_t maxBodyBytes = std::min<uint64_t>(document_.MaxPostBytes(), INT32_MAX);
    ChunkedBody::Result result = chunkedBody_.Feed(input.view(), used, maxBodyBytes, decoded);
    input.consume(used);
    if (!body_->Append(decoded))
        return 500;
    switch (result) {
    case ChunkedBody::Result::Again:
        return 0;
    case ChunkedBody::Result::Invalid:
        return 400;
    case ChunkedBody::Result::TooBig:
        return 413;
    case ChunkedBody::Result::Done:
        break;
    }
    // The decoded length becomes the request's body length once the last chunk has arrived.
    request_.TakeDecodedBodyLength(static_cast<size_t>(body_->size()));
    request_.state = RequestState::BodyDone;
    return 0;
}

bool ProgramExchange::BodyTooSlow(int64_t nowMs, uint32_t minBodyRate) const
{
    if (minBodyRate == 0 || !body_)
        return false;
    // The allowed time is a fixed grace period plus the time the bytes received so far need at the
    // minimum rate: 5000 bytes at 1000 bytes per second add 5000 ms.
    int64_t allowedMs = limits::kBodyRateGraceSeconds * 1000 + static_cast<int64_t>(body_->size() * 1000 / minBodyRate);
    return nowMs - bodyStartedMs_ > allowedMs;
}

// ---- the run -------------------------------------------------------------------

void ProgramExchange::Run()
{
    // When Take refuses, the callback starts the run later, after it marks the slot as held. The
    // flags tell the destructor whether to give a slot back or to withdraw the wait.
    if (!slots_.Take(this, [this] {
            waitingForSlot_ = false;
            holdsSlot_ = true;
            StartRun();
        })) {
        waitingForSlot_ = true;
        return;
    }
    holdsSlot_ = true;
    StartRun();
}

void ProgramExchange::StartRun()
{
    auto run = std::make_unique<ProgramRun>(
        loop_, reaper_,
        ProgramRun::Callbacks{[this](ProgramRun::Outcome outcome) { OnProgramFinished(outcome); },
                              [this] { PassBody(); }});
    // A spooled body becomes the program's input file and is recorded as passed whole; PassBody
    // writes only a body held in memory.
    UniqueFd bodyFile = body_ && body_->spooled() ? body_->TakeFile() : UniqueFd();
    if (bodyFile)
        request_.bodyBytesPassed = static_cast<int32_t>(body_->size());
    if (!run->Start(ProgramPlan(request_, document_), std::move(bodyFile))) {
        End(UniqueFd());
        return;
    }
    run_ = std::move(run);
    started_ = true;
    PassBody();
}

void ProgramExchange::GiveSlotBack()
{
    if (!holdsSlot_)
        return;
    holdsSlot_ = false;
    slots_.Give();
}

// Hands a body held in memory to the program without blocking: what the
// pipe does not take now follows when it has room. A program that closed
// its input gets no more; a body in a file is the program's input itself.
void ProgramExchange::PassBody()
{
    if (!run_->inputOpen()) {
        body_.reset();
        return;
    }
    std::string_view rest;
    if (body_ && !body_->spooled())
        rest = body_->memory().substr(static_cast<size_t>(request_.bodyBytesPassed));
    if (!rest.empty())
        request_.bodyBytesPassed += static_cast<int32_t>(run_->WriteInput(rest));
    // Closes the input once all of a memory body has been written, or at once when there is
    // nothing in memory to write.
    if (rest.empty() || static_cast<uint64_t>(request_.bodyBytesPassed) == body_->size()) {
        run_->CloseInput();
        body_.reset();
    }
}

void ProgramExchange::OnProgramFinished(ProgramRun::Outcome outcome)
{
    // Body bytes the program did not take are no longer wanted.
    run_->CloseInput();
    UniqueFd output = run_->TakeOutput();
    End(outcome == ProgramRun::Outcome::Exited ? std::move(output) : UniqueFd());
}

void ProgramExchange::End(UniqueFd output)
{
    // The slot is returned before ended_ runs, so a waiting exchange can start.
    GiveSlotBack();
    body_.reset();
    ended_(std::move(output));
}
