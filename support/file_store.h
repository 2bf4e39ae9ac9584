// Whole-file reads and writes for the program's own small data files
// (settings, passwords, lists): a file is read in one go together with its
// identity, and replaced atomically so that readers never meet half a file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

// Files we create may hold secrets: owner only.
inline constexpr mode_t kPrivateFileMode = 0600;
inline constexpr mode_t kPrivateFolderMode = 0700;

// What tells one version of a file from another without reading it.
struct FileIdentity {
    ino_t inode = 0;
    off_t size = 0;
    timespec mtime{};

    bool operator==(const FileIdentity& other) const
    {
        return inode == other.inode && size == other.size && mtime.tv_sec == other.mtime.tv_sec &&
               mtime.tv_nsec == other.mtime.tv_nsec;
    }
};

inline constexpr FileIdentity kNoFile{};

FileIdentity IdentityOf(const struct stat& st);
// kNoFile when nothing is at the path.
FileIdentity CurrentIdentity(const std::string& path);

// NotRegular and TooBig only when a read is bounded (see ReadWholeFile).
enum class ReadStatus { Ok, Missing, Failed, NotRegular, TooBig };

struct FileRead {
    ReadStatus status = ReadStatus::Failed;
    std::string text;
    FileIdentity identity = kNoFile;
    mode_t mode = kPrivateFileMode;
};

FileRead ReadWholeFile(const std::string& path);
// The same for a file that must be a regular one of at most `maxBytes`:
// anything else (a device, a FIFO, a folder, a larger file) is not read.
// A FIFO without a writer does not hold the call up.
FileRead ReadWholeFile(const std::string& path, size_t maxBytes);
// write(2) until all of `text` is out; false on an error.
bool WriteAll(int fd, std::string_view text);
// mkdir -p with kPrivateFolderMode; an existing non-folder on the way fails.
bool MakeFolders(const std::string& folder);

// Writes `text` beside `path`, flushes it to disk and renames it over `path`,
// so readers see the old file or the new one, never a part. The identity of
// the new file, or nothing on failure (with no temporary file left behind).
std::optional<FileIdentity> ReplaceFile(const std::string& path, std::string_view text, mode_t mode = kPrivateFileMode);
