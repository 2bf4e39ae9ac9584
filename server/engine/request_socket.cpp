#include "server/engine/request_socket.h"

#include "server/engine/cgi.h"
#include "server/engine/connection_set.h"
#include "server/engine/dispatch.h"
#include "server/engine/http_status.h"
#include "server/engine/limits.h"
#include "server/engine/server_context.h"
#include "support/url.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace {
// How long unread input is drained after the answer before closing anyway.
constexpr int64_t kLingerMs = 2000;
}  // namespace

CRequestSocket::CRequestSocket(EventLoop& loop, ServerContext& document, ConnectionSet& connections)
    : AsyncSocket(loop),
      document_(document),
      connections_(connections),
      input_(limits::kConnectionBufferBytes),
      output_(limits::kConnectionBufferBytes)
{
}

CRequestSocket::~CRequestSocket()
{
    bool programRan = program_ && program_->hasOutput();
    program_.reset();  // a program still running is cancelled
    GiveSlotBack();
    if (waitingForSlot_)
        connections_.programs().Withdraw(this);
    if (attachedFile_.fd || programOutput_.fd || programRan) {
        attachedFile_.fd.reset();
        programOutput_.fd.reset();
        HandOver();
    }
    if (request_)
        request_->connectionGone = true;
}

void CRequestSocket::Start(UniqueFd connection, const sockaddr_in& peer)
{
    Adopt(std::move(connection), peer);
    startedAtMs_ = EventLoop::NowMs();
    connections_.Add(this);
    // The listener defers accepting until data has arrived, so the request
    // is usually readable now: read it before asking epoll.
    OnReceive();
}

void CRequestSocket::SelectFor(Phase phase)
{
    phase_ = phase;
    switch (phase) {
    case Phase::Reading:
    case Phase::Lingering:
        AsyncSelect(kRead | kClose);
        break;
    case Phase::Waiting:
        AsyncSelect(ReadsBody() ? kRead | kClose : kClose);
        break;
    case Phase::Sending:
        AsyncSelect(kWrite | kClose);
        break;
    case Phase::Closed:
        break;
    }
}

// ---- reading -------------------------------------------------------------

void CRequestSocket::OnReceive()
{
    if (phase_ == Phase::Lingering) {
        DrainLingering();
        return;
    }
    if (!request_) {
        request_ = std::make_shared<CRequest>(document_);
        request_->CapturePeer(peerAddress(), document_.HostnameLookups());
    }
    // Fill the room there is; grow only when a long head needs it.
    size_t want = input_.room() >= limits::kMinReadBytes ? input_.room() : limits::kReadChunkBytes;
    ssize_t got = input_.socket_read(fd(), want);
    if (got == 0) {
        OnClose();
        return;
    }
    if (got > 0)
        NoteProgress();
    if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            SelectFor(phase_);  // reading a request, or a body for a program
            return;
        }
        WriteStatusAnswer(500);
        StartSending();
        return;
    }
    ProcessInput();
    if (phase_ == Phase::Reading)
        SelectFor(Phase::Reading);
}

void CRequestSocket::ProcessInput()
{
    CRequest& request = *request_;
    switch (request.state) {
    case RequestState::NoBody:
    case RequestState::Refused:
        input_.clear();
        return;
    case RequestState::RequestLine:
    case RequestState::HeaderLines:
        if (int status = ReadHeaderBlock()) {
            AnswerAndSend(status, {});
            return;
        }
        if (request.state == RequestState::RequestLine || request.state == RequestState::HeaderLines)
            return;  // wait for more
        AnswerHeaderBlock();
        return;
    case RequestState::BodyChunked:
        DecodeChunkedBody();
        return;
    case RequestState::BodyPending:
    case RequestState::BodyFeeding:
    case RequestState::BodyDone:
        if (program_)
            PassBody();
        return;
    }
}

