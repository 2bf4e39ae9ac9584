#include "support/path_lookup.h"

#include "support/files.h"
#include "support/text.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool IsDotOrDotDot(std::string_view name)
{
    return name == "." || name == "..";
}

// Whether a folder's scan could hold the name: so that a name is found or
// not whether or not the folder's scan is kept.
bool CanNameEntry(std::string_view name)
{
    return !name.empty() && !IsDotOrDotDot(name) && name.find('/') == std::string_view::npos;
}

// The names of one folder by their lower-case form, each list in byte order.
struct FolderNames {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    std::unordered_map<std::string, std::vector<std::string>> byFolded;
    size_t count = 0;

    bool Describes(const struct stat& folder) const
    {
        return device == folder.st_dev && inode == folder.st_ino && modified.tv_sec == folder.st_mtim.tv_sec &&
               modified.tv_nsec == folder.st_mtim.tv_nsec;
    }
};

FolderNames ScanFolder(const std::string& folder, const struct stat& st)
{
    FolderNames names{st.st_dev, st.st_ino, st.st_mtim, {}, 0};
    for (std::string& name : FolderEntries(folder)) {  // sorted, so each list is too
        names.byFolded[AsciiLowered(name)].push_back(std::move(name));
        ++names.count;
    }
    return names;
}

// Scanning a large folder for every request that names a file in another
// case would be slow; the scans are kept while the folder is unchanged.
// A folder changed within the last second may change again within the same
// tick of its modification time, so its scan is not kept.
class FolderNameCache {
public:
    // The kept scan of the folder as it is now, or nothing.
    std::shared_ptr<const FolderNames> Kept(const std::string& folder, const struct stat& st)
    {
        std::lock_guard guard(mutex_);
        auto found = folders_.find(folder);
        return found != folders_.end() && found->second->Describes(st) ? found->second : nullptr;
    }

    // Scans the folder, keeping the scan when the folder has settled.
    std::shared_ptr<const FolderNames> Scan(const std::string& folder, const struct stat& st)
    {
        auto names = std::make_shared<const FolderNames>(ScanFolder(folder, st));
        std::lock_guard guard(mutex_);
        if (auto found = folders_.find(folder); found != folders_.end()) {
            kept_ -= found->second->count;
            folders_.erase(found);
        }
        if (st.st_mtim.tv_sec < std::time(nullptr) - 1) {
            if (kept_ + names->count > kMaxKeptNames) {
                folders_.clear();  // a crude bound, rarely reached by a personal site
                kept_ = 0;
            }
            folders_.emplace(folder, names);
            kept_ += names->count;
        }
        return names;
    }

private:
    static constexpr size_t kMaxKeptNames = 200'000;

    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const FolderNames>> folders_;
    size_t kept_ = 0;
};

// The exact name when the folder holds it, else the first that differs only in case.
std::optional<std::string> Pick(const FolderNames& names, std::string_view name)
{
    auto found = names.byFolded.find(AsciiLowered(name));
    if (found == names.byFolded.end())
        return std::nullopt;
    const std::vector<std::string>& spellings = found->second;
    bool exact = std::find(spellings.begin(), spellings.end(), name) != spellings.end();
    return exact ? std::string(name) : spellings.front();
}

FolderNameCache& NameCache()
{
    static FolderNameCache cache;
    return cache;
}

struct NameFound {
    size_t index = 0;  // in the names asked for
    std::string name;  // as on disk
};

// The first of `names` the folder holds, each looked up ignoring case.
std::optional<NameFound> FindFirst(const std::string& folder, std::span<const std::string_view> names)
{
    std::string where = folder.empty() ? "." : folder;
    struct stat st;
    if (names.empty() || ::stat(where.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    std::shared_ptr<const FolderNames> scan = NameCache().Kept(where, st);
    if (!scan) {
        // A folder we may enter but not read still answers for exact names.
        struct stat entry;
        if (CanNameEntry(names.front()) && ::lstat(JoinPath(folder, names.front()).c_str(), &entry) == 0)
            return NameFound{0, std::string(names.front())};
        scan = NameCache().Scan(where, st);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (std::optional<std::string> name = Pick(*scan, names[i]))
            return NameFound{i, std::move(*name)};
    }
    return std::nullopt;
}

// Whether the path is already as NormalizePath gives it: no empty, "." or
// ".." component between its ends. Most request paths are.
bool IsNormalPath(std::string_view path)
{
    if (path == "/")
        return true;
    if (path.starts_with('/'))
        path.remove_prefix(1);
    if (path.ends_with('/'))
        path.remove_suffix(1);
    return !path.empty() && !path.ends_with('/') && IsPlainRelativePath(path);
}

}  // namespace

bool IsPlainRelativePath(std::string_view path)
{
    for (size_t at = 0; at < path.size();) {
        size_t slash = std::min(path.find('/', at), path.size());
        std::string_view part = path.substr(at, slash - at);
        if (part.empty() || part == "." || part == "..")
            return false;
        at = slash + 1;
    }
    return true;
}

std::string NormalizePath(std::string_view path)
{
    if (IsNormalPath(path))
        return std::string(path);
    bool absolute = path.starts_with('/');
    bool folder = path.ends_with('/') || path.ends_with("/.") || path.ends_with("/..") || path == "." || path == "..";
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

std::string NormalizePath(std::string&& path)
{
    return IsNormalPath(path) ? std::move(path) : NormalizePath(std::string_view(path));
}

bool HasHiddenComponent(std::string_view path)
{
    for (size_t at = 0; at < path.size();) {
        size_t slash = std::min(path.find('/', at), path.size());
        if (path[at] == '.' && slash > at)
            return true;
        at = slash + 1;
    }
    return false;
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
    std::optional<NameFound> found = FindFirst(folder, {&name, 1});
    if (!found)
        return std::nullopt;
    return std::move(found->name);
}

std::optional<size_t> FindFirstNameIgnoringCase(const std::string& folder, std::span<const std::string_view> names)
{
    std::optional<NameFound> found = FindFirst(folder, names);
    if (!found)
        return std::nullopt;
    return found->index;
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
