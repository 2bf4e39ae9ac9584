// Relay of a program's head: status, redirection, relayed lines, the body's
// start, and the limit on the head's size.
#include "server/engine/cgi_head.h"

#include "server/engine/limits.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <unistd.h>

// Each row's output is parsed as a complete output, then its status text, relayed lines and body
// offset are compared, and any failure names the row by its source line. In the first row the
// offset is the 23-byte status line plus the 25-byte Content-Type line plus the 2-byte blank line,
// 50 in all. The status line itself is dropped from the relayed lines.
TEST(ParseProgramHead, Cases)
{
    struct Case {
        int line;
        const char* what;
        std::string output;
        std::string statusText;
        std::string lines;
        // This is the index in output where the body starts, just past the blank line. With no
        // blank line it is the whole output's size, as in the hello/world row (11).
        size_t bodyOffset;
    } cases[] = {
        {__LINE__, "status line replaces 200 and is not relayed",
         "Status: 404 Not Found\r\nContent-Type: text/html\r\n\r\n<p>gone", "404 Not Found",
         "Content-Type: text/html\r\n", 50},
        {__LINE__, "upload receiver's answer: Location wins over the Status before it",
         "Status:302 Re-Direct\r\nLocation: http://h:8/\r\n\r\n", "302 Redirection", "Location: http://h:8/\r\n", 47},
        {__LINE__, "the last such line sets the status", "Location: /x\r\nStatus: 201 Created\r\n\r\n", "201 Created",
         "Location: /x\r\n", 37},
        {__LINE__, "names compared ignoring case, by their beginning; value trimmed",
         "STATUS-Code:   500 Oops \t\r\nX-Status: 1\r\n\r\n", "500 Oops", "X-Status: 1\r\n", 42},
        {__LINE__, "LF line ends, relayed with CR LF", "A: 1\nB\n\nbody", "", "A: 1\r\nB\r\n", 8},
        {__LINE__, "no empty line: the whole output is head", "hello\nworld", "", "hello\r\nworld\r\n", 11},
        {__LINE__, "empty output", "", "", "", 0},
        {__LINE__, "empty first line: everything is body", "\r\nbody\r\n\r\n", "", "", 2},
        {__LINE__, "lines relayed as written, blanks kept", "X-A:  b  \r\n\r\n", "", "X-A:  b  \r\n", 13},
    };
    for (const Case& c : cases) {
        // Passing true marks the output as complete, so a head that never reaches a blank line is
        // still decided instead of being left pending.
        std::optional<ProgramHead> head = ParseProgramHead(c.output, true);
        ASSERT_TRUE(head.has_value()) << c.line << ": " << c.what;
        EXPECT_EQ(head->statusText, c.statusText) << c.line << ": " << c.what;
        EXPECT_EQ(head->lines, c.lines) << c.line << ": " << c.what;
        EXPECT_EQ(head->bodyOffset, c.bodyOffset) << c.line << ": " << c.what;
    }
}

// A bare CR inside a line, a CR that starts a line without its LF, or a NUL makes the head
// malformed. Then no line is relayed, not even the well-formed X-A line that comes before the bad
// one.
TEST(ParseProgramHead, LineWithACrOrNulInsideIsMalformed)
{
    for (const std::string& output :
         {std::string("Status: 200 OK\rX-Added: 1\r\n\r\n"), std::string("X-A: 1\r\nX-B: \r\r\n\r\nbody"),
          std::string("Location: /a\0b\r\n\r\n", 17), std::string("X-A: 1\r\n\rbody"), std::string(1, '\0')}) {
        std::optional<ProgramHead> head = ParseProgramHead(output, true);
        ASSERT_TRUE(head.has_value()) << output;
        EXPECT_TRUE(head->malformed) << output;
        EXPECT_EQ(head->lines, "") << output;
    }
    // In the body they are the body's business.
    EXPECT_FALSE(ParseProgramHead("X-A: 1\r\n\r\nbo\rdy\0", true)->malformed);
}

// While the output is still incomplete (false), a head whose blank line has not arrived, even one
// cut mid-line, yields nothing, because more output may finish it. Once the blank line is present,
// the head is decided.
TEST(ParseProgramHead, HeadWithoutItsEndIsNotDecidedUntilTheOutputIsWhole)
{
    EXPECT_FALSE(ParseProgramHead("Content-Type: text/plain\r\n", false).has_value());
    EXPECT_FALSE(ParseProgramHead("Content-Type: text/pl", false).has_value());
    EXPECT_TRUE(ParseProgramHead("Content-Type: text/plain\r\n\r\n", false).has_value());
}

