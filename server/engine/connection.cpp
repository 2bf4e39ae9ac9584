#include "server/engine/connection.h"

#include "server/engine/cgi.h"
#include "server/engine/connection_set.h"
#include "server/engine/dispatch.h"
#include "server/engine/http_status.h"
#include "server/engine/https_redirect.h"
#include "server/engine/keep_alive.h"
#include "server/engine/limits.h"
#include "server/engine/server_context.h"
#include "support/url.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <utility>

namespace {
// How long unread input is drained after the answer before closing anyway.
constexpr int64_t kLingerMs = 2000;
}  // namespace

Connection::Connection(EventLoop& loop, ServerContext& document, ConnectionSet& connections)
    : AsyncSocket(loop),
      document_(document),
      connections_(connections),
      input_(limits::kConnectionBufferBytes),
      output_(limits::kConnectionBufferBytes)
{
}

Connection::~Connection()
{
    if (nextRequestTimer_)
        loop().CancelTimer(nextRequestTimer_);
    bool programRan = program_ && program_->started();
    program_.reset();  // a program still running is cancelled
    if (output_.attached() || programRan)
        HandOver();
    if (request_)
        request_->connectionGone = true;
}

void Connection::Start(UniqueFd connection, const Endpoint& peer, const TlsServerContext* tls)
{
    Adopt(std::move(connection), peer);
    localAddress_ = LocalEndpoint().value_or(Endpoint{}).address;
    connections_.Add(this);
    if (tls) {
        // The head's time limit runs from here, for the handshake too.
        requestStartedMs_ = EventLoop::NowMs();
        tls_ = TlsSession::OverSocket(*tls, fd());
        if (!tls_) {
            CloseConnection();
            return;
        }
        handshaking_ = true;
    }
    // The listener defers accepting until data has arrived, so the request
    // is usually readable now: read it before asking epoll.
    OnReceive();
}

void Connection::SelectFor(Phase phase)
{
    phase_ = phase;
    switch (phase) {
    case Phase::Reading:
    case Phase::ReceivingBody:
    case Phase::Idle:
    case Phase::Lingering:
        AsyncSelect(kRead | kClose);
        break;
    case Phase::Waiting:
        AsyncSelect(kClose);
        break;
    case Phase::Running:
        // The request is whole: the client's end of stream is no reason to
        // drop it, only a reset is. A client that closed for good is found
        // by the probes once its side has forgotten the connection.
        AsyncSelect(kReset);
        ProbeWhenIdle(limits::kIdlePeerProbeSeconds);
        break;
    case Phase::Sending:
        AsyncSelect(kWrite | kClose);
        break;
    case Phase::Closed:
        break;
    }
}

// ---- reading -------------------------------------------------------------

void Connection::OnReceive()
{
    if (phase_ == Phase::Lingering) {
        DrainLingering();
        return;
    }
    if (handshaking_) {
        ContinueHandshake();
        return;
    }
    // Fill the room there is; grow only when a long head needs it.
    size_t want = input_.room() >= limits::kMinReadBytes ? input_.room() : limits::kReadChunkBytes;
    ssize_t got = ReadInput(want);
    if (got == 0) {
        OnClose();
        return;
    }
    if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            SelectFor(phase_);  // idle, reading a head, or a body for a program
            return;
        }
        if (phase_ == Phase::Idle) {
            CloseConnection();  // no request to answer
            return;
        }
        if (!request_)
            NewRequest();
        WriteStatusAnswer(500);
        StartSending();
        return;
    }
    NoteProgress();
    if (phase_ == Phase::Idle)
        phase_ = Phase::Reading;
    if (!request_)
        NewRequest();
    ProcessInput();
    if (phase_ == Phase::Reading)
        SelectFor(Phase::Reading);
}

void Connection::ContinueHandshake()
{
    switch (tls_->Handshake()) {
    case TlsStatus::Done:
        handshaking_ = false;
        OnReceive();  // the request may have come with the handshake's end
        return;
    case TlsStatus::WantRead:
        AsyncSelect(kRead | kClose);
        return;
    case TlsStatus::WantWrite:
        AsyncSelect(kWrite | kClose);
        return;
    case TlsStatus::PlainHttp:
        AnswerPlainHttp();
        return;
    case TlsStatus::Closed:
    case TlsStatus::Error:
        CloseConnection();
        return;
    }
}

