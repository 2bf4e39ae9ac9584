// Placeholder replacement in text files.
#pragma once

#include <map>
#include <string>
#include <string_view>

using Replacements = std::map<std::string, std::string, std::less<>>;

// Every occurrence of a key (case-sensitive) becomes its value, in one pass
// from the front: where two keys start at the same place the longer wins,
// and text that a replacement inserts is never searched again, so a value
// may hold a key without being replaced a second time.
std::string ReplaceKeys(std::string_view text, const Replacements& replacements);

// Replaces the keys in the file at `path`, rewriting it in place. False when
// the file cannot be read or written.
bool ReplaceKeysInFile(const std::string& path, const Replacements& replacements);
