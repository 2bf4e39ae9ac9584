/*
 * Decodes a chunked request body across any number of Feed calls. The state and counters live in
 * the object, so the input may break at any byte. Feed copies chunk data in runs and passes every
 * other byte to Step, the state machine for size lines, line ends and trailers. EndSizeLine closes
 * a size line and chooses between the chunk's data and the trailers.
 */
#include "server/engine/chunked_body.h"

#include "server/engine/limits.h"
#include "support/url.h"

#include <algorithm>

ChunkedBody::Result ChunkedBody::Feed(std::string_view input, size_t& used, uint64_t maxBodyBytes, std::string& data)
{
    // Feeding stops at Done, so bytes after the body's end are left out of `used` for the caller.
    used = 0;
    while (used < input.size() && state_ != State::Done) {
        if (state_ == State::Data) {
            // Data is copied in runs, not byte by byte.
            size_t run = static_cast<size_t>(std::min<uint64_t>(chunkBytes_, input.size() - used));
            data.append(input.substr(used, run));
            used += run;
            chunkBytes_ -= run;
            bytesDecoded_ += run;
            if (chunkBytes_ == 0)
                state_ = State::DataCr;
            continue;
        }
        Result result = Step(input[used++], maxBodyBytes);
        if (result != Result::Again)
            return result;
    }
    return state_ == State::Done ? Result::Done : Result::Again;
}

ChunkedBody::Result ChunkedBody::Step(char c, uint64_t maxBodyBytes)
{
    switch (state_) {
    case State::Size:
        // Digits build the size: "1a" gives 1, then 1 * 16 + 10 = 26.
        if (int digit = HexValue(c); digit >= 0) {
            chunkBytes_ = chunkBytes_ * 16 + static_cast<uint64_t>(digit);
            sizeDigits_ = true;
            // Checked per digit, so the size never overflows.
            return bytesDecoded_ + chunkBytes_ > maxBodyBytes ? Result::TooBig : Result::Again;
        }
        // A line that starts with anything but a hex digit is refused, and so is an empty size
        // line.
        if (!sizeDigits_)
            return Result::Invalid;
        if (c == ';' || c == ' ' || c == '\t') {
            state_ = State::Extension;
            return Result::Again;
        }
        if (c == '\r') {
            state_ = State::SizeLf;
            return Result::Again;
        }
        return c == '\n' ? EndSizeLine() : Result::Invalid;
    case State::Extension:
        if (c == '\n')
            return EndSizeLine();
        if (c == '\r') {
            state_ = State::SizeLf;
            return Result::Again;
        }
        // Extension bytes are counted against the limit but never stored.
        if (c == '\0' || ++metadataBytes_ > limits::kMaxChunkMetadataBytes)
            return Result::Invalid;
        return Result::Again;
    case State::SizeLf:
        return c == '\n' ? EndSizeLine() : Result::Invalid;
    // After a chunk's data comes CR LF or a lone LF. Any other byte falls through to the LF check
    // and is refused.
    case State::DataCr:
        if (c == '\r') {
            state_ = State::DataLf;
            return Result::Again;
        }
        [[fallthrough]];
    case State::DataLf:
        if (c != '\n')
            return Result::Invalid;
        // chunkBytes_ is 0 again here, so the next size starts from nothing.
        state_ = State::Size;
        return Result::Again;
    case State::TrailerStart:
        if (c == '\r') {
            state_ = State::EndLf;
            return Result::Again;
        }
        if (c == '\n') {
            state_ = State::Done;
            return Result::Done;
        }
        // Any other byte begins a trailer line and is handled below as that line's first byte.
        state_ = State::Trailer;
        [[fallthrough]];
    // metadataBytes_ is reset only by EndSizeLine, so the limit covers all trailer lines together.
    case State::Trailer:
        if (c == '\n')
            state_ = State::TrailerStart;
        else if (c == '\r')
            state_ = State::TrailerLf;
        else if (c == '\0' || ++metadataBytes_ > limits::kMaxChunkMetadataBytes)
            return Result::Invalid;
        return Result::Again;
    case State::TrailerLf:
        if (c != '\n')
            return Result::Invalid;
        state_ = State::TrailerStart;
        return Result::Again;
    case State::EndLf:
        if (c != '\n')
            return Result::Invalid;
        state_ = State::Done;
        return Result::Done;
    // Feed copies Data itself and stops at Done, so neither state reaches Step.
    case State::Data:
    case State::Done:
        break;
    }
    return Result::Again;
}

ChunkedBody::Result ChunkedBody::EndSizeLine()
{
    sizeDigits_ = false;
    metadataBytes_ = 0;
    // Size 0 marks the last chunk, so the trailers follow, and chunkBytes_ stays 0 for
    // bytesAnnounced.
    state_ = chunkBytes_ == 0 ? State::TrailerStart : State::Data;
    return Result::Again;
}
