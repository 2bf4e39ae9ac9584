#include "server/engine/gzip_body.h"

#include "server/engine/limits.h"

#include <algorithm>

namespace {

// zlib's largest window and its default memory level; added to the window
// bits, 16 asks for a gzip header and trailer around the data.
constexpr int kMaxWindowBits = 15;
constexpr int kMaxMemoryLevel = 8;
constexpr int kGzipWrapper = 16;

struct DeflateSizes {
    int windowBits = kMaxWindowBits;
    int memoryLevel = kMaxMemoryLevel;
};

// A window no bigger than twice the body, and the hash tables shrunk with
// it: a page of a few KiB then costs zlib a quarter of its usual memory to
// set up, and compresses just as well.
DeflateSizes SizesFor(uint64_t sizeHint)
{
    DeflateSizes sizes;
    if (sizeHint == 0)
        return sizes;
    while (sizes.windowBits > 9 && sizeHint < (uint64_t(1) << (sizes.windowBits - 1))) {
        --sizes.windowBits;
        sizes.memoryLevel = std::max(1, sizes.memoryLevel - 1);
    }
    return sizes;
}

}  // namespace

GzipBody::GzipBody(std::unique_ptr<GeneratedBody> source, uint64_t sizeHint)
    : source_(std::move(source)), piece_(limits::kCompressedPieceBytes)
{
    const DeflateSizes sizes = SizesFor(sizeHint);
    failed_ = ::deflateInit2(&stream_, limits::kGzipLevel, Z_DEFLATED, sizes.windowBits + kGzipWrapper,
                             sizes.memoryLevel, Z_DEFAULT_STRATEGY) != Z_OK;
}

GzipBody::~GzipBody()
{
    ::deflateEnd(&stream_);  // harmless on a stream that never began
}

// The source's next piece as the input; false once it has none (failed_
// tells whether it ended whole).
bool GzipBody::TakeSourcePiece()
{
    std::string_view in = source_->NextPiece();
    if (in.empty()) {
        sourceEnded_ = true;
        failed_ = source_->Failed();
        return false;
    }
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream_.avail_in = static_cast<uInt>(in.size());
    return true;
}

// Fills a piece, reading the source as deflate asks for more; a shorter
// piece only at the end.
std::string_view GzipBody::NextPiece()
{
    if (finished_ || failed_)
        return {};
    stream_.next_out = reinterpret_cast<Bytef*>(piece_.data());
    stream_.avail_out = static_cast<uInt>(piece_.size());
    while (stream_.avail_out > 0) {
        if (stream_.avail_in == 0 && !sourceEnded_ && !TakeSourcePiece() && failed_)
            return {};
        int result = ::deflate(&stream_, sourceEnded_ ? Z_FINISH : Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            finished_ = true;
            break;
        }
        if (result != Z_OK && result != Z_BUF_ERROR) {
            failed_ = true;
            return {};
        }
    }
    return {piece_.data(), piece_.size() - stream_.avail_out};
}
