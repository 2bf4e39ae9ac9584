// The chunked transfer coding of a request body (RFC 9112, section 7.1),
// decoded as its bytes arrive: sizes in hexadecimal, each chunk's data
// after its size line, a last chunk of size 0, then trailer lines (read
// and dropped) up to an empty line. Chunk extensions are skipped. A lone
// LF ends a line as CR LF does, as it does in the header block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class ChunkedBody {
public:
    enum class Result { Again, Done, Invalid, TooBig };

    // Decodes what it can of `input` and sets `used` to the bytes taken.
    // TooBig as soon as the data would pass `maxBodyBytes`.
    Result Feed(std::string_view input, size_t& used, size_t maxBodyBytes);
    // The data decoded so far.
    const std::string& body() const { return body_; }
    // After TooBig: the size the body would have had at least.
    uint64_t bytesAnnounced() const { return body_.size() + chunkBytes_; }

private:
    enum class State { Size, Extension, SizeLf, Data, DataCr, DataLf, TrailerStart, Trailer, EndLf, Done };

    Result Step(char c, size_t maxBodyBytes);
    Result EndSizeLine();

    State state_ = State::Size;
    uint64_t chunkBytes_ = 0;  // the size being read, then what is left of the chunk
    bool sizeDigits_ = false;
    size_t metadataBytes_ = 0;  // extensions of the current size line, and trailers
    std::string body_;
};
