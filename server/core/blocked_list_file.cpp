#include "server/core/blocked_list_file.h"

#include "support/file_store.h"
#include "support/text.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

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

std::optional<BlockEntry> ParseBlockLine(std::string_view piece)
{
    piece = TrimView(piece);
    if (piece.empty())
        return std::nullopt;
    FieldReader fields(piece);
    BlockEntry entry;
    entry.address = fields.Word();
    entry.name = fields.Word();
    if (fields.Number(entry.start))
        fields.Number(entry.duration);
    return entry;
}

std::string FormatBlockLine(const BlockEntry& entry)
{
    return entry.address + "\t" + entry.name + "\t" + std::to_string(entry.start) + "\t" +
           std::to_string(entry.duration) + "\r\n";
}

BlockEntries ParseBlockText(std::string_view text, time_t now)
{
    BlockEntries entries;
    while (!text.empty()) {
        // A piece ends after its line end, or after 255 characters.
        size_t end = std::min(text.find('\n'), kBlockLinePieceChars - 1) + 1;
        std::optional<BlockEntry> entry = ParseBlockLine(text.substr(0, end));
        if (entry && IsActive(*entry, now))
            entries.push_back(std::move(*entry));
        text.remove_prefix(std::min(end, text.size()));
    }
    return entries;
}

std::string FormatBlockText(const BlockEntries& entries, time_t now)
{
    std::string text;
    for (const BlockEntry& entry : entries)
        if (IsActive(entry, now))
            text += FormatBlockLine(entry);
    return text;
}

std::optional<FileIdentity> WriteBlockFile(const std::string& path, std::string_view text)
{
    if (::access(path.c_str(), W_OK) != 0 && errno != ENOENT)
        return std::nullopt;
    return ReplaceFile(path, text, kBlockFileMode);
}
