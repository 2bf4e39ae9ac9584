/*
 * ParseProgramHead splits a program's output into the head lines to relay and the offset where the
 * body starts. It takes Status, Location and Content-Length for itself and drops framing headers.
 * ReadProgramHead reads the output file from its start until a head parses. It then moves the
 * handle to the body, so the attachment starts there.
 */
#include "server/engine/cgi_head.h"

#include "server/engine/http_status.h"
#include "server/engine/limits.h"
#include "support/text.h"

#include <unistd.h>

#include <cerrno>

namespace {

// Up to 19 digits and nothing else: no sign, no blanks, no list.
std::optional<uint64_t> ReadLength(std::string_view value)
{
    // At most 19 digits keep the value below 10^19, which fits in a uint64_t (whose largest value
    // is about 1.8·10^19), so the sum cannot overflow.
    if (value.empty() || value.size() > 19)
        return std::nullopt;
    uint64_t length = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        length = length * 10 + static_cast<uint64_t>(c - '0');
    }
    return length;
}

void TakeLength(std::string_view value, ProgramHead& head)
{
    std::optional<uint64_t> length = ReadLength(value);
    // An unreadable value, or two values that differ, make the length unusable for good; equal
    // duplicates keep it. For example, 10 then 10 keeps 10, while 10 then 12 drops the length.
    if (!length || (head.contentLength && *head.contentLength != *length))
        head.lengthUnusable = true;
    head.contentLength = head.lengthUnusable ? std::nullopt : length;
}

void RelayLine(std::string_view line, ProgramHead& head)
{
    size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
        std::string_view name = TrimView(line.substr(0, colon));
        // A Status line replaces the status text and is not relayed as a header.
        if (StartsWithIgnoreCase(name, "Status")) {
            head.statusText = TrimView(line.substr(colon + 1));
            return;
        }
        // A Location line sets 302 but is still relayed, and a later Status line overrides that
        // status.
        if (StartsWithIgnoreCase(name, "Location"))
            head.statusText = StatusText(302);
        if (EqualsIgnoreCase(name, "Content-Length")) {
            TakeLength(TrimView(line.substr(colon + 1)), head);
            return;
        }
        // Framing headers are dropped, because the connection frames the body itself.
        for (std::string_view framing : {"Transfer-Encoding", "Connection", "Keep-Alive"})
            if (EqualsIgnoreCase(name, framing))
                return;
    }
    // A line without a colon is relayed as it stands.
    head.lines.append(line).append("\r\n");
}

}  // namespace

std::optional<ProgramHead> ParseProgramHead(std::string_view output, bool wholeOutput)
{
    ProgramHead head;
    size_t at = 0;
    while (at < output.size()) {
        size_t newline = output.find('\n', at);
        // An unended last line waits for more output, unless the output is already whole.
        if (newline == std::string_view::npos && !wholeOutput)
            return std::nullopt;
        size_t next = newline == std::string_view::npos ? output.size() : newline + 1;
        std::string_view line = output.substr(at, next - at);
        if (line.ends_with('\n'))
            line.remove_suffix(1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        at = next;
        // A CR or NUL left inside a line makes the whole head malformed.
        if (line.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos) {
            ProgramHead malformed;
            malformed.malformed = true;
            return malformed;
        }
        // The empty line ends the head, and the body starts after it: "A: b\r\n\r\nxyz" gives a
        // bodyOffset of 8.
        if (line.empty()) {
            if (newline == std::string_view::npos)
                break;  // a last "\r" alone is no line
            head.bodyOffset = at;
            return head;
        }
        RelayLine(line, head);
    }
    // Once the output is whole, output that never reached an empty line is all head, with an empty
    // body.
    if (!wholeOutput)
        return std::nullopt;
    head.bodyOffset = output.size();
    return head;
}

HeadRead ReadProgramHead(int fd, ProgramHead& head)
{
    std::string output;
    char chunk[4096];
    for (;;) {
        // Reading at the length gathered so far leaves the handle's position untouched until the
        // final lseek.
        ssize_t got = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(output.size()));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return HeadRead::Failed;
        }
        output.append(chunk, static_cast<size_t>(got));
        // A read of 0 marks the end of the output, so the parse may accept a head that was never
        // ended.
        if (std::optional<ProgramHead> parsed = ParseProgramHead(output, got == 0)) {
            if (parsed->malformed)
                return HeadRead::Malformed;
            head = std::move(*parsed);
            break;
        }
        if (output.size() > limits::kMaxProgramHeadBytes)
            return HeadRead::TooBig;
    }
    // A head found in the last read may still be longer than the cap.
    if (head.bodyOffset > limits::kMaxProgramHeadBytes)
        return HeadRead::TooBig;
    // The handle is moved to the body's start, where the attached output begins.
    return ::lseek(fd, static_cast<off_t>(head.bodyOffset), SEEK_SET) < 0 ? HeadRead::Failed : HeadRead::Ok;
}
