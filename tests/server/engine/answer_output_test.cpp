// An answer's bytes as they reach the client: the body cut to the length
// the head announced, or framed as chunks, files attached from their
// position, and whether the body came out exactly as framed; over a real
// socket, also one too full to take everything at once.
#include "server/engine/answer_output.h"

#include "support/async_socket.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Framing = AnswerOutput::Framing;

class AnswerOutputTest : public ::testing::Test {
protected:
    AnswerOutputTest()
    {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends), 0);
        socket.Adopt(UniqueFd(ends[0]), Endpoint{});
        peer.reset(ends[1]);
    }

    static UniqueFd FileHolding(std::string_view content, off_t position)
    {
        UniqueFd file = CreateUnnamedFile(TemporaryFolder());
        EXPECT_EQ(::write(file.get(), content.data(), content.size()), ssize_t(content.size()));
        ::lseek(file.get(), position, SEEK_SET);
        return file;
    }

    // Everything the client has been sent so far.
    std::string Received()
    {
        std::string bytes;
        char chunk[65536];
        for (ssize_t got; (got = ::recv(peer.get(), chunk, sizeof chunk, 0)) > 0;)
            bytes.append(chunk, static_cast<size_t>(got));
        return bytes;
    }

    EventLoop loop;
    AsyncSocket socket{loop};
    UniqueFd peer;
};

TEST_F(AnswerOutputTest, TheBodyGoesOutAsItsHeadFramedIt)
{
    struct Case {
        int line;
        Framing framing;
        std::vector<std::string> pieces;        // copied behind the head
        std::optional<std::string> attachment;  // then a file's bytes
        off_t attachedFrom = 0;
        uint64_t attachedLength = AnswerOutput::kToTheEnd;
        std::string body = {};  // as sent
        bool intact = false;
    } cases[] = {
        {__LINE__, Framing::Length(5), {"hel", "lo"}, {}, 0, AnswerOutput::kToTheEnd, "hello", true},
        {__LINE__, Framing::Length(5), {"hello world"}, {}, 0, AnswerOutput::kToTheEnd, "hello", true},
        {__LINE__, Framing::Length(5), {"hel"}, {}, 0, AnswerOutput::kToTheEnd, "hel", false},
        // A HEAD answer announces a length and sends no body.
        {__LINE__, Framing::Length(0), {"page"}, {}, 0, AnswerOutput::kToTheEnd, "", true},
        {__LINE__, Framing::Length(10), {}, "0123456789ABC", 0, AnswerOutput::kToTheEnd, "0123456789", true},
        {__LINE__, Framing::Length(10), {}, "0123456789ABC", 3, 4, "3456", false},
        // A file cut short since its head was written.
        {__LINE__, Framing::Length(10), {}, "01234", 0, 10, "01234", false},
        {__LINE__, Framing::Length(12), {"ab"}, "0123456789", 0, AnswerOutput::kToTheEnd, "ab0123456789", true},
        {__LINE__,
         Framing::Chunked(),
         {"hello", "", "world!"},
         {},
         0,
         AnswerOutput::kToTheEnd,
         "5\r\nhello\r\n6\r\nworld!\r\n0\r\n\r\n",
         true},
        {__LINE__,
         Framing::Chunked(),
         {},
         "0123456789ABCDEF0",
         2,
         AnswerOutput::kToTheEnd,
         "f\r\n23456789ABCDEF0\r\n0\r\n\r\n",
         true},
        {__LINE__, Framing::Chunked(), {"ab"}, "", 0, AnswerOutput::kToTheEnd, "2\r\nab\r\n0\r\n\r\n", true},
        {__LINE__, Framing::Chunked(), {}, {}, 0, AnswerOutput::kToTheEnd, "0\r\n\r\n", true},
        {__LINE__, Framing::UntilClose(), {"abc"}, "def", 0, AnswerOutput::kToTheEnd, "abcdef", false},
    };
    AnswerOutput output(16);  // one output, cleared between answers, as a connection keeps it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        output.Clear();
        output.AppendHead("HEAD\r\n\r\n");
        output.StartBody(c.framing);
        for (const std::string& piece : c.pieces)
            output.AppendBody(piece);
        if (c.attachment)
            output.Attach(FileHolding(*c.attachment, c.attachedFrom), c.attachedLength);
        output.EndBody();
        // A file that gives less than asked is asked again once the socket
        // has room, and then found at its end.
        uint64_t sent = 0;
        AnswerOutput::Progress progress = AnswerOutput::Progress::Blocked;
        for (int turns = 0; turns < 3 && progress == AnswerOutput::Progress::Blocked; ++turns) {
            uint64_t now = 0;
            progress = output.Send(socket, now);
            sent += now;
        }
        ASSERT_EQ(progress, AnswerOutput::Progress::Done);
        const std::string received = Received();
        EXPECT_EQ(received, "HEAD\r\n\r\n" + c.body);
        EXPECT_EQ(sent, received.size());
        EXPECT_EQ(output.Intact(), c.intact);
        EXPECT_EQ(output.attached(), c.attachment.has_value());
    }
}

// Pieces of the given texts, one per call.
class Pieces : public GeneratedBody {
public:
    explicit Pieces(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}
    std::string_view NextPiece() override { return next_ < pieces_.size() ? pieces_[next_++] : std::string_view(); }

private:
    std::vector<std::string> pieces_;
    size_t next_ = 0;
};

