// The files the program writes into the site and may write again (the
// pages and the scripts), each with a digest of what it wrote there last.
// A file that no longer matches its digest, or that the program never
// wrote, is someone else's: the program does not replace it unasked.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <string_view>

struct FileRead;

class WrittenFiles {
public:
    // Reads the record; a missing or unreadable one records nothing.
    explicit WrittenFiles(std::string recordPath);

    enum class Found { Nothing, AsWritten, Other };
    Found Look(const std::string& path) const;
    // Replaces the file whole (a reader meets the old or the new one) and
    // records it; a file that holds `text` already is only recorded. False
    // when it could not be written.
    bool Write(const std::string& path, std::string_view text, mode_t mode);
    enum class Outcome { Written, OtherKept, Failed };
    // Writes where nothing is or where the file is as the program wrote it
    // last; someone else's file stays unless it holds `text` already.
    Outcome WriteUnlessOther(const std::string& path, std::string_view text, mode_t mode);

private:
    // What `file`, read from `path`, is against the record.
    Found Judge(const std::string& path, const FileRead& file) const;
    // Writes `text` over `current` unless it holds it already, and records it.
    bool Store(const std::string& path, const FileRead& current, std::string_view text, mode_t mode);
    void Save() const;

    std::string recordPath_;
    std::map<std::string, std::string> digests_;  // path -> SHA-256 in hexadecimal
};

// What the record keeps of a file's content: its SHA-256 in hexadecimal.
std::string ContentDigest(std::string_view text);

// The profile's record, in the data folder.
WrittenFiles SiteWrittenFiles();
