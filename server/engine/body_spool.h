// A request body received whole before its program starts (as nginx does
// in front of its back ends): held in memory while it is small, written to
// an unnamed file beyond that, so that a client sending slowly holds a
// socket and a file, never a program nor much memory.
#pragma once

#include "support/unique_fd.h"

#include <cstdint>
#include <string>
#include <string_view>

class BodySpool {
public:
    // The file, when one is needed, is made in `folder`.
    explicit BodySpool(std::string folder) : folder_(std::move(folder)) {}

    // False when the file cannot be made or written.
    bool Append(std::string_view bytes);
    uint64_t size() const { return size_; }
    bool spooled() const { return file_.valid(); }
    // The body while it is held in memory.
    std::string_view memory() const { return memory_; }
    // The body's file, at its start; invalid while the body is in memory.
    UniqueFd TakeFile();

private:
    std::string folder_;
    std::string memory_;
    UniqueFd file_;
    uint64_t size_ = 0;
};