// The rest of the request is still unread: it is drained while lingering.
void Connection::AnswerPlainHttp()
{
    tls_.reset();
    handshaking_ = false;
    NewRequest();
    closeAfterAnswer_ = true;
    AnswerAndSend(400, kPlainHttpToHttpsPage);
}

ssize_t Connection::ReadInput(size_t want)
{
    return tls_ ? ReadTls(want) : input_.ReadSocket(fd(), want);
}

// Records OpenSSL has taken off the socket raise no further event: what it
// holds is read now, past `want` when need be. What is still in the socket
// raises its event again, so one read that empties OpenSSL's buffer is
// enough (a second would only hear EAGAIN).
ssize_t Connection::ReadTls(size_t want)
{
    size_t got = 0;
    for (;;) {
        const size_t asked = got < want ? want - got : limits::kReadChunkBytes;
        TlsTransfer read = tls_->Read(std::span<char>(input_.reserve(asked), asked));
        if (read.status == TlsStatus::Done) {
            input_.commit(read.bytes);
            got += read.bytes;
            if (!tls_->HasBufferedData())
                return static_cast<ssize_t>(got);
            continue;
        }
        if (got > 0)
            return static_cast<ssize_t>(got);  // what ended the reads comes again
        switch (read.status) {
        case TlsStatus::WantRead:
        case TlsStatus::WantWrite:
            errno = EAGAIN;
            return -1;
        case TlsStatus::Closed:
            return 0;
        default:
            errno = EPROTO;
            return -1;
        }
    }
}

void Connection::SayGoodbye()
{
    if (tls_ && !handshaking_)
        tls_->Shutdown();
}

void Connection::NewRequest()
{
    program_.reset();  // the last request's, ended
    request_ = std::make_shared<Request>(document_);
    request_->overTls = tls_.has_value();
    request_->CapturePeer(peerAddress(), document_.HostnameLookups());
    request_->serverAddress = localAddress_.ToString();
    requestStartedMs_ = EventLoop::NowMs();
    handedOver_ = false;
    headerBytes_ = 0;
    answerStatus_ = 0;
    contentLength_.reset();
    keepAlive_ = false;
    closeAfterAnswer_ = false;
    output_.Clear();
}

void Connection::ProcessInput()
{
    if (phase_ == Phase::ReceivingBody) {
        TakeBody();
        return;
    }
    Request& request = *request_;
    if (int status = ReadHeaderBlock()) {
        AnswerAndSend(status, {});
        return;
    }
    if (request.state == RequestState::RequestLine || request.state == RequestState::HeaderLines)
        return;  // wait for more
    AnswerHeaderBlock();
}

int Connection::ReadHeaderBlock()
{
    Request& request = *request_;
    std::string_view line;
    if (request.state == RequestState::RequestLine) {
        if (!input_.TakeLine(line))
            return input_.size() > limits::kMaxRequestLineBytes ? 414 : 0;
        if (line.size() > limits::kMaxRequestLineBytes)
            return 414;
        if (!request.ParseRequestLine(line))
            return 400;
        if (request.simpleRequest)
            return request.EndHeaderBlock(document_.MaxPostBytes());
    }
    while (input_.TakeLine(line)) {
        headerBytes_ += line.size() + 2;
        if (headerBytes_ > limits::kMaxHeaderBlockBytes)
            return 400;
        if (line.empty())
            return request.EndHeaderBlock(document_.MaxPostBytes());
        if (int status = request.ParseHeaderLine(line))
            return status;
    }
    if (headerBytes_ + input_.size() > limits::kMaxHeaderBlockBytes)
        return 400;
    return 0;
}

// Nothing of the body has been read yet, and nothing is until the request
// turns out to be for a program.
void Connection::AnswerHeaderBlock()
{
    Request& request = *request_;
    request.TakeForwardedClient(document_.Proxies(), document_.HostnameLookups());
    if (document_.IsBlocked(request.remoteAddress, request.requestTime)) {
        closeAfterAnswer_ = true;  // nothing more is answered to it
        AnswerAndSend(403, kForbiddenPage);
        return;
    }
    if (request.state == RequestState::Refused) {
        AnswerAndSend(413, TooBigPage(request.contentLength, document_.MaxPostBytes()));
        return;
    }
    // Before the credentials are looked at: they are not to be sent in the clear.
    if (AnswerWithHttpsRedirect(*this, document_.EverythingIsPasswordProtected())) {
        StartSending();
        return;
    }
    CheckCredentials();
}