// A piece per Send, each framed as the head said; the last chunk follows
// the last piece, though the body was ended before the first was made.
TEST_F(AnswerOutputTest, AGeneratedBodyGoesOutAPieceAtATime)
{
    struct Case {
        int line;
        Framing framing;
        std::vector<std::string> pieces;
        std::string body;  // as sent, after "X" written behind the head
        bool intact;
    } cases[] = {
        {__LINE__, Framing::Chunked(), {"abc", "de"}, "1\r\nX\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", true},
        {__LINE__, Framing::Chunked(), {}, "1\r\nX\r\n0\r\n\r\n", true},
        {__LINE__, Framing::UntilClose(), {"abc", "de"}, "Xabcde", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        AnswerOutput output(16);
        output.AppendHead("HEAD\r\n\r\n");
        output.StartBody(c.framing);
        output.AppendBody("X");
        output.AttachGenerated(std::make_unique<Pieces>(c.pieces));
        output.EndBody();
        EXPECT_TRUE(output.attached());
        uint64_t sent = 0;
        for (size_t piece = 0; piece < c.pieces.size(); ++piece) {
            uint64_t now = 0;
            ASSERT_EQ(output.Send(socket, now), AnswerOutput::Progress::Blocked) << piece;
            sent += now;
            EXPECT_FALSE(output.Intact());
        }
        uint64_t now = 0;
        ASSERT_EQ(output.Send(socket, now), AnswerOutput::Progress::Done);
        sent += now;
        const std::string received = Received();
        EXPECT_EQ(received, "HEAD\r\n\r\n" + c.body);
        EXPECT_EQ(sent, received.size());
        EXPECT_EQ(output.Intact(), c.intact);
    }
}

// A body that cannot be made whole (a file of an archive unreadable
// halfway) is cut off: what was made goes out, the last chunk never does,
// so the client cannot take the part for the whole.
TEST_F(AnswerOutputTest, AGeneratedBodyThatFailsEndsWithoutItsLastChunk)
{
    class Failing : public Pieces {
    public:
        using Pieces::Pieces;
        bool Failed() const override { return true; }
    };
    AnswerOutput output(16);
    output.StartBody(Framing::Chunked());
    output.AttachGenerated(std::make_unique<Failing>(std::vector<std::string>{"abc"}));
    output.EndBody();
    uint64_t sent = 0;
    ASSERT_EQ(output.Send(socket, sent), AnswerOutput::Progress::Blocked);
    EXPECT_EQ(output.Send(socket, sent), AnswerOutput::Progress::Failed);
    EXPECT_EQ(Received(), "3\r\nabc\r\n");
    EXPECT_FALSE(output.Intact());
}

TEST_F(AnswerOutputTest, AnAnswerNotEndedIsNotIntact)
{
    AnswerOutput output(16);
    output.StartBody(Framing::Length(0));
    uint64_t sent = 0;
    EXPECT_EQ(output.Send(socket, sent), AnswerOutput::Progress::Done);
    EXPECT_FALSE(output.Intact());
    output.EndBody();
    EXPECT_TRUE(output.Intact());
}

TEST_F(AnswerOutputTest, AFullSocketIsWaitedForAndTheRestFollows)
{
    std::string file(3 << 20, 'f');
    for (size_t i = 0; i < file.size(); i += 4096)
        file[i] = static_cast<char>('a' + i / 4096 % 26);
    for (Framing framing : {Framing::Length(file.size() + 4), Framing::Chunked()}) {
        AnswerOutput output(16);
        output.AppendHead("HEAD\r\n\r\n");
        output.StartBody(framing);
        output.AppendBody("head");
        output.Attach(FileHolding(file, 0), AnswerOutput::kToTheEnd);
        output.EndBody();
        std::string received;
        uint64_t total = 0;
        for (int turns = 0; turns < 10000; ++turns) {
            uint64_t sent = 0;
            AnswerOutput::Progress progress = output.Send(socket, sent);
            total += sent;
            ASSERT_NE(progress, AnswerOutput::Progress::Failed);
            received += Received();
            if (progress == AnswerOutput::Progress::Done)
                break;
        }
        received += Received();
        EXPECT_EQ(total, received.size());
        EXPECT_TRUE(output.Intact());
        const std::string body = framing.kind == Framing::Kind::Chunked
                                     ? "4\r\nhead\r\n300000\r\n" + file + "\r\n0\r\n\r\n"
                                     : "head" + file;
        EXPECT_TRUE(received == "HEAD\r\n\r\n" + body) << received.size() << " bytes";
    }
}

// An idle connection's buffer shrinks back; bytes still waiting are never
// lost to it.
TEST_F(AnswerOutputTest, ShrinkingKeepsWhatWaitsToBeSent)
{
    const std::string big(100000, 'b');
    AnswerOutput output(16);
    for (int answer = 0; answer < 2; ++answer) {
        output.Clear();
        output.StartBody(Framing::Length(big.size()));
        output.AppendBody(big);
        output.EndBody();
        output.Shrink();
        std::string received;
        uint64_t sent = 0;
        for (int turns = 0; turns < 1000 && output.Send(socket, sent) != AnswerOutput::Progress::Done; ++turns)
            received += Received();
        received += Received();
        EXPECT_TRUE(received == big) << received.size();
        output.Shrink();
    }
}

TEST_F(AnswerOutputTest, AClientGoneFailsTheSend)
{
    AnswerOutput output(16);
    output.StartBody(Framing::Length(3));
    output.AppendBody("abc");
    output.EndBody();
    peer.reset();
    uint64_t sent = 0;
    EXPECT_EQ(output.Send(socket, sent), AnswerOutput::Progress::Failed);
}

}  // namespace
