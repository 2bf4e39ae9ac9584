// The answer to one request as the responders write it: a status line, the
// header lines, the end of the head, then the body, copied behind the head
// or attached as a file whose bytes follow it. The connection implements it
// and sends what is written; tests record it.
#pragma once

#include "server/engine/generated_body.h"
#include "support/unique_fd.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class EventLoop;
class Request;
class ServerContext;

class Answer {
public:
    // An attachment sent to the end of its file.
    static constexpr uint64_t kToTheEnd = UINT64_MAX;

    virtual ~Answer() = default;

    virtual Request& request() = 0;
    virtual ServerContext& document() = 0;
    // The loop the answer is written on.
    virtual EventLoop& loop() = 0;

    // Records the code as the request's status, then writes the line and
    // the common headers.
    virtual void WriteStatusLine(int code) = 0;
    // The same with a ready text; the request's status is not changed.
    virtual void WriteStatusLine(std::string_view statusText) = 0;
    virtual void WriteHeader(std::string_view name, std::string_view value) = 0;
    void WriteHeader(std::string_view name, uint64_t value)
    {
        WriteHeader(name, std::string_view(std::to_string(value)));
    }
    // Header lines as a program wrote them, each ended by CR LF.
    virtual void WriteHeaderLines(std::string_view lines) = 0;
    // "Content-Length": the body that follows is that long. An answer whose
    // head gives no length has its body framed by the connection.
    virtual void WriteContentLength(uint64_t bytes) = 0;
    // The empty line that ends the head.
    virtual void EndHead() = 0;
    // The status line, the common headers, the length and the end of the
    // head, then the page.
    void WriteStatusAnswer(int code, std::string_view page = {})
    {
        WriteStatusLine(code);
        WriteContentLength(page.size());
        EndHead();
        Append(page);
    }
    // Body bytes, copied behind the head.
    virtual void Append(std::string_view bytes) = 0;
    // The handle's bytes from its position follow what was written: at most
    // `length` of them, so a file that grows meanwhile never sends more
    // than its head announced.
    virtual void AttachFile(UniqueFd file, uint64_t length = kToTheEnd) = 0;
    // A program's output from its position, to its end.
    virtual void AttachProgramOutput(UniqueFd output) = 0;
    // A body made while it is sent follows what was written: it is asked
    // for a piece each time the last has gone out, and the request is
    // handed over once it is complete.
    virtual void AttachGeneratedBody(std::unique_ptr<GeneratedBody> body) = 0;

    // An answer built over several loop turns: `work` is kept until
    // FinishBuilding, and dropped if the connection ends first.
    virtual void BuildLater(std::shared_ptr<void> work) = 0;
    // The answer is complete: the work is released and sending starts.
    virtual void FinishBuilding() = 0;
    // The answer is decided: the request goes to the document, once.
    virtual void HandOver() = 0;
};
