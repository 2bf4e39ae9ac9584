// One accepted connection: reads one request, has it answered, sends the
// answer and closes. There is no keep-alive and no pipelining.
//
// The connection's own phases (the request keeps its parse states):
//   Reading       -> request line and header lines
//   Waiting       -> for the password check's verdict, or for an answer
//                    built over several turns; nothing is read
//   ReceivingBody -> a program's body, read whole before the program is
//                    asked for, so that a slow client never holds one
//   Running       -> for a program slot, then for the program to end; the
//                    request is whole, so the client may have ended its
//                    sending side meanwhile
//   Sending       -> output buffer, then the attached file or program output
//   Lingering     -> answer sent, unread input is drained before the close so
//                    that the peer sees the answer and not a reset
//
// A body is only ever read for a program: any other answer is given at once
// and what the client still sends is drained and dropped while lingering.
#pragma once

#include "server/engine/body_spool.h"
#include "server/engine/chunked_body.h"
#include "server/engine/program_run.h"
#include "server/engine/request.h"
#include "support/async_socket.h"
#include "support/paged_buffer.h"
#include "support/unique_fd.h"

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string_view>

class ConnectionSet;
class ServerContext;

class Connection : public AsyncSocket {
public:
    enum class Phase { Reading, Waiting, ReceivingBody, Running, Sending, Lingering, Closed };

    Connection(EventLoop& loop, ServerContext& document, ConnectionSet& connections);
    ~Connection() override;

    // Starts reading an accepted connection.
    void Start(UniqueFd connection, const sockaddr_in& peer);

    // What the responders write with.
    void Append(std::string_view bytes) { output_.append(bytes); }
    void WriteHeader(std::string_view name, std::string_view value);
    void WriteHeader(std::string_view name, uint64_t value);
    // Records the code as the request's status, then the line and the
    // common headers.
    void WriteStatusLine(int code);
    // The same with a ready text; the request's status is not changed.
    void WriteStatusLine(std::string_view statusText);
    // The status line, the common headers and the empty line.
    void WriteStatusAnswer(int code);
    // The handle's bytes from its position follow the output buffer: at most
    // `length` of them, so a file that grows meanwhile never sends more
    // than its head announced.
    void AttachFile(UniqueFd file, uint64_t length = kToTheEnd);
    void AttachProgramOutput(UniqueFd output);
    void StartSending();
    // An answer built over several loop turns: the connection keeps `work`
    // until FinishBuilding, and drops it if the connection ends first.
    void BuildLater(std::shared_ptr<void> work) { building_ = std::move(work); }
    // The answer is complete: the work is released and sending starts.
    void FinishBuilding();
    // Gives the request to the document; once per request.
    void HandOver();
    // Receives the request's body, if any, then starts the program, or
    // queues it until a program slot is free. The answer follows once the
    // program has finished, or is an error status when the body or the run
    // fails.
    void RunProgram();
    void CloseConnection();

    Request& request() { return *request_; }
    ServerContext& document() { return document_; }
    PagedBuffer& input() { return input_; }
    Phase phase() const { return phase_; }
    // Still reading the request line or the header lines.
    bool ReadingHead() const;

    // Called once a second: ends a header phase or a linger that took too
    // long, an answer the client stopped taking, or a body that stopped
    // coming or comes too slowly.
    void CheckDeadlines(int64_t nowMs);

private:
    friend class ConnectionSet;
    static constexpr uint64_t kToTheEnd = UINT64_MAX;
    struct Attachment {
        UniqueFd fd;
        off_t offset = 0;
        uint64_t remaining = kToTheEnd;
    };

    void OnReceive() override;
    void OnSend() override;
    void OnClose() override;

    void ProcessInput();
    int ReadHeaderBlock();  // 0 when complete or waiting, else a status to answer
    void AnswerHeaderBlock();
    void CheckCredentials();
    void AnswerRequest();
    void AnswerAndSend(int code, std::string_view page);
    void Attach(Attachment& slot, UniqueFd fd, uint64_t length);
    void SendPending();
    bool SendAttachment(Attachment& slot);
    void FinishAnswer();
    bool HasUnreadInput() const;
    void DrainLingering();
    void SelectFor(Phase phase);
    void TakeBody();
    // 0 while the body goes on or once it is whole, else a status to answer.
    int TakeSizedBody();
    int TakeChunkedBody();
    void OnBodyReceived();
    void TakeProgramSlot();
    void StartRun();
    void OnSlotGranted();
    void GiveSlotBack();
    void PassBody();
    void OnProgramFinished(ProgramRun::Outcome outcome);
    bool BodyTooSlow(int64_t nowMs) const;
    void AnswerBodyTimeout();
    void NoteProgress() { lastProgressMs_ = EventLoop::NowMs(); }

    ServerContext& document_;
    ConnectionSet& connections_;
    std::shared_ptr<Request> request_;
    PagedBuffer input_;
    PagedBuffer output_;
    Attachment attachedFile_;
    Attachment programOutput_;
    std::shared_ptr<void> building_;
    std::unique_ptr<ProgramRun> program_;
    bool waitingForSlot_ = false;
    bool holdsSlot_ = false;
    ChunkedBody chunkedBody_;
    // A program's body, from its first byte until the program has it.
    std::optional<BodySpool> body_;
    int64_t bodyStartedMs_ = 0;
    // Gone with the connection, so that a verdict posted later is dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Phase phase_ = Phase::Reading;
    bool handedOver_ = false;
    size_t headerBytes_ = 0;
    int64_t startedAtMs_ = 0;
    int64_t lingerUntilMs_ = 0;
    int64_t lastProgressMs_ = 0;  // a byte received or sent

    // Links of the connection set's list.
    Connection* prev_ = nullptr;
    Connection* next_ = nullptr;
};
