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

    // Fixed at first use: the system folders, KX_REGISTRY::GetRootDir, and
    // the folders of the settings file, GetDataDir and GetLogDir.
    static const RefusedFolders& OfThisProcess();

    // True for one of the folders itself and anything inside it.
    bool Covers(std::string_view path) const;

private:
    std::vector<std::string> folders_;  // normalized, each ending in "/"
};
