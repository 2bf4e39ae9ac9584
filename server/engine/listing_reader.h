// Reads a listed folder's entries a slice at a time, so that a folder of
// many thousand entries need not hold up everything else, leaving out what
// a listing never shows.
#pragma once

#include "server/engine/listing_entries.h"
#include "support/unique_fd.h"

#include <dirent.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Folders a listing never shows: the folders in `exact` (each ending in
// "/"), and the folders in `guarded` together with every folder on the way
// to them.
struct HiddenFolders {
    std::vector<std::string> exact;
    std::vector<std::string> guarded;

    bool Hides(std::string_view folderPath) const;
};

// Whether names beginning with "." are listed.
enum class HiddenNames { Hide, Show };

// The entries of `folder` (ending in "/"), read from `place`, the folder
// opened (O_PATH is enough); its name only decides which folders are
// hidden. "." is left out, ".." kept; devices, sockets and pipes are left
// out, and so are entries that cannot be looked at. An unreadable folder
// has no entries.
class ListingReader {
public:
    ListingReader(const std::string& folder, const UniqueFd& place, HiddenFolders hidden,
                  HiddenNames hiddenNames = HiddenNames::Hide);
    // Reads up to `maxEntries` more entries; true once the folder is read whole.
    bool Step(size_t maxEntries);
    ListingEntries& entries() { return entries_; }

private:
    struct DirCloser {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };

    void AddEntry(const dirent& found);

    std::string folder_;
    HiddenFolders hidden_;
    std::unique_ptr<DIR, DirCloser> dir_;
    HiddenNames hiddenNames_;
    ListingEntries entries_;
};
