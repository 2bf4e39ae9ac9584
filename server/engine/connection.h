// One accepted connection: reads a request, has it answered, sends the
// answer, then reads the next request on the same connection or closes.
// The responders write the answer through the Answer the connection is; a
// program's body and run are its ProgramExchange; the answer's bytes go out
// through its AnswerOutput.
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
//   Sending       -> the answer's head and body
//   Idle          -> answer sent whole, kept open for the next request
//   Lingering     -> answer sent, unread input is drained before the close so
//                    that the peer sees the answer and not a reset
//
// A connection accepted on an HTTPS port first runs the TLS handshake (in
// the Reading phase, under the head's time limit), then reads and writes
// through its TLS session; the rest is the same. A plain request sent there
// is answered 400 in plain text.
//
// A body is only ever read for a program: any other answer is given at once,
// the connection is not kept, and what the client still sends is drained and
// dropped while lingering. Requests sent before their predecessor's answer
// (pipelined) wait in the input buffer and are answered in order.
#pragma once

#include "server/engine/answer.h"
#include "server/engine/answer_output.h"
#include "server/engine/program_exchange.h"
#include "server/engine/request.h"
#include "support/async_socket.h"
#include "support/paged_buffer.h"
#include "support/tls/tls_session.h"
#include "support/unique_fd.h"

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string_view>

class ConnectionSet;
class ServerContext;

class Connection : public AsyncSocket, public Answer {
public:
    enum class Phase { Reading, Waiting, ReceivingBody, Running, Sending, Idle, Lingering, Closed };

    Connection(EventLoop& loop, ServerContext& document, ConnectionSet& connections);
    ~Connection() override;

    // Starts reading an accepted connection; with `tls`, through a TLS
    // session made from it.
    void Start(UniqueFd connection, const Endpoint& peer, const TlsServerContext* tls = nullptr);
    void CloseConnection();

    // Answer
    Request& request() override { return *request_; }
    ServerContext& document() override { return document_; }
    EventLoop& loop() override { return AsyncSocket::loop(); }
    void WriteStatusLine(int code) override;
    void WriteStatusLine(std::string_view statusText) override;
    using Answer::WriteHeader;
    void WriteHeader(std::string_view name, std::string_view value) override;
    void WriteHeaderLines(std::string_view lines) override { output_.AppendHead(lines); }
    void WriteContentLength(uint64_t bytes) override;
    // Frames the body and says whether the connection stays open.
    void EndHead() override;
    void Append(std::string_view bytes) override { output_.AppendBody(bytes); }
    void AttachFile(UniqueFd file, uint64_t length = kToTheEnd) override { output_.Attach(std::move(file), length); }
    void AttachProgramOutput(UniqueFd output) override { output_.Attach(std::move(output), kToTheEnd); }
    void AttachGeneratedBody(std::unique_ptr<GeneratedBody> body) override { output_.AttachGenerated(std::move(body)); }
    void BuildLater(std::shared_ptr<void> work) override { building_ = std::move(work); }
    void FinishBuilding() override;
    void HandOver() override;

    Phase phase() const { return phase_; }
    // Still reading the request line or the header lines.
    bool ReadingHead() const;
    // Kept open after an answer, with nothing of the next request yet.
    bool Idle() const { return phase_ == Phase::Idle; }

    // Called once a second: ends a header phase, an idle wait or a linger
    // that took too long, an answer the client stopped taking, or a body
    // that stopped coming or comes too slowly.
    void CheckDeadlines(int64_t nowMs);

private:
    friend class ConnectionSet;

    void OnReceive() override;
    void OnSend() override;
    void OnClose() override;

    void ContinueHandshake();
    void AnswerPlainHttp();
    // Reads into the input buffer as recv() does: bytes, 0 at the end of the
    // stream, or -1 with errno (EAGAIN when nothing is there yet).
    ssize_t ReadInput(size_t want);
    ssize_t ReadTls(size_t want);
    // Tells a TLS peer the session ends (close_notify); nothing for plain HTTP.
    void SayGoodbye();
    // A fresh request for the bytes that come next.
    void NewRequest();
    void ProcessInput();
    int ReadHeaderBlock();  // 0 when complete or waiting, else a status to answer
    void AnswerHeaderBlock();
    void CheckCredentials();
    void AnswerRequest();
    void AnswerAndSend(int code, std::string_view page);
    bool MayKeepAlive() const;
    void StartSending();
    void SendPending();
    void FinishAnswer();
    // The answer went out whole: the request is done and the connection
    // waits for the next one, or takes it from what was read already.
    void KeepForNextRequest();
    void TakeBufferedRequest();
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
    // The address the client reached, of the several or the wildcard the
    // server may listen on.
    IpAddress localAddress_;
    std::shared_ptr<Request> request_;
    std::optional<TlsSession> tls_;
    bool handshaking_ = false;
    PagedBuffer input_;
    AnswerOutput output_;
    std::shared_ptr<void> building_;
    std::unique_ptr<ProgramExchange> program_;
    // Gone with the connection, so that a verdict posted later is dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Phase phase_ = Phase::Reading;
    bool handedOver_ = false;
    size_t headerBytes_ = 0;
    // What the answer's head says: its status and the body's length.
    int answerStatus_ = 0;
    std::optional<uint64_t> contentLength_;
    bool keepAlive_ = false;         // the answer keeps the connection open
    bool closeAfterAnswer_ = false;  // whatever the client asks
    uint32_t answers_ = 0;           // given whole on this connection so far
    EventLoop::TimerId nextRequestTimer_ = 0;
    int64_t requestStartedMs_ = 0;
    int64_t idleSinceMs_ = 0;
    int64_t lingerUntilMs_ = 0;
    int64_t lastProgressMs_ = 0;  // a byte received or sent

    // Links of the connection set's list.
    Connection* prev_ = nullptr;
    Connection* next_ = nullptr;
};
