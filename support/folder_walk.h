// A folder and everything below it, one entry at a time: depth first, each
// folder before what it holds, names in byte order. Only the names of the
// folders on the current path are held, so memory follows the depth and
// the widest folder on the way, never the size of the tree.
#pragma once

#include "support/unique_fd.h"

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class FolderWalk {
public:
    // A file or folder met on the way. `path` is relative to the walked
    // folder, its names joined by "/". A file's `fd` is open for reading; a
    // folder's is an O_PATH descriptor.
    struct Entry {
        std::string path;
        UniqueFd fd;
        struct stat info {};
    };

    // Decides whether an entry is taken; a folder not taken is not entered.
    // `fd` is the entry opened with O_PATH, after links, so that the caller
    // can judge where it really lies.
    using Admit = std::function<bool(std::string_view path, const struct stat& info, int fd)>;

    // `folder` is the folder to walk (O_PATH is enough). Links are followed;
    // a folder that holds one of the folders on the way to it is skipped, so
    // a link back up cannot make the walk endless. Only regular files and
    // folders are met; what cannot be opened or read is passed over.
    FolderWalk(const UniqueFd& folder, Admit admit);

    // The next entry, or nothing once the walk is over.
    std::optional<Entry> Next();

private:
    struct Level {
        UniqueFd folder;
        std::string path;  // relative, "" for the walked folder
        dev_t device = 0;
        ino_t inode = 0;
        std::vector<std::string> names;
        size_t next = 0;
    };

    void Enter(UniqueFd folder, std::string path, const struct stat& info);
    bool IsOnTheWay(const struct stat& info) const;
    std::optional<Entry> Visit(Level& level, const std::string& name);

    Admit admit_;
    std::vector<Level> levels_;
};