// The password hash runs on another thread: this request waits for its
// verdict, other connections go on.
void Connection::CheckCredentials()
{
    Request& request = *request_;
    if (!request.credentialsGiven) {
        AnswerRequest();
        return;
    }
    SelectFor(Phase::Waiting);
    document_.CheckCredentials(request.user, request.password, request.remoteAddress, alive_,
                               [this, alive = std::weak_ptr<bool>(alive_)](CredentialCheck result) {
                                   if (alive.expired() || phase_ == Phase::Closed)
                                       return;
                                   request_->ApplyCredentialCheck(result);
                                   AnswerRequest();
                               });
}

void Connection::AnswerRequest()
{
    Request& request = *request_;
    if (document_.EverythingIsPasswordProtected()) {
        if (!request.authenticated) {
            AnswerAndSend(401, kUnauthorizedPage);
            return;
        }
        if (request.wrongPassword) {
            AnswerAndSend(403, kForbiddenPage);
            return;
        }
    }
    switch (Dispatch(*this)) {
    case DispatchResult::Answered:
        break;
    case DispatchResult::RunProgram:
        RunProgram();
        return;  // the run answers for itself
    case DispatchResult::Building:
        SelectFor(Phase::Waiting);
        return;
    }
    StartSending();
}

void Connection::FinishBuilding()
{
    std::shared_ptr<void> done = std::move(building_);
    StartSending();
}

// ---- a program's exchange --------------------------------------------------

void Connection::RunProgram()
{
    program_ = std::make_unique<ProgramExchange>(loop(), connections_.programs(), connections_.reaper(), document_,
                                                 *request_,
                                                 [this](UniqueFd output) { OnProgramEnded(std::move(output)); });
    if (!request_->BodyFollows()) {
        StartProgram();
        return;
    }
    program_->BeginBody();
    NoteProgress();
    SelectFor(Phase::ReceivingBody);
    TakeBody();  // what came with the head
}

void Connection::TakeBody()
{
    ProgramExchange::BodyIntake intake = program_->TakeBody(input_);
    switch (intake.step) {
    case ProgramExchange::BodyIntake::Step::More:
        return;
    case ProgramExchange::BodyIntake::Step::Whole:
        StartProgram();  // what follows the body waits for the answer
        return;
    case ProgramExchange::BodyIntake::Step::Refused:
        program_.reset();  // what was spooled goes at once, not after the linger
        AnswerAndSend(intake.status, intake.page);
        return;
    }
}

void Connection::StartProgram()
{
    SelectFor(Phase::Running);
    program_->Run();
}

void Connection::OnProgramEnded(UniqueFd output)
{
    if (phase_ != Phase::Running)
        return;  // closed meanwhile; the destructor hands over
    if (output) {
        AnswerFromProgram(*this, std::move(output));
    } else {
        WriteStatusAnswer(500);
        HandOver();
    }
    StartSending();
}

void Connection::AnswerAndSend(int code, std::string_view page)
{
    WriteStatusAnswer(code, page);
    HandOver();
    StartSending();
}

// ---- writing the answer --------------------------------------------------

void Connection::WriteHeader(std::string_view name, std::string_view value)
{
    output_.AppendHead(name);
    output_.AppendHead(": ");
    output_.AppendHead(value);
    output_.AppendHead("\r\n");
}

void Connection::WriteStatusLine(int code)
{
    request_->status = code;
    WriteStatusLine(StatusText(code));
}

void Connection::WriteStatusLine(std::string_view statusText)
{
    // A program's own status text starts with its code too.
    answerStatus_ = 0;
    std::from_chars(statusText.data(), statusText.data() + statusText.size(), answerStatus_);
    output_.AppendHead("HTTP/1.1 ");
    output_.AppendHead(statusText);
    output_.AppendHead("\r\n");
    if (!document_.ServerName().empty())
        WriteHeader("Server", document_.ServerName());
    WriteHeader("Date", HttpDateNow());
    if (request_->status == 401)
        WriteHeader("WWW-Authenticate", "Basic realm=\"Password Protected Area\"");
    output_.AppendHead("Referer: ");
    output_.AppendHead(document_.SiteAddress());
    // The path is decoded: a CR or LF in it must not end the header line.
    output_.AppendHead(EncodeControlBytes(request_->path));
    output_.AppendHead("\r\n");
}

