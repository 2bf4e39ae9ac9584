/*
 * Splits text into views that point into it, each ending after a line feed or at maxChars;
 * "abcde\n" with 4 gives "abcd", "e\n".
 */
#include "site/line_pieces.h"

#include <algorithm>

std::vector<std::string_view> LinePieces(std::string_view text, size_t maxChars)
{
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        size_t newline = text.find('\n');
        size_t length = std::min(newline == std::string_view::npos ? text.size() : newline + 1, maxChars);
        pieces.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return pieces;
}
