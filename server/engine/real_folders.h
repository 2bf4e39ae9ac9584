// Where the site's root and exposed folders really lie, with their links
// followed, and a descriptor of each folder that requests are resolved
// from, taken afresh at most once a second: every request needs them, and
// a link changed takes effect within that second. A change of the
// configuration takes effect at once.
// Loop thread only.
#pragma once

#include "server/engine/refused_folders.h"
#include "support/unique_fd.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class SiteMap;

class RealFolders {
public:
    struct Folder {
        std::string real;  // empty when the folder does not exist
        bool isProtected = false;
    };

    void Refresh(const SiteMap& site, const RefusedFolders& refused, int64_t nowMs);
    const std::string& root() const { return root_; }
    const RefusedFolders& refused() const { return *refused_; }
    const std::vector<Folder>& exposed() const { return exposed_; }
    // A folder as named, opened for opening what lies below it, and where
    // that descriptor really lies: opened at its first use after a
    // refresh, kept until the next one.
    struct Place {
        UniqueFd descriptor;  // invalid when the folder cannot be opened
        std::string real;     // empty when unknown
        // Of the refused and the exposed folders, those that can hold
        // something below `real`: all that a path there is judged by.
        RefusedFolders refusedNear;
        std::vector<Folder> exposedNear;
    };
    const Place& Open(const std::string& folder);

private:
    const SiteMap* site_ = nullptr;
    const RefusedFolders* refused_ = nullptr;
    uint64_t version_ = 0;
    int64_t takenAtMs_ = 0;
    std::string root_;
    std::vector<Folder> exposed_;
    std::unordered_map<std::string, Place> places_;
};
