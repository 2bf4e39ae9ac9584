/*
 * Replaces keys in a file's text in place. The whole file is read and scanned left to right for
 * the longest key at each position. The result is written back through the same descriptor, and
 * only when something changed.
 */
#include "support/file_srchrep.h"

#include "support/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// The longest key that starts at `at`, or nullptr.
const Replacements::value_type* KeyAt(std::string_view text, size_t at, const Replacements& replacements)
{
    const Replacements::value_type* found = nullptr;
    // Empty keys are skipped, since matching one would never advance the scan; among matches of
    // equal length the first in iteration order wins.
    for (const auto& entry : replacements)
        if (!entry.first.empty() && text.substr(at).starts_with(entry.first) &&
            (!found || entry.first.size() > found->first.size()))
            found = &entry;
    return found;
}

bool ReadAll(int fd, std::string& text)
{
    char chunk[16384];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got == 0)
            return true;
        if (got < 0)
            return false;
        text.append(chunk, size_t(got));
    }
}

bool WriteEverything(int fd, std::string_view text)
{
    while (!text.empty()) {
        ssize_t put = ::write(fd, text.data(), text.size());
        if (put <= 0)
            return false;
        text.remove_prefix(size_t(put));
    }
    return true;
}

}  // namespace

std::string ReplaceKeys(std::string_view text, const Replacements& replacements)
{
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        // Replacement text is not scanned again; with keys "a" and "ab", "abc" becomes the value
        // of "ab" followed by "c".
        if (const auto* entry = KeyAt(text, at, replacements)) {
            out += entry->second;
            at += entry->first.size();
        } else {
            out += text[at++];
        }
    }
    return out;
}

bool FileSrchrep(const std::string& path, const Replacements& replacements)
{
    UniqueFd file(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    std::string text;
    if (!file || !ReadAll(file.get(), text))
        return false;
    std::string replaced = ReplaceKeys(text, replacements);
    if (replaced == text)
        return true;
    // The file is rewound and truncated before the write, so a shorter result leaves none of the
    // old tail.
    return ::lseek(file.get(), 0, SEEK_SET) == 0 && ::ftruncate(file.get(), 0) == 0 &&
           WriteEverything(file.get(), replaced);
}
