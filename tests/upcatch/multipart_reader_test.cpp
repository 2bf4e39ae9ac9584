// The upload receiver's multipart reader: every body fed whole, one byte at
// a time and in uneven pieces must give the same parts and the same end.
#include "upcatch/multipart_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace upcatch;
using Status = MultipartReader::Status;

namespace {

// The parts as handed over, content pieces joined: "begin:<disposition>",
// "content:<bytes>", "end".
class Recorder : public MultipartReader::Parts {
public:
    explicit Recorder(int stopAtBegin = -1) : stopAtBegin_(stopAtBegin) {}
    bool Begin(std::string_view disposition) override
    {
        events.push_back("begin:" + std::string(disposition));
        return begun_++ != stopAtBegin_;
    }
    bool Content(std::string_view bytes) override
    {
        EXPECT_FALSE(bytes.empty());
        if (events.empty() || !events.back().starts_with("content:"))
            events.push_back("content:");
        events.back().append(bytes);
        return true;
    }
    bool End() override
    {
        events.push_back("end");
        return true;
    }

    std::vector<std::string> events;

private:
    int stopAtBegin_;
    int begun_ = 0;
};

struct Outcome {
    Status status;
    std::vector<std::string> events;
    bool operator==(const Outcome&) const = default;
};

// The body in pieces of `pieceBytes` (0: whole).
Outcome ReadInPieces(std::string_view body, size_t pieceBytes, int stopAtBegin = -1)
{
    Recorder recorder(stopAtBegin);
    MultipartReader reader(recorder);
    Status status = reader.Read({});
    for (size_t at = 0; at < body.size() && status == Status::NeedMore; at += pieceBytes ? pieceBytes : body.size())
        status = reader.Read(body.substr(at, pieceBytes ? pieceBytes : body.size()));
    return {status, recorder.events};
}

const std::string kDisposition = "Content-Disposition: form-data; name=\"attfile\"; filename=\"a.txt\"";
const std::string kField = "Content-Disposition: form-data; name=\"Attach.x\"";

}  // namespace

