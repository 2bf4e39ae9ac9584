#include "upcatch/multipart_reader.h"

#include <algorithm>

namespace upcatch {

namespace {

constexpr std::string_view kDispositionName = "content-disposition:";

bool IsDispositionLine(std::string_view line)
{
    return line.size() >= kDispositionName.size() &&
           std::equal(kDispositionName.begin(), kDispositionName.end(), line.begin(),
                      [](char name, char c) { return name == (c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c); });
}

// Transport padding: what may stand between a delimiter and its line end.
bool OnlyBlanks(std::string_view text)
{
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

MultipartReader::Status MultipartReader::Read(std::string_view piece)
{
    if (status_ != Status::NeedMore)
        return status_;
    buffer_.append(piece);
    Step step = Step::Continue;
    while (step == Step::Continue) {
        switch (state_) {
        case State::OpeningLine:
            step = TakeOpeningLine();
            break;
        case State::HeaderLine:
            step = TakeHeaderLine();
            break;
        case State::Content:
            step = TakeContent();
            break;
        case State::AfterDelimiter:
            step = TakeDelimiterEnd();
            break;
        case State::Ended:
            step = Step::Done;
            break;
        }
    }
    switch (step) {
    case Step::Done:
        status_ = Status::Done;
        break;
    case Step::Malformed:
        status_ = Status::Malformed;
        break;
    case Step::Stopped:
        status_ = Status::Stopped;
        break;
    case Step::NeedMore:
    case Step::Continue:
        break;
    }
    // Taken bytes go once per piece, not once per part: a piece of many
    // small parts costs no more than one of a single part.
    buffer_.erase(0, status_ == Status::NeedMore ? taken_ : buffer_.size());
    taken_ = 0;
    return status_;
}

bool MultipartReader::NextLine(size_t maxBytes, std::string_view& line, bool& tooLong)
{
    std::string_view unread = Unread();
    size_t newline = unread.find('\n');
    if (newline == std::string_view::npos) {
        tooLong = unread.size() >= maxBytes;
        return false;
    }
    if (newline + 1 > maxBytes) {
        tooLong = true;
        return false;
    }
    line = unread.substr(0, newline);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    taken_ += newline + 1;
    return true;
}

// The first line is the delimiter that separates the parts, with any
// padding after it (a boundary never ends in a blank).
MultipartReader::Step MultipartReader::TakeOpeningLine()
{
    std::string_view line;
    bool tooLong = false;
    if (!NextLine(kMaxBoundaryLineBytes, line, tooLong))
        return tooLong ? Step::Malformed : Step::NeedMore;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    if (line.size() <= 2 || !line.starts_with("--"))
        return Step::Malformed;
    delimiter_.assign("\r\n").append(line);
    disposition_.clear();
    state_ = State::HeaderLine;
    return Step::Continue;
}

MultipartReader::Step MultipartReader::TakeHeaderLine()
{
    std::string_view line;
    bool tooLong = false;
    if (!NextLine(kMaxHeaderLineBytes, line, tooLong))
        return tooLong ? Step::Malformed : Step::NeedMore;
    if (line.empty()) {
        state_ = State::Content;
        return parts_.Begin(disposition_) ? Step::Continue : Step::Stopped;
    }
    if (disposition_.empty() && IsDispositionLine(line))
        disposition_.assign(line);
    return Step::Continue;
}

// Content is handed over up to where a delimiter could begin; the bytes
// that might be its start wait for the next piece.
MultipartReader::Step MultipartReader::TakeContent()
{
    std::string_view unread = Unread();
    size_t at = unread.find(delimiter_);
    if (at != std::string_view::npos) {
        if (at > 0 && !parts_.Content(unread.substr(0, at)))
            return Step::Stopped;
        taken_ += at + delimiter_.size();
        state_ = State::AfterDelimiter;
        return parts_.End() ? Step::Continue : Step::Stopped;
    }
    size_t ready = unread.size() - std::min(unread.size(), delimiter_.size() - 1);
    if (ready > 0 && !parts_.Content(unread.substr(0, ready)))
        return Step::Stopped;
    taken_ += ready;
    return Step::NeedMore;
}

// After a delimiter: "--" closes the body; otherwise padding and a line end
// lead to the next part's header.
MultipartReader::Step MultipartReader::TakeDelimiterEnd()
{
    std::string_view unread = Unread();
    if (unread.starts_with("--")) {
        state_ = State::Ended;
        return Step::Done;
    }
    if (unread.size() < 2 && (unread.empty() || unread[0] == '-'))
        return Step::NeedMore;
    std::string_view line;
    bool tooLong = false;
    if (!NextLine(kMaxHeaderLineBytes, line, tooLong))
        return tooLong ? Step::Malformed : Step::NeedMore;
    if (!OnlyBlanks(line))
        return Step::Malformed;
    disposition_.clear();
    state_ = State::HeaderLine;
    return Step::Continue;
}

}  // namespace upcatch
