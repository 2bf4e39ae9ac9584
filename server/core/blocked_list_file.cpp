#include "server/core/blocked_list_file.h"

#include "support/file_store.h"
#include "support/ip_prefix.h"
#include "support/text.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

namespace {

// The file holds no secret; it has always been readable by all.
constexpr mode_t kBlockFileMode = 0644;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Reads fields from the front of a piece the way the file has always been
// read: white space before each field, a word up to the next white space,
// a number as an optional sign and the digits that follow.
class FieldReader {
public:
    explicit FieldReader(std::string_view text) : text_(text) {}

    std::string Word()
    {
        SkipSpace();
        size_t begin = at_;
        while (at_ < text_.size() && !IsSpace(text_[at_]))
            ++at_;
        return std::string(text_.substr(begin, std::min(at_ - begin, kBlockWordChars)));
    }

    // False, and the value untouched, when no digits follow.
    bool Number(int32_t& value)
    {
        SkipSpace();
        size_t at = at_;
        bool negative = at < text_.size() && text_[at] == '-';
        if (at < text_.size() && (text_[at] == '-' || text_[at] == '+'))
            ++at;
        if (at >= text_.size() || text_[at] < '0' || text_[at] > '9')
            return false;
        int64_t magnitude = 0;
        for (; at < text_.size() && text_[at] >= '0' && text_[at] <= '9'; ++at)
            magnitude = std::min<int64_t>(magnitude * 10 + (text_[at] - '0'), int64_t(INT32_MAX) + 1);
        at_ = at;
        int64_t signedValue = negative ? -magnitude : std::min<int64_t>(magnitude, INT32_MAX);
        value = static_cast<int32_t>(signedValue);
        return true;
    }

private:
    void SkipSpace()
    {
        while (at_ < text_.size() && IsSpace(text_[at_]))
            ++at_;
    }

    std::string_view text_;
    size_t at_ = 0;
};

}  // namespace

std::optional<BlockLine> ParseBlockLine(std::string_view piece)
{
    piece = TrimView(piece);
    if (piece.empty())
        return std::nullopt;
    FieldReader fields(piece);
    BlockLine line;
    line.entry.address = fields.Word();
    line.entry.name = fields.Word();
    if (!(fields.Number(line.entry.start) && fields.Number(line.entry.duration)))
        line.fault = BlockLineFault::NoTimes;
    else if (!IpPrefix::Parse(line.entry.address))
        line.fault = BlockLineFault::NotAnAddress;
    return line;
}

std::string FormatBlockLine(const BlockEntry& entry)
{
    return entry.address + "\t" + entry.name + "\t" + std::to_string(entry.start) + "\t" +
           std::to_string(entry.duration) + "\r\n";
}

namespace {

// An entry active at `now` joins the entries; a piece without its times is
// kept as it stands; either is reported when something is wrong with it.
void TakePiece(BlockFileRead& file, std::string_view piece, size_t lineNumber, time_t now)
{
    std::optional<BlockLine> line = ParseBlockLine(piece);
    if (!line)
        return;
    std::string_view trimmed = TrimView(piece);
    if (line->fault == BlockLineFault::NoTimes)
        file.unread.push_back({std::string(trimmed), file.entries.size()});
    else if (IsActive(line->entry, now))
        file.entries.push_back(std::move(line->entry));
    else
        return;  // its time is up
    if (line->fault != BlockLineFault::None)
        file.problems.push_back({lineNumber, std::string(trimmed), line->fault});
}

}  // namespace

BlockFileRead ParseBlockFile(std::string_view text, time_t now)
{
    BlockFileRead file;
    for (size_t lineNumber = 1; !text.empty();) {
        // A piece ends after its line end, or after 255 characters.
        std::string_view piece = text.substr(0, std::min(text.find('\n'), kBlockLinePieceChars - 1) + 1);
        text.remove_prefix(piece.size());
        TakePiece(file, piece, lineNumber, now);
        if (piece.ends_with('\n'))
            ++lineNumber;
    }
    return file;
}

std::string FormatBlockFile(const BlockEntries& entries, const std::vector<UnreadBlockLine>& unread, time_t now)
{
    std::string text;
    auto next = unread.begin();
    auto writeUnreadUpTo = [&](size_t entriesBefore) {
        for (; next != unread.end() && next->entriesBefore <= entriesBefore; ++next)
            text += next->text + "\r\n";
    };
    for (size_t at = 0; at < entries.size(); ++at) {
        writeUnreadUpTo(at);
        if (IsActive(entries[at], now))
            text += FormatBlockLine(entries[at]);
    }
    writeUnreadUpTo(SIZE_MAX);
    return text;
}

std::string BlockLineProblemText(std::string_view path, const BlockLineProblem& problem)
{
    std::string text = std::string(path) + ":" + std::to_string(problem.lineNumber) + ": \"" + problem.text + "\"";
    switch (problem.fault) {
    case BlockLineFault::NoTimes:
        return text +
               " has no start and duration in seconds after the address and a name; the line is kept as it "
               "stands and blocks nobody";
    case BlockLineFault::NotAnAddress:
        return text +
               ": the address is neither an IP address nor a prefix (such as 192.0.2.7, 192.0.2.0/24 or "
               "2001:db8:1:2::/64); the entry blocks nobody";
    case BlockLineFault::None:
        break;
    }
    return text;
}

std::optional<FileIdentity> WriteBlockFile(const std::string& path, std::string_view text)
{
    if (::access(path.c_str(), W_OK) != 0 && errno != ENOENT)
        return std::nullopt;
    return ReplaceFile(path, text, kBlockFileMode);
}
