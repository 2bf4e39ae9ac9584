// Decoding of chunked request bodies, each case whole and byte by byte.
#include "server/engine/chunked_body.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// This records how far decoding got: the last Feed result, the body gathered across calls, and how
// many bytes of the whole input were consumed when it stopped.
struct Outcome {
    ChunkedBody::Result result;
    std::string body;
    size_t used = 0;  // of the whole input
};

// Decode feeds input to one decoder in slices of pieceBytes, as separate reads would bring it, and
// stops at the first result other than Again. Empty input is left as Again with nothing used.
Outcome Decode(const std::string& input, size_t maxBodyBytes, size_t pieceBytes)
{
    ChunkedBody decoder;
    Outcome outcome{ChunkedBody::Result::Again, {}, 0};
    for (size_t at = 0; at < input.size(); at += pieceBytes) {
        size_t used = 0;
        outcome.result = decoder.Feed(std::string_view(input).substr(at, pieceBytes), used, maxBodyBytes, outcome.body);
        // Feed's used counts within the slice, so the slice's start is added. For example, a
        // one-byte slice at 12 that is consumed whole gives 13.
        outcome.used = at + used;
        if (outcome.result != ChunkedBody::Result::Again)
            break;
    }
    return outcome;
}

using R = ChunkedBody::Result;

}  // namespace

// Each row runs whole, byte by byte and in threes, and must end the same each time, so partial
// sizes, line ends and extensions carry over between calls. With the limit of 100, hex 65 (101) is
// TooBig before any data. Hex 60 (96) fits until the next size of 5 passes the limit. A size or
// trailer line of 9000 bytes with no end is Invalid rather than Again.
TEST(ChunkedBody, Cases)
{
    struct Case {
        int line;
        const char* what;
        std::string input;
        R result;
        std::string body;
    } cases[] = {
        {__LINE__, "two chunks", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", R::Done, "hello world"},
        {__LINE__, "hex sizes in either case", "a\r\n0123456789\r\nB\r\nabcdefghijk\r\n0\r\n\r\n", R::Done,
         "0123456789abcdefghijk"},
        {__LINE__, "extensions skipped", "3;name=\"v\"\r\nabc\r\n0;last\r\n\r\n", R::Done, "abc"},
        {__LINE__, "trailers read and dropped", "2\r\nok\r\n0\r\nX-Sum: 1\r\nX-B: 2\r\n\r\n", R::Done, "ok"},
        {__LINE__, "lone LF line ends", "2\nok\n0\n\n", R::Done, "ok"},
        {__LINE__, "empty body", "0\r\n\r\n", R::Done, ""},
        {__LINE__, "leading zeros", "0003\r\nabc\r\n0\r\n\r\n", R::Done, "abc"},
        {__LINE__, "data holding CR LF", "4\r\n\r\n\r\n\r\n0\r\n\r\n", R::Done, "\r\n\r\n"},
        {__LINE__, "unfinished", "5\r\nhel", R::Again, "hel"},
        {__LINE__, "no trailer end yet", "0\r\nX: 1\r\n", R::Again, ""},
        {__LINE__, "no size", "\r\nabc\r\n0\r\n\r\n", R::Invalid, ""},
        {__LINE__, "not hex", "g\r\n", R::Invalid, ""},
        {__LINE__, "sign before the size", "-5\r\n", R::Invalid, ""},
        {__LINE__, "data longer than its size", "2\r\nabc\r\n0\r\n\r\n", R::Invalid, "ab"},
        {__LINE__, "CR without LF after the size", "2\rok", R::Invalid, ""},
        {__LINE__, "NUL in an extension", std::string("1;a\0\r\nx\r\n0\r\n\r\n", 14), R::Invalid, ""},
        {__LINE__, "bare CR in an extension", "1;a\rb\r\nx\r\n0\r\n\r\n", R::Invalid, ""},
        {__LINE__, "CR CR LF after an extension", "1;a\r\r\nx\r\n0\r\n\r\n", R::Invalid, ""},
        {__LINE__, "bare CR in a trailer", "1\r\nx\r\n0\r\nX: a\rb\r\n\r\n", R::Invalid, "x"},
        {__LINE__, "bare CR for the last line", "1\r\nx\r\n0\r\n\rGET", R::Invalid, "x"},
        {__LINE__, "over the limit", "65\r\n", R::TooBig, ""},
        {__LINE__, "over the limit in a later chunk", "60\r\n" + std::string(96, 'a') + "\r\n5\r\n", R::TooBig,
         std::string(96, 'a')},
        {__LINE__, "a size that would overflow 64 bits", "ffffffffffffffffffff\r\n", R::TooBig, ""},
        {__LINE__, "endless extension", "1;" + std::string(9000, 'e'), R::Invalid, ""},
        {__LINE__, "endless trailers", "0\r\n" + std::string(9000, 't'), R::Invalid, ""},
    };
    for (const Case& c : cases) {
        for (size_t piece : {c.input.size(), size_t(1), size_t(3)}) {
            // This keeps the slice at least one byte long so that at always advances.
            Outcome outcome = Decode(c.input, 100, piece == 0 ? 1 : piece);
            EXPECT_EQ(outcome.result, c.result) << c.line << ": " << c.what << " in pieces of " << piece;
            EXPECT_EQ(outcome.body, c.body) << c.line << ": " << c.what << " in pieces of " << piece;
        }
    }
}

// Decoding stops just past the trailers' blank line. Used is the body's 13 bytes, whether the
// slice also holds the next request or the input arrives a byte at a time.
TEST(ChunkedBody, StopsAtTheEndOfTheBody)
{
    std::string body = "3\r\nabc\r\n0\r\n\r\n";
    for (size_t piece : {body.size() + 9, size_t(1)}) {
        Outcome outcome = Decode(body + "GET / HTTP/1.1\r\n", 100, piece);
        EXPECT_EQ(outcome.result, R::Done);
        EXPECT_EQ(outcome.used, body.size()) << piece;
    }
}
