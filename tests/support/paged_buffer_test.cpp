/*
 * Tests PagedBuffer. TakeLine hands out lines ending in LF or CRLF without their terminator, and
 * leaves an unfinished tail in view(). The buffer grows past its starting size, compacts, consumes
 * from the front and cuts back from the end. uudecode replaces the content with its Base64
 * decoding plus a zero byte, or leaves the content as it was on bad input.
 */
#include "support/paged_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(PagedBuffer& buffer)
{
    std::vector<std::string> lines;
    std::string_view line;
    while (buffer.TakeLine(line))
        lines.emplace_back(line);
    return lines;
}

}  // namespace

TEST(PagedBuffer, TakesWholeLinesFedAtOnceOrByteByByte)
{
    const std::string input = "GET / HTTP/1.1\r\nHost: a\nX: b\r\n\r\npartial";
    const std::vector<std::string> expected{"GET / HTTP/1.1", "Host: a", "X: b", ""};

    // A starting size of 8 is far below the input's length, so the buffer must grow. Feeding one
    // byte at a time at 217 checks that a line split across appends, or a CR still waiting for its
    // LF, is not given out early.
    PagedBuffer whole(8);
    whole.append(input);
    EXPECT_EQ(Lines(whole), expected);
    EXPECT_EQ(whole.view(), "partial");

    PagedBuffer bytes(8);
    std::vector<std::string> got;
    for (char c : input) {
        bytes.append(c);
        for (std::string& line : Lines(bytes))
            got.push_back(line);
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(bytes.view(), "partial");
}

TEST(PagedBuffer, GrowsCompactsAndCutsBack)
{
    PagedBuffer buffer(4);
    buffer.append("abcdef");
    EXPECT_EQ(buffer.view(), "abcdef");
    buffer.consume(4);
    EXPECT_EQ(buffer.view(), "ef");
    buffer.Compact();
    EXPECT_EQ(buffer.view(), "ef");
    buffer.append(std::string(100, 'x'));
    EXPECT_EQ(buffer.size(), 102u);
    // cutback drops the 100 'x' from the end and leaves "ef". consume(10) asks for more than the 2
    // bytes held, which empties the buffer and returns all of its room.
    buffer.cutback(100);
    EXPECT_EQ(buffer.view(), "ef");
    buffer.consume(10);
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.room(), buffer.capacity());
}

TEST(PagedBuffer, UudecodeReplacesContentAndEndsWithZero)
{
    PagedBuffer buffer;
    buffer.append("dXNlcjpwYXNz");
    ASSERT_TRUE(buffer.uudecode());
    // "dXNlcjpwYXNz" decodes to the 9 bytes "user:pass", and the zero byte makes 10.
    EXPECT_EQ(buffer.view(), std::string("user:pass\0", 10));
    buffer.clear();
    buffer.append("!!");
    EXPECT_FALSE(buffer.uudecode());
    EXPECT_EQ(buffer.view(), "!!");
}