TEST(MultipartReader, PartsArriveAlikeHoweverTheBodyIsCut)
{
    const std::string begin = "begin:" + kDisposition;
    struct Case {
        int line;
        std::string body;
        Outcome expected;
    } cases[] = {
        {__LINE__,
         "--XyZ\r\n" + kDisposition + "\r\nContent-Type: text/plain\r\n\r\none\r\n--XyZ\r\n" + kField +
             "\r\n\r\nPost File\r\n--XyZ--\r\n",
         {Status::Done, {begin, "content:one", "end", "begin:" + kField, "content:Post File", "end"}}},
        {__LINE__, "--XyZ\r\n" + kDisposition + "\r\n\r\n\r\n--XyZ--", {Status::Done, {begin, "end"}}},
        // Near misses of the delimiter are content: LF alone, a shorter boundary, no line end before.
        {__LINE__,
         "--XyZ\r\n" + kDisposition + "\r\n\r\n-- a\n--XyZ\r\n--Xy\r\n--XyQ--XyZ\r\r\n--XyZ--",
         {Status::Done, {begin, "content:-- a\n--XyZ\r\n--Xy\r\n--XyQ--XyZ\r", "end"}}},
        // Header names ignore case; lines may end in LF alone; a part may lack the disposition.
        {__LINE__,
         "--XyZ\ncontent-type: x\ncontent-DISPOSITION: form-data; name=\"f\"\n\nx\r\n--XyZ\r\nX-Other: 1\r\n\r\n"
         "y\r\n--XyZ--",
         {Status::Done,
          {"begin:content-DISPOSITION: form-data; name=\"f\"", "content:x", "end", "begin:", "content:y", "end"}}},
        // Padding after a delimiter; the epilogue is not read.
        {__LINE__,
         "--XyZ \t\r\n" + kDisposition + "\r\n\r\nz\r\n--XyZ \t\r\n\r\n\r\n--XyZ--\r\nepilogue --XyZ junk",
         {Status::Done, {begin, "content:z", "end", "begin:", "end"}}},
        // Cut short: what arrived of the content is handed over, up to where a delimiter could begin.
        {__LINE__,
         "--XyZ\r\n" + kDisposition + "\r\n\r\n0123456789\r\n--Xy",
         {Status::NeedMore, {begin, "content:0123456789"}}},
        {__LINE__, "--XyZ\r\n" + kDisposition + "\r\n\r\n0123456789", {Status::NeedMore, {begin, "content:0123"}}},
        {__LINE__, "--XyZ\r\n" + kDisposition, {Status::NeedMore, {}}},
        {__LINE__, "--XyZ\r\n" + kDisposition + "\r\n\r\n\r\n--XyZ", {Status::NeedMore, {begin, "end"}}},
        {__LINE__, "--XyZ\r\n" + kDisposition + "\r\n\r\n\r\n--XyZ-", {Status::NeedMore, {begin, "end"}}},
        {__LINE__, "", {Status::NeedMore, {}}},
        // Not multipart as the first line opens it.
        {__LINE__, "hello\r\nworld\r\n", {Status::Malformed, {}}},
        {__LINE__, "--\r\n" + kDisposition + "\r\n\r\nx\r\n--\r\n", {Status::Malformed, {}}},
        {__LINE__, "--" + std::string(60, 'b') + "\r\n", {Status::Malformed, {}}},
        {__LINE__, "--" + std::string(61, 'b') + "\r\n", {Status::Malformed, {}}},
        {__LINE__, "--" + std::string(64, 'b'), {Status::Malformed, {}}},
        {__LINE__, "--XyZ\r\nX: " + std::string(2043, 'h') + "\r\n\r\n", {Status::Malformed, {}}},
        {__LINE__,
         "--XyZ\r\n" + kDisposition + "\r\n\r\nx\r\n--XyZjunk\r\n",
         {Status::Malformed, {begin, "content:x", "end"}}},
    };
    for (const Case& c : cases) {
        for (size_t piece : {size_t(0), size_t(1), size_t(2), size_t(5), size_t(7)})
            EXPECT_EQ(ReadInPieces(c.body, piece), c.expected) << c.line << " in pieces of " << piece;
    }
    // The longest lines that fit.
    std::string longest = "--" + std::string(59, 'b') + "\r\nX: " + std::string(2042, 'h') + "\r\n\r\n";
    EXPECT_EQ(ReadInPieces(longest, 0), (Outcome{Status::NeedMore, {"begin:"}}));
}

TEST(MultipartReader, ContentIsHandedOverAsItArrives)
{
    Recorder recorder;
    MultipartReader reader(recorder);
    ASSERT_EQ(reader.Read("--XyZ\r\n" + kDisposition + "\r\n\r\n"), Status::NeedMore);
    const std::string megabyte(1 << 20, 'm');
    const size_t prefix = std::string("content:").size();
    size_t handedOver = 0;
    for (size_t i = 1; i <= 8; ++i) {
        ASSERT_EQ(reader.Read(megabyte), Status::NeedMore);
        handedOver += recorder.events.back().size() - prefix;
        recorder.events.back().resize(prefix);
        // All but what could be the start of a delimiter ("\r\n--XyZ" less a byte).
        EXPECT_EQ(handedOver, i * megabyte.size() - 6);
    }
}

TEST(MultipartReader, AnAnswerOfFalseStopsTheReading)
{
    std::string body = "--XyZ\r\n" + kField + "\r\n\r\nPost File\r\n--XyZ\r\n" + kDisposition + "\r\n\r\nx\r\n--XyZ--";
    for (size_t piece : {size_t(0), size_t(1)})
        EXPECT_EQ(ReadInPieces(body, piece, 1),
                  (Outcome{Status::Stopped, {"begin:" + kField, "content:Post File", "end", "begin:" + kDisposition}}))
            << piece;

    Recorder recorder(0);
    MultipartReader reader(recorder);
    EXPECT_EQ(reader.Read(body), Status::Stopped);
    EXPECT_EQ(reader.Read(body), Status::Stopped);
    EXPECT_EQ(recorder.events.size(), 1u);
}
