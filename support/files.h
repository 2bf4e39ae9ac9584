// File and folder helpers on "/"-separated paths.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

bool FileExists(const std::string& path);   // anything at the path
bool IsDirectory(const std::string& path);
// Creates the last level only, when the path is not already a folder.
bool MakeDirectory(const std::string& path);
// Text after the last "/".
std::string_view ExtractFileName(std::string_view path);
// Text up to and including the last "/"; empty when there is none.
std::string_view ExtractDirectory(std::string_view path);
// Text after the last "." of the file name, without the dot.
std::string_view ExtractFileExt(std::string_view path);
// "a/" + "b" and "a" + "b" both give "a/b".
std::string JoinPath(std::string_view folder, std::string_view name);

// What tells one version of a file from another: inode, size, last write.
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
// The identity of no file at all.
inline constexpr FileIdentity kNoFile{};
FileIdentity IdentityOf(const struct stat& st);
// kNoFile when there is nothing at the path or it cannot be examined.
FileIdentity CurrentIdentity(const std::string& path);

// Writes all of `text`, resuming after interruptions and partial writes.
bool WriteAll(int fd, std::string_view text);
