#include "support/folder_walk.h"

#include "support/files.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The folder's names without "." and "..", in byte order; none when it
// cannot be read.
std::vector<std::string> NamesIn(int folder)
{
    UniqueFd readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readable)
        return {};
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(readable.get()));
    if (!dir)
        return {};
    readable.release();  // the stream owns it now
    std::vector<std::string> names;
    while (const dirent* found = ::readdir(dir.get())) {
        std::string_view name = found->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The file an O_PATH descriptor stands for, opened for reading: the same
// inode that was judged, whatever has happened to its name since.
UniqueFd OpenForReading(int place)
{
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", place);
    return UniqueFd(::open(link, O_RDONLY | O_NOCTTY | O_CLOEXEC));
}

}  // namespace

FolderWalk::FolderWalk(const UniqueFd& folder, Admit admit) : admit_(std::move(admit))
{
    UniqueFd place(::openat(folder.get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (place && ::fstat(place.get(), &info) == 0)
        Enter(std::move(place), "", info);
}

void FolderWalk::Enter(UniqueFd folder, std::string path, const struct stat& info)
{
    Level level;
    level.names = NamesIn(folder.get());
    level.folder = std::move(folder);
    level.path = std::move(path);
    level.device = info.st_dev;
    level.inode = info.st_ino;
    levels_.push_back(std::move(level));
}

bool FolderWalk::IsOnTheWay(const struct stat& info) const
{
    return std::any_of(levels_.begin(), levels_.end(), [&info](const Level& level) {
        return level.device == info.st_dev && level.inode == info.st_ino;
    });
}

std::optional<FolderWalk::Entry> FolderWalk::Next()
{
    while (!levels_.empty()) {
        Level& level = levels_.back();
        if (level.next == level.names.size()) {
            levels_.pop_back();
            continue;
        }
        if (std::optional<Entry> entry = Visit(level, level.names[level.next++]))
            return entry;
    }
    return std::nullopt;
}

// The entry for one name of the innermost folder, entering it when it is a
// folder; nothing when it is passed over.
std::optional<FolderWalk::Entry> FolderWalk::Visit(Level& level, const std::string& name)
{
    Entry entry;
    entry.path = level.path.empty() ? name : level.path + "/" + name;
    UniqueFd place = OpenFollowingLinks(level.folder.get(), name, O_PATH | O_CLOEXEC);
    if (!place || ::fstat(place.get(), &entry.info) != 0)
        return std::nullopt;
    bool isFolder = S_ISDIR(entry.info.st_mode);
    if (!isFolder && !S_ISREG(entry.info.st_mode))
        return std::nullopt;
    if ((isFolder && IsOnTheWay(entry.info)) || !admit_(entry.path, entry.info, place.get()))
        return std::nullopt;

    if (!isFolder) {
        entry.fd = OpenForReading(place.get());
        return entry.fd ? std::optional<Entry>(std::move(entry)) : std::nullopt;
    }
    UniqueFd inside(::openat(place.get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!inside)
        return std::nullopt;
    entry.fd = std::move(place);
    Enter(std::move(inside), entry.path, entry.info);  // `level` and `name` may move from here on
    return entry;
}
