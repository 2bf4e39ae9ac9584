/*
 * Replaces placeholders in one pass from the front: at each position KeyAt tries every key and
 * takes the longest that matches, otherwise one character is copied as is. ReplaceKeysInFile
 * applies this to a whole file and writes only when the text changed.
 */
#include "support/replace_keys.h"

#include "support/file_store.h"

namespace {

// The longest key that starts at `at`, or nullptr.
const Replacements::value_type* KeyAt(std::string_view text, size_t at, const Replacements& replacements)
{
    const Replacements::value_type* found = nullptr;
    // Every key is tried at every position, so the cost grows with text length times key count;
    // empty keys are skipped, because they would match everywhere without advancing.
    for (const auto& entry : replacements)
        if (!entry.first.empty() && text.substr(at).starts_with(entry.first) &&
            (!found || entry.first.size() > found->first.size()))
            found = &entry;
    return found;
}

}  // namespace

std::string ReplaceKeys(std::string_view text, const Replacements& replacements)
{
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        if (const auto* entry = KeyAt(text, at, replacements)) {
            out += entry->second;
            at += entry->first.size();
        } else {
            out += text[at++];
        }
    }
    return out;
}

bool ReplaceKeysInFile(const std::string& path, const Replacements& replacements)
{
    FileRead file = ReadWholeFile(path);
    if (file.status != ReadStatus::Ok)
        return false;
    std::string replaced = ReplaceKeys(file.text, replacements);
    // Replaced whole, so that a visitor never meets half a file.
    return replaced == file.text || ReplaceFile(path, replaced, file.mode).has_value();
}
