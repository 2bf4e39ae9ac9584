// Shaping text for the files and messages: cuts that never split a UTF-8
// character, and uniform line ends.
#pragma once

#include <string>
#include <string_view>

// Whether a byte begins a character (a UTF-8 continuation byte does not).
inline bool StartsCharacter(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// The characters of `text` (code points; bytes that do not start a UTF-8
// sequence count as characters of their own).
inline size_t CharCount(std::string_view text)
{
    size_t chars = 0;
    for (char byte : text)
        chars += StartsCharacter(byte) ? 1 : 0;
    return chars;
}

// The first `maxChars` characters of `text`, counted as CharCount does.
inline std::string CutToChars(std::string_view text, size_t maxChars)
{
    size_t chars = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        if (StartsCharacter(text[at]) && chars++ == maxChars)
            return std::string(text.substr(0, at));
    }
    return std::string(text);
}

// Every line end (CR LF, LF or a lone CR) as CR LF.
inline std::string WithCrLfLineEnds(std::string_view text)
{
    std::string result;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\r' || text[at] == '\n') {
            result += "\r\n";
            if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
                ++at;
        } else {
            result += text[at];
        }
    }
    return result;
}