int CRequestSocket::ReadHeaderBlock()
{
    CRequest& request = *request_;
    std::string_view line;
    if (request.state == RequestState::RequestLine) {
        if (!input_.get_header(line))
            return input_.size() > limits::kMaxRequestLineBytes ? 414 : 0;
        if (line.size() > limits::kMaxRequestLineBytes)
            return 414;
        if (!request.ParseRequestLine(line))
            return 400;
        if (request.simpleRequest)
            return request.EndHeaderBlock(document_.MaxPostBytes());
    }
    while (input_.get_header(line)) {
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

void CRequestSocket::AnswerHeaderBlock()
{
    CRequest& request = *request_;
    if (document_.IsBlocked(request.remoteAddress, request.requestTime)) {
        AnswerAndSend(403, kForbiddenPage);
        return;
    }
    if (request.state == RequestState::Refused) {
        AnswerAndSend(413, TooBigPage(request.contentLength, document_.MaxPostBytes()));
        return;
    }
    if (request.state == RequestState::BodyChunked) {
        DecodeChunkedBody();
        return;
    }
    CheckCredentials();
}

// A program learns its body's length before it starts (CONTENT_LENGTH), so
// a chunked body is decoded whole first; one too big to hold gets 411.
void CRequestSocket::DecodeChunkedBody()
{
    uint32_t maxPostBytes = document_.MaxPostBytes();
    size_t used = 0;
    ChunkedBody::Result result =
        chunkedBody_.Feed(input_.view(), used, std::min<size_t>(maxPostBytes, limits::kMaxChunkedBodyBytes));
    input_.consume(used);
    switch (result) {
    case ChunkedBody::Result::Again:
        return;
    case ChunkedBody::Result::Invalid:
        AnswerAndSend(400, {});
        return;
    case ChunkedBody::Result::TooBig: {
        uint64_t announced = chunkedBody_.bytesAnnounced();
        request_->state = RequestState::Refused;
        if (announced > maxPostBytes)
            AnswerAndSend(413, TooBigPage(static_cast<long>(std::min<uint64_t>(announced, INT32_MAX)), maxPostBytes));
        else
            AnswerAndSend(411, {});
        return;
    }
    case ChunkedBody::Result::Done:
        break;
    }
    // One request per connection: what follows the body is not read.
    input_.clear();
    input_.append(chunkedBody_.body());
    request_->TakeDecodedBodyLength(chunkedBody_.body().size());
    chunkedBody_ = {};
    CheckCredentials();
}

// The password hash runs on another thread: this request waits for its
// verdict, other connections go on.
void CRequestSocket::CheckCredentials()
{
    CRequest& request = *request_;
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

void CRequestSocket::AnswerRequest()
{
    CRequest& request = *request_;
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
    case DispatchResult::ProgramStarted:
        PassBody();
        return;
    case DispatchResult::Building:
        SelectFor(Phase::Waiting);
        return;
    }
    StartSending();
}

void CRequestSocket::FinishBuilding()
{
    std::shared_ptr<void> done = std::move(building_);
    StartSending();
}

// ---- a program's run -------------------------------------------------------

bool CRequestSocket::RunProgram(SpawnPlan plan)
{
    plan_ = std::move(plan);
    if (connections_.programs().Take(this, [this] { OnSlotGranted(); })) {
        holdsSlot_ = true;
        return StartRun();
    }
    // Nothing is read meanwhile: the body waits in the socket.
    waitingForSlot_ = true;
    return true;
}

bool CRequestSocket::StartRun()
{
    auto run = std::make_unique<ProgramRun>(
        loop(), connections_.reaper(),
        ProgramRun::Callbacks{[this](ProgramRun::Outcome outcome) { OnProgramFinished(outcome); },
                              [this] { PassBody(); }});
    if (!run->Start(std::move(plan_))) {
        GiveSlotBack();
        WriteStatusAnswer(500);
        HandOver();
        return false;
    }
    program_ = std::move(run);
    NoteProgress();
    return true;
}

void CRequestSocket::OnSlotGranted()
{
    waitingForSlot_ = false;
    holdsSlot_ = true;
    if (StartRun())
        PassBody();
    else
        StartSending();
}

void CRequestSocket::GiveSlotBack()
{
    if (!holdsSlot_)
        return;
    holdsSlot_ = false;
    connections_.programs().Give();
}

// Reading goes on while the body is incomplete and all that was read has
// gone to the program: the input buffer never holds more than one read.
bool CRequestSocket::ReadsBody() const
{
    return program_ && input_.empty() && bodyBytesTaken_ < request_->contentLength;
}

// Hands the body bytes read so far to the program without blocking. What the
// pipe does not take waits in the input buffer until it has room; what a
// program that closed its input will not take is dropped.
void CRequestSocket::PassBody()
{
    if (!program_) {  // still waiting for a program slot
        SelectFor(Phase::Waiting);
        return;
    }
    CRequest& request = *request_;
    size_t remaining = static_cast<size_t>(request.contentLength - bodyBytesTaken_);
    std::string_view body = input_.view().substr(0, remaining);
    if (!body.empty()) {
        size_t taken = body.size();
        if (program_->inputOpen()) {
            taken = program_->WriteInput(body);
            request.bodyBytesPassed += static_cast<int32_t>(taken);
        }
        input_.consume(taken);
        bodyBytesTaken_ += static_cast<int32_t>(taken);
        if (taken > 0)
            NoteProgress();
        request.state = RequestState::BodyFeeding;
    }
    if (bodyBytesTaken_ >= request.contentLength) {
        if (request.state == RequestState::BodyFeeding)
            request.state = RequestState::BodyDone;
        program_->CloseInput();
    }
    SelectFor(Phase::Waiting);
}

void CRequestSocket::OnProgramFinished(ProgramRun::Outcome outcome)
{
    GiveSlotBack();
    if (phase_ != Phase::Waiting)
        return;  // answered or closed meanwhile; the destructor hands over
    // Body bytes the program did not take are no longer wanted.
    program_->CloseInput();
    input_.clear();
    if (outcome == ProgramRun::Outcome::NotStarted) {
        program_->TakeOutput();
        WriteStatusAnswer(500);
        HandOver();
    } else {
        AnswerFromProgram(*this, program_->TakeOutput());
    }
    StartSending();
}

void CRequestSocket::AnswerAndSend(int code, std::string_view page)
{
    WriteStatusAnswer(code);
    Append(page);
    HandOver();
    StartSending();
}

// ---- writing the answer --------------------------------------------------

void CRequestSocket::WriteHeader(std::string_view name, std::string_view value)
{
    output_.append(name);
    output_.append(": ");
    output_.append(value);
    output_.append("\r\n");
}

void CRequestSocket::WriteHeader(std::string_view name, uint64_t value)
{
    WriteHeader(name, std::to_string(value));
}

void CRequestSocket::WriteStatusLine(int code)
{
    request_->status = code;
    WriteStatusLine(StatusText(code));
}

void CRequestSocket::WriteStatusLine(std::string_view statusText)
{
    output_.append("HTTP/1.1 ");
    output_.append(statusText);
    output_.append("\r\n");
    if (!document_.ServerName().empty())
        WriteHeader("Server", document_.ServerName());
    WriteHeader("Date", HttpDateNow());
    if (request_->status == 401)
        WriteHeader("WWW-Authenticate", "Basic realm=\"Password Protected Area\"");
    output_.append("Referer: ");
    output_.append(document_.SiteAddress());
    // The path is decoded: a CR or LF in it must not end the header line.
    output_.append(EncodeControlBytes(request_->path));
    output_.append("\r\n");
    // One answer per connection: an HTTP/1.1 client not told so would send
    // its next request on a connection that is closing.
    output_.append("Connection: close\r\n");
}

void CRequestSocket::WriteStatusAnswer(int code)
{
    WriteStatusLine(code);
    output_.append("\r\n");
}

void CRequestSocket::Attach(Attachment& slot, UniqueFd fd, uint64_t length)
{
    off_t at = ::lseek(fd.get(), 0, SEEK_CUR);
    slot.offset = at < 0 ? 0 : at;
    slot.remaining = length;
    slot.fd = std::move(fd);
}

void CRequestSocket::AttachFile(UniqueFd file, uint64_t length) { Attach(attachedFile_, std::move(file), length); }

void CRequestSocket::AttachProgramOutput(UniqueFd output) { Attach(programOutput_, std::move(output), kToTheEnd); }

void CRequestSocket::HandOver()
{
    if (handedOver_ || !request_)
        return;
    handedOver_ = true;
    document_.QueueRequest(request_);
}

void CRequestSocket::StartSending()
{
    phase_ = Phase::Sending;
    NoteProgress();
    // Most answers fit the socket buffer at once: try before asking epoll.
    SendPending();
}

void CRequestSocket::OnSend() { SendPending(); }

void CRequestSocket::SendPending()
{
    if (!output_.empty()) {
        bool more = attachedFile_.fd || programOutput_.fd;
        ssize_t sent = ::send(fd(), output_.data(), output_.size(), MSG_NOSIGNAL | (more ? MSG_MORE : 0));
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            CloseConnection();
            return;
        }
        if (sent > 0) {
            NoteProgress();
            request_->bytesSent += static_cast<uint64_t>(sent);
            output_.consume(static_cast<size_t>(sent));
        }
        if (!output_.empty()) {  // the socket is full: wait until it has room
            SelectFor(Phase::Sending);
            return;
        }
    }
    for (Attachment* slot : {&attachedFile_, &programOutput_}) {
        if (slot->fd && !SendAttachment(*slot))
            return;
    }
    FinishAnswer();
}

// False while the attachment still has bytes to send (or the connection
// closed on an error); true once it has been sent whole and closed.
bool CRequestSocket::SendAttachment(Attachment& slot)
{
    ssize_t sent = 0;
    while (slot.remaining > 0) {
        size_t asked = static_cast<size_t>(std::min<uint64_t>(slot.remaining, limits::kSendFileChunkBytes));
        sent = SendFile(slot.fd.get(), slot.offset, asked);
        if (sent <= 0)
            break;
        NoteProgress();
        request_->bytesSent += static_cast<uint64_t>(sent);
        if (slot.remaining != kToTheEnd)
            slot.remaining -= static_cast<uint64_t>(sent);
        if (static_cast<size_t>(sent) < asked) {
            // The socket took what it had room for: wait for more room rather
            // than ask again only to hear that it is full.
            SelectFor(Phase::Sending);
            return false;
        }
    }
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        SelectFor(Phase::Sending);
        return false;
    }
    slot.fd.reset();
    HandOver();
    if (sent < 0) {
        CloseConnection();
        return false;
    }
    return true;
}

