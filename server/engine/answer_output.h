// The bytes of one answer on their way to the socket: the head and the body
// copied behind it in a buffer, then an attached file (or program output)
// sent without copying, or a generated body copied in a piece at a time.
// The body goes out as its head framed it: as written, cut to the length the
// head announced, or as chunks (RFC 9112, section 7.1) ended by the last
// chunk once the body is complete. Whether the body came out exactly as
// framed decides whether the connection can carry another request.
#pragma once

#include "server/engine/generated_body.h"
#include "support/paged_buffer.h"
#include "support/unique_fd.h"

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class AsyncSocket;
class TlsSession;

class AnswerOutput {
public:
    static constexpr uint64_t kToTheEnd = UINT64_MAX;

    // How the body after the head is delimited.
    struct Framing {
        enum class Kind { UntilClose, Length, Chunked } kind = Kind::UntilClose;
        uint64_t length = 0;  // Length: the bytes announced; 0 for an answer without a body

        static Framing UntilClose() { return {}; }
        static Framing Length(uint64_t bytes) { return {Kind::Length, bytes}; }
        static Framing Chunked() { return {Kind::Chunked, 0}; }
    };
    enum class Progress { Done, Blocked, Failed };

    explicit AnswerOutput(size_t bufferBytes) : buffer_(bufferBytes), bufferBytes_(bufferBytes) {}

    // Head bytes, as they stand.
    void AppendHead(std::string_view bytes) { buffer_.append(bytes); }
    // The head is complete: what follows is body, framed so. Without it
    // (an HTTP/0.9 answer) the body goes out as written.
    void StartBody(Framing framing);
    void AppendBody(std::string_view bytes);
    // The handle's bytes from its position follow what was written: at most
    // `length`, and never more than the announced length leaves.
    void Attach(UniqueFd file, uint64_t length);
    // The generated body follows what was written, a piece per Send: the
    // pieces of a long body take turns with other connections.
    void AttachGenerated(std::unique_ptr<GeneratedBody> body);
    // Nothing more will be written for this answer.
    void EndBody();

    // Sends what the socket takes; `sent` counts the bytes. Done once all of
    // it has been sent, Blocked while the socket is full or after a piece of
    // a generated body, Failed on an error. With a TLS session the bytes go
    // through it, and an attachment is read into the buffer, since the kernel
    // cannot send a file through TLS.
    Progress Send(AsyncSocket& socket, uint64_t& sent, TlsSession* tls = nullptr);

    // An attachment or a generated body was given for this answer.
    bool attached() const { return attached_; }
    // Ended, and its body is exactly what the head announced.
    bool Intact() const;
    // Ready for the next answer; the buffer keeps its memory.
    void Clear();
    // Empty: gives back what a big answer made the buffer grow to.
    void Shrink();

private:
    // The buffer through the TLS session when there is one.
    Progress SendPending(AsyncSocket& socket, uint64_t& sent, TlsSession* tls);
    Progress SendBuffer(AsyncSocket& socket, uint64_t& sent);
    Progress SendBufferOverTls(TlsSession& tls, uint64_t& sent);
    Progress SendAttachment(AsyncSocket& socket, uint64_t& sent);
    Progress SendGeneratedPiece(AsyncSocket& socket, uint64_t& sent, TlsSession* tls);
    void AppendLastChunk();
    Progress ReadAttachment();
    Progress EndAttachment(bool failed);
    void AppendChunkHead(uint64_t bytes);
    uint64_t LengthLeft() const;

    PagedBuffer buffer_;
    size_t bufferBytes_;
    // Sent after the attachment: its chunk's end and the last chunk.
    std::string tail_;
    UniqueFd file_;
    std::unique_ptr<GeneratedBody> generated_;
    off_t offset_ = 0;
    uint64_t remaining_ = 0;
    Framing framing_;
    uint64_t bodyBytes_ = 0;  // body written or attached so far, without chunk framing
    bool attached_ = false;
    bool ended_ = false;
    bool firstPieceTaken_ = false;  // of the generated body
    bool cutShort_ = false;         // an attachment ended before the bytes it was to send, or a generated body failed
};
