// Cutting UTF-8 text to a number of characters without splitting one.
#pragma once

#include <string>
#include <string_view>

// The first `maxChars` characters of `text` (code points; bytes that do not
// start a UTF-8 sequence count as characters of their own).
inline std::string CutToChars(std::string_view text, size_t maxChars)
{
    size_t chars = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        bool startsCharacter = (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
        if (startsCharacter && chars++ == maxChars)
            return std::string(text.substr(0, at));
    }
    return std::string(text);
}
