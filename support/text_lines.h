// Walking a text file line by line while keeping what writing it back
// needs: its byte-order mark and each line's own ending.
#pragma once

#include <string_view>

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Takes a UTF-8 byte-order mark off the front of `text` and returns it, or
// "" when there is none.
inline std::string_view TakeByteOrderMark(std::string_view& text)
{
    if (!text.starts_with(kUtf8Bom))
        return {};
    text.remove_prefix(kUtf8Bom.size());
    return kUtf8Bom;
}

// Takes the next line off `text`: `line` without its ending, `eol` the
// ending itself ("\r\n", "\n", or "" for a last line that has none). False
// once `text` is used up.
inline bool TakeLine(std::string_view& text, std::string_view& line, std::string_view& eol)
{
    if (text.empty())
        return false;
    size_t newline = text.find('\n');
    if (newline == std::string_view::npos) {
        line = text;
        eol = {};
        text = {};
        return true;
    }
    line = text.substr(0, newline);
    eol = text.substr(newline, 1);
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
        eol = text.substr(newline - 1, 2);
    }
    text.remove_prefix(newline + 1);
    return true;
}

inline bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}
