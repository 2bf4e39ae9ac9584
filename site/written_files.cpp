/*
 * Keeps a record file of SHA-256 digests, one per path the program wrote, so that a later write
 * can tell a file still as written from one changed or made by someone else. The constructor loads
 * the record, Judge compares a file's current bytes with its recorded digest, and Store replaces
 * the file when its content differs and then rewrites the whole record when the digest changed.
 * Write always stores; WriteUnlessOther judges the file first and keeps it when it is someone
 * else's and differs from the new text.
 */
#include "site/written_files.h"

#include "settings/data_files.h"
#include "support/file_store.h"

#include <nettle/sha2.h>

#include <algorithm>

namespace {

// Two hex characters per digest byte; a record line's digest field is this long, and its blank
// sits at exactly this index.
constexpr size_t kDigestChars = 2 * SHA256_DIGEST_SIZE;

bool IsDigest(std::string_view text)
{
    // Only lowercase hex counts, matching what ContentDigest writes; a line with uppercase digits
    // is dropped and its file then judged Other.
    return text.size() == kDigestChars && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

std::string ContentDigest(std::string_view text)
{
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t byte : digest) {
        // High nibble first, so the byte 0x3a gives "3a".
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    return hex;
}

// One line per file: the digest, a blank, the path. Lines that do not read
// so are dropped; their files then count as someone else's.
WrittenFiles::WrittenFiles(std::string recordPath) : recordPath_(std::move(recordPath))
{
    FileRead record = ReadWholeFile(recordPath_);
    std::string_view text = record.text;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // With no newline left the rest is taken as the last line, so a record without a trailing
        // newline still loads its final entry.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // The size check requires at least one path character after the blank; a later line for
        // the same path overwrites an earlier one.
        if (line.size() > kDigestChars + 1 && line[kDigestChars] == ' ' && IsDigest(line.substr(0, kDigestChars)))
            digests_[std::string(line.substr(kDigestChars + 1))] = line.substr(0, kDigestChars);
    }
}

WrittenFiles::Found WrittenFiles::Judge(const std::string& path, const FileRead& file) const
{
    if (file.status == ReadStatus::Missing)
        return Found::Nothing;
    auto recorded = digests_.find(path);
    // A file that exists but could not be read is never AsWritten, so it counts as Other.
    bool asWritten = file.status == ReadStatus::Ok && recorded != digests_.end() &&
                     recorded->second == ContentDigest(file.text);
    return asWritten ? Found::AsWritten : Found::Other;
}

WrittenFiles::Found WrittenFiles::Look(const std::string& path) const
{
    return Judge(path, ReadWholeFile(path));
}

bool WrittenFiles::Store(const std::string& path, const FileRead& current, std::string_view text, mode_t mode)
{
    // When the bytes already match, nothing is written and `mode` is not applied; the record is
    // still updated below.
    bool holdsText = current.status == ReadStatus::Ok && current.text == text;
    if (!holdsText && !ReplaceFile(path, text, mode))
        return false;
    std::string digest = ContentDigest(text);
    // The record is saved only when the digest changes, so writing the same text again does not
    // rewrite it.
    if (digests_[path] != digest) {
        digests_[path] = std::move(digest);
        Save();
    }
    return true;
}

bool WrittenFiles::Write(const std::string& path, std::string_view text, mode_t mode)
{
    return Store(path, ReadWholeFile(path), text, mode);
}

WrittenFiles::Outcome WrittenFiles::WriteUnlessOther(const std::string& path, std::string_view text, mode_t mode)
{
    FileRead file = ReadWholeFile(path);
    bool holdsText = file.status == ReadStatus::Ok && file.text == text;
    // Someone else's file that already holds the text falls through to Store, which only records
    // it, so from then on it counts as AsWritten.
    if (Judge(path, file) == Found::Other && !holdsText)
        return Outcome::OtherKept;
    return Store(path, file, text, mode) ? Outcome::Written : Outcome::Failed;
}

void WrittenFiles::Save() const
{
    std::string text;
    for (const auto& [path, digest] : digests_)
        if (path.find('\n') == std::string::npos)
            text.append(digest).append(" ").append(path).append("\n");
    // The result is not checked; when the save fails the old record stays on disk.
    ReplaceFile(recordPath_, text);
}

WrittenFiles SiteWrittenFiles()
{
    return WrittenFiles(WrittenFilesPath());
}