void Connection::WriteContentLength(uint64_t bytes)
{
    WriteHeader("Content-Length", bytes);
    contentLength_ = bytes;
}

// An answer keeps the connection only when its body's end can be told
// without the close: by its length, by chunks, or because it has none.
void Connection::EndHead()
{
    keepAlive_ = MayKeepAlive();
    AnswerOutput::Framing framing = AnswerOutput::Framing::UntilClose();
    if (AnswerHasNoBody(*request_, answerStatus_)) {
        framing = AnswerOutput::Framing::Length(0);
    } else if (contentLength_) {
        framing = AnswerOutput::Framing::Length(*contentLength_);
    } else if (keepAlive_ && ClientTakesChunks(*request_)) {
        framing = AnswerOutput::Framing::Chunked();
        WriteHeader("Transfer-Encoding", "chunked");
    } else {
        keepAlive_ = false;
    }
    // An HTTP/1.1 client not told so would send its next request on a
    // connection that is closing.
    if (!keepAlive_)
        WriteHeader("Connection", "close");
    else if (!ClientTakesChunks(*request_))
        WriteHeader("Connection", "keep-alive");
    output_.AppendHead("\r\n");
    output_.StartBody(framing);
}

// The client allows it, the request's bytes have all been read, and neither
// the settings, the request count nor a shutdown stand against it.
bool Connection::MayKeepAlive() const
{
    const uint32_t limit = document_.KeepAliveRequests();
    const bool wholeRequestRead = request_->state == RequestState::NoBody || request_->state == RequestState::BodyDone;
    return document_.KeepAlive() && connections_.keepingAlive() && !closeAfterAnswer_ &&
           (limit == 0 || answers_ + 1 < limit) && wholeRequestRead && ClientKeepsAlive(*request_);
}

void Connection::HandOver()
{
    if (handedOver_ || !request_)
        return;
    handedOver_ = true;
    document_.QueueRequest(request_);
}

void Connection::StartSending()
{
    output_.EndBody();
    phase_ = Phase::Sending;
    NoteProgress();
    // Most answers fit the socket buffer at once: try before asking epoll.
    SendPending();
}

void Connection::OnSend()
{
    if (handshaking_) {
        ContinueHandshake();
        return;
    }
    SendPending();
}

void Connection::SendPending()
{
    uint64_t sent = 0;
    AnswerOutput::Progress progress = output_.Send(*this, sent, tls_ ? &*tls_ : nullptr);
    if (sent > 0) {
        NoteProgress();
        request_->bytesSent += sent;
    }
    switch (progress) {
    case AnswerOutput::Progress::Done:
        FinishAnswer();
        return;
    case AnswerOutput::Progress::Blocked:
        SelectFor(Phase::Sending);  // the socket is full: wait until it has room
        return;
    case AnswerOutput::Progress::Failed:
        CloseConnection();
        return;
    }
}

void Connection::FinishAnswer()
{
    // An attachment's request is handed over once its last byte is sent.
    if (output_.attached())
        HandOver();
    if (keepAlive_ && output_.Intact()) {
        KeepForNextRequest();
        return;
    }
    if (!HasUnreadInput()) {
        CloseConnection();
        return;
    }
    // Closing with unread bytes in the receive queue makes the kernel send a
    // reset, which can destroy the answer before the peer has read it.
    SayGoodbye();
    ShutDownSending();
    input_.clear();
    lingerUntilMs_ = EventLoop::NowMs() + kLingerMs;
    SelectFor(Phase::Lingering);
}

