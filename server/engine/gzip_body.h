// A body sent gzip-compressed (RFC 1952) while it is made: the pieces of
// another body are deflated as the client takes the output, so memory holds
// a piece of each and zlib's state (about 270 KiB), whatever the length.
#pragma once

#include "server/engine/generated_body.h"

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <vector>

class GzipBody : public GeneratedBody {
public:
    // `sizeHint`, the source's length when known (0 when not), lets a
    // short body use a smaller window and less memory, as nginx does.
    explicit GzipBody(std::unique_ptr<GeneratedBody> source, uint64_t sizeHint = 0);
    ~GzipBody() override;
    GzipBody(const GzipBody&) = delete;
    GzipBody& operator=(const GzipBody&) = delete;

    std::string_view NextPiece() override;
    bool Failed() const override { return failed_; }

private:
    bool TakeSourcePiece();

    std::unique_ptr<GeneratedBody> source_;
    z_stream stream_{};
    std::vector<char> piece_;
    bool sourceEnded_ = false;
    bool finished_ = false;
    bool failed_ = false;
};
