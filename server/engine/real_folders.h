// Where the site's root and exposed folders really lie, with their links
// followed, taken afresh at most once a second: the rules that compare
// where a request's path leads with the exposed folders need them on every
// request, and a link changed takes effect within that second. A change
// of the configuration takes effect at once.
// Loop thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SiteMap;

class RealFolders {
public:
    struct Folder {
        std::string real;  // empty when the folder does not exist
        bool isProtected = false;
    };

    void Refresh(const SiteMap& site, int64_t nowMs);
    const std::string& root() const { return root_; }
    const std::vector<Folder>& exposed() const { return exposed_; }

private:
    const SiteMap* site_ = nullptr;
    uint64_t version_ = 0;
    int64_t takenAtMs_ = 0;
    std::string root_;
    std::vector<Folder> exposed_;
};