void CRequestSocket::FinishAnswer()
{
    if (!HasUnreadInput()) {
        CloseConnection();
        return;
    }
    // Closing with unread bytes in the receive queue makes the kernel send a
    // reset, which can destroy the answer before the peer has read it.
    ShutDownSending();
    input_.clear();
    lingerUntilMs_ = EventLoop::NowMs() + kLingerMs;
    SelectFor(Phase::Lingering);
}

bool CRequestSocket::HasUnreadInput() const
{
    if (!input_.empty() || !request_)
        return !input_.empty();
    switch (request_->state) {
    case RequestState::RequestLine:
    case RequestState::HeaderLines:
    case RequestState::Refused:
    case RequestState::BodyChunked:
        return true;
    case RequestState::BodyPending:
    case RequestState::BodyFeeding:
        return bodyBytesTaken_ < request_->contentLength;
    case RequestState::BodyDone:
    case RequestState::NoBody:
        return false;
    }
    return false;
}

void CRequestSocket::DrainLingering()
{
    char discard[16 * 1024];
    ssize_t got = Receive(discard, sizeof discard);
    if (got > 0 || (got < 0 && (errno == EAGAIN || errno == EINTR)))
        return;
    CloseConnection();
}

// ---- ending --------------------------------------------------------------

void CRequestSocket::OnClose() { CloseConnection(); }

