/*
 * Collects one answer's head and body bytes in a buffer, then sends them ahead of at most one
 * further source: an attached file or a generated body. Send drains the buffer, then takes from
 * that source, and once an attachment ends it adds the attachment's tail (its chunk end and any
 * last chunk). bodyBytes_ counts body bytes without chunk framing, so Intact can check them
 * against the announced length. Clear readies the same object for the next answer on the
 * connection.
 */
#include "server/engine/answer_output.h"

#include "server/engine/limits.h"
#include "support/async_socket.h"
#include "support/tls/tls_session.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

// These errors mean the socket is full or the call was interrupted, not that the connection broke,
// so the caller waits for the next writable notice.
bool MustWait(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

}  // namespace

void AnswerOutput::StartBody(Framing framing)
{
    framing_ = framing;
}

uint64_t AnswerOutput::LengthLeft() const
{
    // This never goes below zero: once the written bytes reach the announced length, no more body
    // is let through.
    return framing_.length > bodyBytes_ ? framing_.length - bodyBytes_ : 0;
}

void AnswerOutput::AppendChunkHead(uint64_t bytes)
{
    // 24 bytes hold the 16 hex digits of the largest value plus CR LF and the terminating zero;
    // for example, 4096 gives "1000\r\n".
    char head[24];
    int size = std::snprintf(head, sizeof head, "%llx\r\n", static_cast<unsigned long long>(bytes));
    buffer_.append(std::string_view(head, static_cast<size_t>(size)));
}

void AnswerOutput::AppendBody(std::string_view bytes)
{
    // With length framing, bytes past the announced length are dropped: with 100 announced and 90
    // written, a 20-byte append keeps 10.
    if (framing_.kind == Framing::Kind::Length)
        bytes = bytes.substr(0, static_cast<size_t>(std::min<uint64_t>(bytes.size(), LengthLeft())));
    // An empty piece must not become a chunk, because a chunk of size zero would end a chunked
    // body early.
    if (bytes.empty())
        return;
    if (framing_.kind == Framing::Kind::Chunked)
        AppendChunkHead(bytes.size());
    buffer_.append(bytes);
    if (framing_.kind == Framing::Kind::Chunked)
        buffer_.append("\r\n");
    bodyBytes_ += bytes.size();
}

void AnswerOutput::Attach(UniqueFd file, uint64_t length)
{
    // Sending starts at the handle's present position; if lseek fails, the count starts from 0.
    off_t at = ::lseek(file.get(), 0, SEEK_CUR);
    offset_ = at < 0 ? 0 : at;
    remaining_ = length;
    if (framing_.kind == Framing::Kind::Length)
        remaining_ = std::min(remaining_, LengthLeft());
    if (framing_.kind == Framing::Kind::Chunked) {
        // A chunk says its size first: the file's rest, as it is now.
        struct stat st {};
        // The file's present size less the offset caps what is sent: a 10,000-byte file at offset
        // 2,000 gives one chunk of 8,000. A rest of zero writes no chunk head, since that head
        // would end the body.
        uint64_t rest = ::fstat(file.get(), &st) == 0 && st.st_size > offset_ ? uint64_t(st.st_size - offset_) : 0;
        remaining_ = std::min(remaining_, rest);
        if (remaining_ > 0) {
            AppendChunkHead(remaining_);
            tail_ = "\r\n";
        }
    }
    // kToTheEnd stays out of the count, because only a known number of bytes can be checked
    // against the announced length.
    if (remaining_ != kToTheEnd)
        bodyBytes_ += remaining_;
    file_ = std::move(file);
    attached_ = true;
}

void AnswerOutput::AttachGenerated(std::unique_ptr<GeneratedBody> body)
{
    generated_ = std::move(body);
    attached_ = true;
}

void AnswerOutput::EndBody()
{
    if (ended_)
        return;
    ended_ = true;
    if (!generated_)  // else the last chunk follows the generated body
        AppendLastChunk();
}

