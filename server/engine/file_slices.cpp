#include "server/engine/file_slices.h"

#include "server/engine/limits.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

FileSlices::FileSlices(UniqueFd file, uint64_t length)
    : file_(std::move(file)), left_(length), slice_(limits::kFileSliceBytes)
{
}

std::string_view FileSlices::NextPiece()
{
    if (left_ == 0 || failed_)
        return {};
    const auto wanted = static_cast<size_t>(std::min<uint64_t>(left_, slice_.size()));
    ssize_t got = 0;
    do
        got = ::read(file_.get(), slice_.data(), wanted);
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
        // A file cut short meanwhile ends its body early, as a failure:
        // the client must not take what it has for the whole.
        failed_ = true;
        left_ = 0;
        return {};
    }
    left_ -= static_cast<uint64_t>(got);
    return {slice_.data(), static_cast<size_t>(got)};
}
