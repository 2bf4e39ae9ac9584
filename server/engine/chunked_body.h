// The chunked transfer coding of a request body (RFC 9112, section 7.1),
// decoded as its bytes arrive: sizes in hexadecimal, each chunk's data
// after its size line, a last chunk of size 0, then trailer lines (read
// and dropped) up to an empty line. Chunk extensions are skipped. A lone
// LF ends a line as CR LF does, as it does in the header block; a CR that
// no LF follows is refused, since a reader that takes it for a line end
// would see other chunks than we do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class ChunkedBody {
public:
    enum class Result { Again, Done, Invalid, TooBig };

    // Decodes what it can of `input`, appends the data to `data` and sets
    // `used` to the bytes taken. TooBig as soon as the body would pass
    // `maxBodyBytes`.
    Result Feed(std::string_view input, size_t& used, uint64_t maxBodyBytes, std::string& data);
    // After TooBig: the size the body would have had at least.
    uint64_t bytesAnnounced() const { return bytesDecoded_ + chunkBytes_; }

private:
    enum class State { Size, Extension, SizeLf, Data, DataCr, DataLf, TrailerStart, Trailer, TrailerLf, EndLf, Done };

    Result Step(char c, uint64_t maxBodyBytes);
    Result EndSizeLine();

    State state_ = State::Size;
    uint64_t chunkBytes_ = 0;  // the size being read, then what is left of the chunk
    uint64_t bytesDecoded_ = 0;
    bool sizeDigits_ = false;
    size_t metadataBytes_ = 0;  // extensions of the current size line, and trailers
};