// The lambda writes without rewinding, so the test expects ReadProgramHead to find the head from
// the file's start anyway. Afterwards the offset must sit at bodyOffset, 8 + 6000 + 4 = 6012, so
// the next read returns exactly the four body bytes.
TEST(ReadProgramHead, LeavesTheFileAtTheBodyAndRefusesAHugeHead)
{
    auto file = [](const std::string& bytes) {
        UniqueFd fd = CreateUnnamedFile(TemporaryFolder());
        EXPECT_EQ(::write(fd.get(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
        return fd;
    };
    // A head that straddles the reads.
    std::string head = "X-Long: " + std::string(6000, 'a') + "\r\n\r\n";
    UniqueFd output = file(head + "body");
    ProgramHead parsed;
    ASSERT_EQ(ReadProgramHead(output.get(), parsed), HeadRead::Ok);
    EXPECT_EQ(parsed.bodyOffset, head.size());
    // The buffer is zeroed so the four bytes read stay NUL-terminated for EXPECT_STREQ. Asking for
    // eight and getting four also shows that nothing follows the body.
    char body[8] = {};
    EXPECT_EQ(::read(output.get(), body, sizeof body), 4);
    EXPECT_STREQ(body, "body");

    std::string lines;
    // Each filler line is 10 + 100 + 2 = 112 bytes, and lines are added until the text just passes
    // kMaxProgramHeadBytes.
    while (lines.size() <= limits::kMaxProgramHeadBytes)
        lines += "X-Filler: " + std::string(100, 'z') + "\r\n";
    // This covers three ways past the limit: lines with no end, the same lines with the blank line
    // and body only past the limit, and a megabyte with no line end. Each must be TooBig, so a
    // late blank line does not rescue the head.
    for (const std::string& huge : {lines, lines + "\r\nbody", std::string(1 << 20, 'q')}) {
        UniqueFd big = file(huge);
        EXPECT_EQ(ReadProgramHead(big.get(), parsed), HeadRead::TooBig);
    }
}

// The body's length and framing, and whether the connection stays, are the
// server's to write: such lines are never relayed, and only a length that
// reads as one number is taken.
TEST(ParseProgramHead, LinesThatFrameTheBodyAreTheServers)
{
    struct Case {
        int line;
        std::string output;
        std::string lines;
        std::optional<uint64_t> contentLength;
    } cases[] = {
        {__LINE__, "Content-Length: 12\r\nX-A: 1\r\n\r\n", "X-A: 1\r\n", 12},
        {__LINE__, "content-length:0\r\n\r\n", "", 0},
        {__LINE__, "Content-Length: 12\r\nContent-Length: 12\r\n\r\n", "", 12},
        {__LINE__, "Content-Length: 12\r\nContent-Length: 13\r\n\r\n", "", std::nullopt},
        {__LINE__, "Content-Length: 12\r\nContent-Length: x\r\nContent-Length: 12\r\n\r\n", "", std::nullopt},
        {__LINE__, "Content-Length: -1\r\n\r\n", "", std::nullopt},
        {__LINE__, "Content-Length: 1, 1\r\n\r\n", "", std::nullopt},
        {__LINE__, "Content-Length: 99999999999999999999\r\n\r\n", "", std::nullopt},
        {__LINE__, "Transfer-Encoding: chunked\r\nConnection: close\r\nKeep-Alive: timeout=9\r\nX-B: 2\r\n\r\n",
         "X-B: 2\r\n", std::nullopt},
        {__LINE__, "Content-Lengthy: 3\r\nX-Connection: close\r\n\r\n", "Content-Lengthy: 3\r\nX-Connection: close\r\n",
         std::nullopt},
    };
    // Content-Length, Transfer-Encoding, Connection and Keep-Alive lines are dropped whether or
    // not a length is taken, while longer names that merely contain them are relayed. Repeated
    // equal lengths give that length. Any disagreeing or unreadable one, a sign, a list, or a
    // value past 64 bits gives none.
    for (const Case& c : cases) {
        std::optional<ProgramHead> head = ParseProgramHead(c.output, true);
        ASSERT_TRUE(head.has_value()) << c.line;
        EXPECT_EQ(head->lines, c.lines) << c.line;
        EXPECT_EQ(head->contentLength, c.contentLength) << c.line;
    }
}