void CRequestSocket::CloseConnection()
{
    if (phase_ == Phase::Closed)
        return;
    phase_ = Phase::Closed;
    if (building_) {
        // The client left while its answer was being built: it is logged
        // with what was sent, which is nothing.
        building_.reset();
        HandOver();
    }
    Close();
    connections_.Remove(this);
    loop().DeleteLater(this);
}

bool CRequestSocket::ReadingHead() const
{
    return phase_ == Phase::Reading && (!request_ || request_->state == RequestState::RequestLine ||
                                        request_->state == RequestState::HeaderLines);
}

void CRequestSocket::CheckDeadlines(int64_t nowMs)
{
    if (phase_ == Phase::Lingering && nowMs >= lingerUntilMs_) {
        CloseConnection();
        return;
    }
    const int64_t stalledMs = nowMs - lastProgressMs_;
    if (phase_ == Phase::Sending && stalledMs >= int64_t(document_.SendTimeoutSeconds()) * 1000) {
        CloseConnection();  // the client stopped reading: the answer cannot be finished
        return;
    }
    if (phase_ == Phase::Waiting && ReadsBody() && stalledMs >= int64_t(document_.BodyTimeoutSeconds()) * 1000) {
        AnswerBodyTimeout();
        return;
    }
    if (!ReadingHead() || nowMs - startedAtMs_ < int64_t(document_.HeaderTimeoutSeconds()) * 1000)
        return;
    if (!request_ || (request_->state == RequestState::RequestLine && input_.empty())) {
        CloseConnection();  // said nothing at all: nothing to answer or log
        return;
    }
    AnswerAndSend(408, {});
}

// The client stopped sending the body its program waits for: the program
// is stopped and the client told why.
void CRequestSocket::AnswerBodyTimeout()
{
    program_.reset();
    GiveSlotBack();
    input_.clear();
    AnswerAndSend(408, {});
}
