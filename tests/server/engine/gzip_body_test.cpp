// Bodies compressed on their way out: read back by zlib they are the
// source's bytes, whatever the pieces; a source that fails fails them.
#include "server/engine/gzip_body.h"

#include "server/engine/file_slices.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <zlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The given pieces, then a failure when asked to fail.
class Pieces : public GeneratedBody {
public:
    Pieces(std::vector<std::string> pieces, bool fails) : pieces_(std::move(pieces)), fails_(fails) {}
    std::string_view NextPiece() override { return next_ < pieces_.size() ? pieces_[next_++] : std::string_view(); }
    bool Failed() const override { return fails_ && next_ == pieces_.size(); }

private:
    std::vector<std::string> pieces_;
    size_t next_ = 0;
    bool fails_;
};

// Every piece, each checked to be no longer than a piece may be.
std::string Drain(GeneratedBody& body)
{
    std::string all;
    for (std::string_view piece; !(piece = body.NextPiece()).empty();) {
        EXPECT_LE(piece.size(), 64u * 1024);
        all += piece;
    }
    return all;
}

// zlib reading a gzip member, as a browser does; nothing when it cannot.
std::optional<std::string> Gunzip(const std::string& compressed)
{
    z_stream stream{};
    if (::inflateInit2(&stream, 15 + 16) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::string out;
    char buffer[65536];
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = ::inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
    ::inflateEnd(&stream);
    return whole ? std::optional<std::string>(out) : std::nullopt;
}

std::string Text(size_t bytes)
{
    std::string text;
    for (size_t line = 0; text.size() < bytes; ++line)
        text += "<tr><td>entry " + std::to_string(line * 7919 % 100003) + "</td></tr>\n";
    text.resize(bytes);
    return text;
}

}  // namespace

TEST(GzipBody, ReadsBackAsTheSourceWhateverItsPieces)
{
    const std::string big = Text(3 << 20);
    struct Case {
        int line;
        std::vector<std::string> pieces;
        uint64_t sizeHint;  // a smaller window for a short body; a wrong hint costs ratio, never bytes
    } cases[] = {
        {__LINE__, {}, 0},
        {__LINE__, {"a"}, 1},
        {__LINE__, {"<html>", "", "</html>"}, 0},  // an empty piece ends the source
        {__LINE__, {big}, big.size()},
        {__LINE__, {big.substr(0, 100), big.substr(100, 70000), big.substr(70100)}, 0},
        {__LINE__, {big}, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string expected;
        for (const std::string& piece : c.pieces) {
            if (piece.empty())
                break;
            expected += piece;
        }
        GzipBody body(std::make_unique<Pieces>(c.pieces, false), c.sizeHint);
        std::optional<std::string> back = Gunzip(Drain(body));
        EXPECT_FALSE(body.Failed());
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, expected);
    }
}

TEST(GzipBody, ASourceThatFailsLeavesItUnfinished)
{
    GzipBody body(std::make_unique<Pieces>(std::vector<std::string>{Text(200000)}, true));
    const std::string sent = Drain(body);
    EXPECT_TRUE(body.Failed());
    EXPECT_FALSE(Gunzip(sent));
}

TEST(FileSlices, AFileGivesItsBytesUpToTheLengthAndAShortOneFails)
{
    testing_support::TempFolder folder;
    const std::string content = Text(200000);
    testing_support::WriteText(folder / "page.html", content);
    for (uint64_t length : {uint64_t(0), uint64_t(5), uint64_t(200000), uint64_t(200001)}) {
        FileSlices slices(UniqueFd(::open((folder / "page.html").c_str(), O_RDONLY | O_CLOEXEC)), length);
        const std::string read = Drain(slices);
        EXPECT_EQ(read, content.substr(0, length)) << length;
        EXPECT_EQ(slices.Failed(), length > content.size()) << length;
    }
}
