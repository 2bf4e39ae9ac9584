// A file's bytes as a generated body, a slice at a time from its position:
// for bodies that are transformed on their way out (compressed), which a
// file send without copying cannot carry.
#pragma once

#include "server/engine/generated_body.h"
#include "support/unique_fd.h"

#include <cstdint>
#include <vector>

class FileSlices : public GeneratedBody {
public:
    // At most `length` bytes, so that a file growing meanwhile gives no
    // more than it had when its answer began.
    FileSlices(UniqueFd file, uint64_t length);

    std::string_view NextPiece() override;
    bool Failed() const override { return failed_; }

private:
    UniqueFd file_;
    uint64_t left_;
    std::vector<char> slice_;
    bool failed_ = false;
};
