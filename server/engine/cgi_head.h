// The head a program writes before its body (CGI/1.1, RFC 3875 section 6.3):
// a "Status" line sets the status line and is not relayed, a "Location" line
// makes the answer a redirection, and every other line is relayed as the
// program wrote it, except those that frame the body and the connection
// ("Content-Length", "Transfer-Encoding", "Connection", "Keep-Alive"),
// which the server writes itself. An empty line ends the head. A line with
// a CR or NUL inside could end or split a line of the answer's head: such a
// head is malformed and never relayed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct ProgramHead {
    std::string statusText;  // empty: "200 OK"
    std::string lines;       // the lines to relay, each ended by CR LF
    size_t bodyOffset = 0;   // where the body starts in the output
    bool malformed = false;  // a line holds a CR or NUL; nothing else is set
    // The body's length as the program gave it; none when it gave none, or
    // one that cannot be read, or two that differ.
    std::optional<uint64_t> contentLength;
    bool lengthUnusable = false;
};

// The head at the front of the output. Without an empty line the whole
// output is head when it is all there (`wholeOutput`); otherwise the head
// goes on past what was read and there is no result yet.
std::optional<ProgramHead> ParseProgramHead(std::string_view output, bool wholeOutput);

enum class HeadRead { Ok, TooBig, Malformed, Failed };

// Reads the head from the start of the output file, at most
// limits::kMaxProgramHeadBytes, and leaves the file's position at the body.
HeadRead ReadProgramHead(int fd, ProgramHead& head);
