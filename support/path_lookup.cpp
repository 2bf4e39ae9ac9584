#include "support/path_lookup.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "support/files.h"
#include "support/kx_psz.h"

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool IsDotOrDotDot(std::string_view name)
{
    return name == "." || name == "..";
}

}  // namespace

std::string NormalizePath(std::string_view path)
{
    bool absolute = path.starts_with('/');
    bool folder = path.ends_with('/') || path.ends_with("/.") || path.ends_with("/..") ||
                  path == "." || path == "..";
    std::vector<std::string_view> kept;
    size_t stuckParents = 0;  // leading ".." of a relative path
    for (size_t at = 0; at <= path.size();) {
        size_t slash = std::min(path.find('/', at), path.size());
        std::string_view part = path.substr(at, slash - at);
        at = slash + 1;
        if (part.empty() || part == ".")
            continue;
        if (part != "..") {
            kept.push_back(part);
        } else if (!kept.empty()) {
            kept.pop_back();
        } else if (!absolute) {
            ++stuckParents;
        }
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < stuckParents; ++i)
        out.append("../");
    for (std::string_view part : kept)
        out.append(part).push_back('/');
    if (!folder && out.size() > 1 && out.back() == '/')
        out.pop_back();
    if (out.empty())
        out = folder ? "./" : ".";
    return out;
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    DirHandle dir(::opendir(folder.c_str()));
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!IsDotOrDotDot(entry->d_name))
            names.emplace_back(entry->d_name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> FindNameIgnoringCase(const std::string& folder, std::string_view name)
{
    struct stat st;
    std::string exact = JoinPath(folder, name);
    if (::lstat(exact.c_str(), &st) == 0)
        return std::string(name);
    DirHandle dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir)
        return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(dir.get())) {
        std::string_view candidate = entry->d_name;
        if (EqualsIgnoreCase(candidate, name) && !IsDotOrDotDot(candidate) && (!best || candidate < *best))
            best = std::string(candidate);
    }
    return best;
}

std::optional<FoundPath> FindPathIgnoringCase(std::string_view base, std::string_view relative)
{
    FoundPath found{JoinPath(base, relative)};
    struct stat st;
    if (::stat(found.path.c_str(), &st) == 0) {
        found.isFolder = S_ISDIR(st.st_mode);
        return found;
    }
    found.path = base;
    for (size_t at = 0; at < relative.size();) {
        size_t slash = std::min(relative.find('/', at), relative.size());
        std::string_view part = relative.substr(at, slash - at);
        at = slash + 1;
        if (part.empty())
            continue;
        std::optional<std::string> name = FindNameIgnoringCase(found.path, part);
        if (!name)
            return std::nullopt;
        found.path = JoinPath(found.path, *name);
    }
    if (relative.ends_with('/') && !found.path.ends_with('/'))
        found.path.push_back('/');
    if (::stat(found.path.c_str(), &st) != 0)
        return std::nullopt;
    found.isFolder = S_ISDIR(st.st_mode);
    return found;
}
