// Folders that an additional share must never reach into: the system's own
// folders, the program's installation folder, and its profile folders
// (settings, data with the password database, logs).
#pragma once

#include <string>
#include <string_view>
#include <vector>

class RefusedFolders {
public:
    // Each folder is taken as an absolute path; relative ones start at the
    // current folder.
    explicit RefusedFolders(const std::vector<std::string>& folders);

    // Fixed at first use: the system folders, the program folder, and
    // the folders of the settings file, the data and the logs.
    static const RefusedFolders& OfThisProcess();

    // True for one of the folders itself and anything inside it.
    bool Covers(std::string_view path) const;
    // The same for a path with its links resolved, where the site's own
    // root (also resolved) is not refused: a refused folder that holds the
    // root (a profile folder that holds the site, /var for /var/www) refuses
    // only what lies outside it.
    bool CoversRealPath(std::string_view realPath, std::string_view realWorkingFolder) const;
    // Those that can hold something below the real folder: the folders
    // that hold it and those inside it. For a path below that folder,
    // CoversRealPath answers as the whole set does.
    RefusedFolders Near(std::string_view realFolder) const;
    // Each folder, normalized and ending in "/".
    const std::vector<std::string>& folders() const { return folders_; }

private:
    std::vector<std::string> folders_;  // normalized, each ending in "/"
};
