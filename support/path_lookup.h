// Paths on disk for names that arrive in another case: request paths are
// lower-cased while the files of a site keep mixed-case names.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Folds "." and ".." components and repeated "/" away, by the text alone
// (links are not consulted). A leading and a trailing "/" are kept; ".." at
// the root stays there; a relative path keeps the ".." it cannot fold.
std::string NormalizePath(std::string_view path);
// The same, keeping the string itself when there is nothing to fold.
std::string NormalizePath(std::string&& path);
// Whether every component of a relative path is a name (none empty, "." or
// ".."), so that joined to a folder it reads as where it leads; a final "/"
// is allowed.
bool IsPlainRelativePath(std::string_view path);

// Whether a component of the "/"-separated path begins with "." (the
// hidden files and folders of Unix, such as ".git" or ".env").
bool HasHiddenComponent(std::string_view path);

// Names in a folder, "." and ".." left out, in byte order; empty when the
// folder cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);

// The name in `folder` that equals `name` ignoring ASCII case: the exact
// name when it exists, else the first in byte order of those that differ
// only in case. Folder scans are kept while the folder is unchanged, so a
// large folder is read once, not for every lookup.
std::optional<std::string> FindNameIgnoringCase(const std::string& folder, std::string_view name);
// The index of the first of `names` that the folder holds, ignoring case.
std::optional<size_t> FindFirstNameIgnoringCase(const std::string& folder, std::span<const std::string_view> names);

struct FoundPath {
    std::string path;  // `base`, "/", and the components as named on disk
    bool isFolder = false;
};

// Finds the "/"-separated `relative` path below `base` (used as written),
// each component ignoring case. Links are followed. A trailing "/" is kept.
std::optional<FoundPath> FindPathIgnoringCase(std::string_view base, std::string_view relative);
