// File and folder helpers on "/"-separated paths.
#pragma once

#include "support/unique_fd.h"

#include <sys/types.h>

#include <string>
#include <string_view>

bool FileExists(const std::string& path);  // anything at the path
bool IsDirectory(const std::string& path);
// Creates the last level only, when the path is not already a folder.
bool MakeDirectory(const std::string& path);
// Makes the folder and every missing folder above it, each with `mode`.
// False, with errno set, when one cannot be made.
bool MakeDirectories(const std::string& path, mode_t mode);
// Text after the last "/".
std::string_view ExtractFileName(std::string_view path);
// Text up to and including the last "/"; empty when there is none.
std::string_view ExtractDirectory(std::string_view path);
// Text after the last "." of the file name, without the dot.
std::string_view ExtractFileExt(std::string_view path);
// "a/" + "b" and "a" + "b" both give "a/b".
std::string JoinPath(std::string_view folder, std::string_view name);

// The absolute path with every link, "." and ".." resolved; empty when it
// does not exist.
std::string RealPath(const std::string& path);
// Opens `relative` ("." for the folder itself) below the folder descriptor
// (AT_FDCWD: the current folder) with open(2)'s `flags`, following links
// as open(2) does but never the magic links of /proc, which lead to what
// another descriptor holds rather than to a name. Invalid when it cannot.
UniqueFd OpenFollowingLinks(int folder, const std::string& relative, int flags);
// Opens `relative` below the folder descriptor as OpenFollowingLinks does,
// but only when no link at all is met on the way and nothing leads out of
// the folder (ELOOP or EXDEV otherwise): what it opens lies where the
// folder does, followed by `relative`.
UniqueFd OpenBeneathWithoutLinks(int folder, const std::string& relative, int flags);
// Where the opened file or folder lies now, every link resolved: the path
// it had when it has since been removed. Empty when unknown.
std::string PathOfDescriptor(int fd);
// True when `path` is `folder` (with or without a final "/") or lies inside
// it, by their text alone.
bool IsSameOrInside(std::string_view path, std::string_view folder);

// The system's temporary folder: $TMPDIR, else /tmp.
std::string TemporaryFolder();
// A new file in the folder, open for reading and writing, that has no name:
// it disappears when its last descriptor closes, whatever ends the process.
UniqueFd CreateUnnamedFile(const std::string& folder);