void Connection::KeepForNextRequest()
{
    ++answers_;
    request_->connectionGone = true;  // nothing more is sent for it: it can be logged
    request_.reset();
    output_.Clear();
    requestStartedMs_ = EventLoop::NowMs();
    if (input_.empty()) {
        // A connection may wait idle for long: a big answer's or a long
        // head's buffer is not kept for it.
        output_.Shrink();
        if (input_.capacity() > limits::kConnectionBufferBytes)
            input_.SetCapacity(limits::kConnectionBufferBytes);
        idleSinceMs_ = requestStartedMs_;
        SelectFor(Phase::Idle);
        return;
    }
    // The next request is here already. It is taken on a turn of its own:
    // a run of them never nests deeper, and a program's exchange never ends
    // while its own report of the end is still running.
    SelectFor(Phase::Reading);
    if (!nextRequestTimer_)
        nextRequestTimer_ = loop().AddTimer(0, [this] {
            nextRequestTimer_ = 0;
            TakeBufferedRequest();
        });
}

void Connection::TakeBufferedRequest()
{
    if (phase_ != Phase::Reading || request_)
        return;  // new bytes came first and started it
    NewRequest();
    ProcessInput();
    if (phase_ == Phase::Reading)
        SelectFor(Phase::Reading);
}

bool Connection::HasUnreadInput() const
{
    if (!input_.empty() || !request_)
        return !input_.empty();
    switch (request_->state) {
    case RequestState::RequestLine:
    case RequestState::HeaderLines:
    case RequestState::Refused:
    case RequestState::BodyChunked:
    case RequestState::BodyPending:
    case RequestState::BodyFeeding:
        return true;
    case RequestState::BodyDone:
    case RequestState::NoBody:
        return false;
    }
    return false;
}

void Connection::DrainLingering()
{
    char discard[16 * 1024];
    ssize_t got = Receive(discard, sizeof discard);
    if (got > 0 || (got < 0 && (errno == EAGAIN || errno == EINTR)))
        return;
    CloseConnection();
}

// ---- ending --------------------------------------------------------------

void Connection::OnClose()
{
    CloseConnection();
}

void Connection::CloseConnection()
{
    if (phase_ == Phase::Closed)
        return;
    const bool lingering = phase_ == Phase::Lingering;  // said already
    phase_ = Phase::Closed;
    if (nextRequestTimer_)
        loop().CancelTimer(std::exchange(nextRequestTimer_, 0));
    if (building_) {
        // The client left while its answer was being built: it is logged
        // with what was sent, which is nothing.
        building_.reset();
        HandOver();
    }
    if (!lingering)
        SayGoodbye();
    Close();
    connections_.Remove(this);
    loop().DeleteLater(this);
}

bool Connection::ReadingHead() const
{
    return phase_ == Phase::Reading &&
           (!request_ || request_->state == RequestState::RequestLine || request_->state == RequestState::HeaderLines);
}

void Connection::CheckDeadlines(int64_t nowMs)
{
    const int64_t stalledMs = nowMs - lastProgressMs_;
    switch (phase_) {
    case Phase::Idle:
        if (nowMs - idleSinceMs_ >= int64_t(document_.KeepAliveTimeoutSeconds()) * 1000)
            CloseConnection();
        return;
    case Phase::Lingering:
        if (nowMs >= lingerUntilMs_)
            CloseConnection();
        return;
    case Phase::Sending:
        if (stalledMs >= int64_t(document_.SendTimeoutSeconds()) * 1000)
            CloseConnection();  // the client stopped reading: the answer cannot be finished
        return;
    case Phase::ReceivingBody:
        if (stalledMs >= int64_t(document_.BodyTimeoutSeconds()) * 1000 ||
            program_->BodyTooSlow(nowMs, document_.MinBodyRate()))
            AnswerBodyTimeout();
        return;
    case Phase::Reading:
        break;
    case Phase::Waiting:
    case Phase::Running:
    case Phase::Closed:
        return;
    }
    if (nowMs - requestStartedMs_ < int64_t(document_.HeaderTimeoutSeconds()) * 1000)
        return;
    if (!request_ || (request_->state == RequestState::RequestLine && input_.empty())) {
        CloseConnection();  // said nothing at all: nothing to answer or log
        return;
    }
    AnswerAndSend(408, {});
}

// The client stopped sending its body, or sends it too slowly: no program
// has been asked for it, and the client is told why.
void Connection::AnswerBodyTimeout()
{
    program_.reset();
    input_.clear();
    AnswerAndSend(408, {});
}
