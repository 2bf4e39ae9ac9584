// Reading the site's hand-editable list files the way they have always been
// read: in pieces of at most a fixed number of characters, a longer line
// being cut into several pieces that each count as a line.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// Each piece ends after a line feed or after `maxChars` characters.
std::vector<std::string_view> LinePieces(std::string_view text, size_t maxChars);