void AnswerOutput::AppendLastChunk()
{
    if (framing_.kind != Framing::Kind::Chunked)
        return;
    // While a file is attached, the last chunk must come after the file's bytes, so it goes into
    // tail_ behind the chunk's CR LF rather than into the buffer ahead of them.
    if (file_)
        tail_ += "0\r\n\r\n";
    else
        buffer_.append("0\r\n\r\n");
}

AnswerOutput::Progress AnswerOutput::Send(AsyncSocket& socket, uint64_t& sent, TlsSession* tls)
{
    sent = 0;
    // Each turn drains the buffer and then takes the next source; when an attachment ends, its
    // tail joins the buffer and the next turn sends it.
    for (;;) {
        if (!buffer_.empty()) {
            Progress progress = SendPending(socket, sent, tls);
            if (progress != Progress::Done)
                return progress;
        }
        // A generated body gives one piece per Send, so this returns without looping back.
        if (generated_)
            return SendGeneratedPiece(socket, sent, tls);
        if (!file_)
            return Progress::Done;
        // Over TLS the file is read into the buffer and sent on the next turn; without TLS the
        // socket sends straight from the file.
        if (Progress progress = tls ? ReadAttachment() : SendAttachment(socket, sent); progress != Progress::Done)
            return progress;
        // file_ is released only by EndAttachment, so the tail goes out only after the whole
        // attachment.
        if (!file_) {
            buffer_.append(tail_);
            tail_.clear();
        }
    }
}

AnswerOutput::Progress AnswerOutput::SendPending(AsyncSocket& socket, uint64_t& sent, TlsSession* tls)
{
    return tls ? SendBufferOverTls(*tls, sent) : SendBuffer(socket, sent);
}

AnswerOutput::Progress AnswerOutput::SendBuffer(AsyncSocket& socket, uint64_t& sent)
{
    // The head goes out with the first piece of what follows it.
    const bool more = file_.valid() || !tail_.empty() || (generated_ && !firstPieceTaken_);
    // With MSG_NOSIGNAL, a peer that has closed causes an error return instead of SIGPIPE, and
    // that error counts as Failed.
    ssize_t n = ::send(socket.fd(), buffer_.data(), buffer_.size(), MSG_NOSIGNAL | (more ? MSG_MORE : 0));
    if (n < 0)
        return MustWait(errno) ? Progress::Blocked : Progress::Failed;
    sent += static_cast<uint64_t>(n);
    buffer_.consume(static_cast<size_t>(n));
    // A partial send means the socket is full, so the code waits for room rather than trying again
    // at once.
    return buffer_.empty() ? Progress::Done : Progress::Blocked;
}

// A record at a time: a Write that must wait is repeated with the same bytes,
// which stay at the buffer's front until taken.
AnswerOutput::Progress AnswerOutput::SendBufferOverTls(TlsSession& tls, uint64_t& sent)
{
    while (!buffer_.empty()) {
        const size_t size = std::min(buffer_.size(), limits::kTlsChunkBytes);
        TlsTransfer put = tls.Write(std::string_view(buffer_.data(), size));
        switch (put.status) {
        case TlsStatus::Done:
            // The session may take fewer bytes than it was offered; only the bytes it took leave
            // the buffer.
            sent += put.bytes;
            buffer_.consume(put.bytes);
            break;
        case TlsStatus::WantRead:
        case TlsStatus::WantWrite:
            return Progress::Blocked;
        default:
            return Progress::Failed;
        }
    }
    return Progress::Done;
}

AnswerOutput::Progress AnswerOutput::ReadAttachment()
{
    // When nothing is left, whether because the cap was reached or because nothing was to be sent,
    // the attachment ends as complete.
    if (remaining_ == 0)
        return EndAttachment(false);
    const size_t asked = static_cast<size_t>(std::min<uint64_t>(remaining_, limits::kTlsChunkBytes));
    // pread at offset_ leaves the handle's own position alone; the buffer gives room for the bytes
    // asked and keeps only the n that were read.
    ssize_t n = ::pread(file_.get(), buffer_.reserve(asked), asked, offset_);
    // End of file (0) ends the attachment, perhaps short of what was announced; a read error fails
    // it.
    if (n <= 0)
        return EndAttachment(n < 0);
    buffer_.commit(static_cast<size_t>(n));
    offset_ += n;
    if (remaining_ != kToTheEnd)
        remaining_ -= static_cast<uint64_t>(n);
    return Progress::Done;
}

