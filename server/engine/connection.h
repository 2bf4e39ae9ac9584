// One accepted connection: reads one request, has it answered, sends the
// answer and closes. There is no keep-alive and no pipelining. The
// responders write the answer through the Answer the connection is; a
// program's body and run are its ProgramExchange.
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

#include "server/engine/answer.h"
#include "server/engine/program_exchange.h"
#include "server/engine/request.h"
#include "support/async_socket.h"
#include "support/paged_buffer.h"
#include "support/unique_fd.h"

#include <sys/types.h>

#include <memory>
#include <string_view>

class ConnectionSet;
class ServerContext;

class Connection : public AsyncSocket, public Answer {
public:
    enum class Phase { Reading, Waiting, ReceivingBody, Running, Sending, Lingering, Closed };

    Connection(EventLoop& loop, ServerContext& document, ConnectionSet& connections);
    ~Connection() override;

    // Starts reading an accepted connection.
    void Start(UniqueFd connection, const sockaddr_in& peer);
    void CloseConnection();

    // Answer
    Request& request() override { return *request_; }
    ServerContext& document() override { return document_; }
    EventLoop& loop() override { return AsyncSocket::loop(); }
    void WriteStatusLine(int code) override;
    void WriteStatusLine(std::string_view statusText) override;
    using Answer::WriteHeader;
    void WriteHeader(std::string_view name, std::string_view value) override;
    void WriteHeaderLines(std::string_view lines) override { output_.append(lines); }
    void EndHead() override { output_.append("\r\n"); }
    void Append(std::string_view bytes) override { output_.append(bytes); }
    void AttachFile(UniqueFd file, uint64_t length = kToTheEnd) override;
    void AttachProgramOutput(UniqueFd output) override;
    void BuildLater(std::shared_ptr<void> work) override { building_ = std::move(work); }
    void FinishBuilding() override;
    void HandOver() override;

    Phase phase() const { return phase_; }
    // Still reading the request line or the header lines.
    bool ReadingHead() const;

    // Called once a second: ends a header phase or a linger that took too
    // long, an answer the client stopped taking, or a body that stopped
    // coming or comes too slowly.
    void CheckDeadlines(int64_t nowMs);

private:
    friend class ConnectionSet;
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
    void StartSending();
    void Attach(Attachment& slot, UniqueFd fd, uint64_t length);
    void SendPending();
    bool SendAttachment(Attachment& slot);
    void FinishAnswer();
    bool HasUnreadInput() const;
    void DrainLingering();
    void SelectFor(Phase phase);
    // Receives the request's body, if any, then runs the program; the
    // answer follows once it has ended, or is an error status when the body
    // or the run fails.
    void RunProgram();
    void TakeBody();
    void StartProgram();
    void OnProgramEnded(UniqueFd output);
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
    std::unique_ptr<ProgramExchange> program_;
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