AnswerOutput::Progress AnswerOutput::EndAttachment(bool failed)
{
    file_.reset();
    if (failed)
        return Progress::Failed;
    // The file ended before the bytes its head announced.
    cutShort_ = remaining_ != kToTheEnd && remaining_ > 0;
    return Progress::Done;
}

AnswerOutput::Progress AnswerOutput::SendAttachment(AsyncSocket& socket, uint64_t& sent)
{
    ssize_t n = 0;
    while (remaining_ > 0) {
        size_t asked = static_cast<size_t>(std::min<uint64_t>(remaining_, limits::kSendFileChunkBytes));
        n = socket.SendFile(file_.get(), offset_, asked);
        // A return of 0 means the file ended; below 0 means an error or a full socket. Both leave
        // the loop and are sorted out below.
        if (n <= 0)
            break;
        sent += static_cast<uint64_t>(n);
        if (remaining_ != kToTheEnd)
            remaining_ -= static_cast<uint64_t>(n);
        // The socket took what it had room for: wait for more room rather
        // than ask again only to hear that it is full.
        if (static_cast<size_t>(n) < asked)
            return Progress::Blocked;
    }
    // A full socket keeps the file for the next writable notice; any other end releases it.
    if (n < 0 && MustWait(errno))
        return Progress::Blocked;
    return EndAttachment(n < 0);
}

// The next piece goes out, and the connection waits for its next writable
// notice before the one after; the body's end is sent once it has none.
AnswerOutput::Progress AnswerOutput::SendGeneratedPiece(AsyncSocket& socket, uint64_t& sent, TlsSession* tls)
{
    // An empty piece marks the end of the generated body.
    std::string_view piece = generated_->NextPiece();
    firstPieceTaken_ = true;
    if (piece.empty()) {
        // The end goes out at once: held back (Nagle) until the client
        // acknowledges the last piece, it would wait for its delayed ACK.
        const int on = 1;
        ::setsockopt(socket.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // A failed body returns Failed without a last chunk, so it is never taken as complete.
        cutShort_ = generated_->Failed();
        generated_.reset();
        if (cutShort_)
            return Progress::Failed;
        // The last chunk is added here only if EndBody came first, because EndBody leaves it out
        // while a generated body is attached.
        if (ended_)
            AppendLastChunk();
        return buffer_.empty() ? Progress::Done : SendPending(socket, sent, tls);
    }
    AppendBody(piece);
    Progress progress = SendPending(socket, sent, tls);
    // A fully sent piece still reports Blocked, so the next piece waits for the next writable
    // notice.
    return progress == Progress::Done ? Progress::Blocked : progress;
}

bool AnswerOutput::Intact() const
{
    // The connection cannot carry another request if the body was not ended, an attachment ran
    // short, or a generated body failed or is still going.
    if (!ended_ || cutShort_ || generated_)
        return false;
    switch (framing_.kind) {
    case Framing::Kind::UntilClose:
        // A body framed until close ends only when the connection closes, so the connection cannot
        // carry another request.
        return false;
    case Framing::Kind::Length:
        return bodyBytes_ == framing_.length;
    case Framing::Kind::Chunked:
        // A chunked body is exact once it has ended, since the last chunk marks its end.
        return true;
    }
    return false;
}

void AnswerOutput::Shrink()
{
    // Only an empty buffer shrinks, so no pending bytes are lost.
    if (buffer_.empty() && buffer_.capacity() > bufferBytes_)
        buffer_.SetCapacity(bufferBytes_);
}

void AnswerOutput::Clear()
{
    // Every field goes back to its start, so the next answer begins with no framing, no counts and
    // no source.
    buffer_.clear();
    tail_.clear();
    file_.reset();
    generated_.reset();
    firstPieceTaken_ = false;
    offset_ = 0;
    remaining_ = 0;
    framing_ = {};
    bodyBytes_ = 0;
    attached_ = false;
    ended_ = false;
    cutShort_ = false;
}
