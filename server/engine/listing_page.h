// The HTML page of a folder listing: a preformatted table of the folder's
// entries (date, size, icon, link), folders before files. Names and the
// request path are HTML-escaped and links percent-encoded, so that no file
// name, however chosen, can add markup to the page.
#pragma once

#include "support/unique_fd.h"

#include <dirent.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What the page shows around the entries.
struct ListingDecor {
    std::string_view ownerName;   // the page title
    std::string_view backButton;  // HTML snippet after the title
    std::string_view catScript;   // HTML snippet after the heading; empty for none
};

// Folders a listing never shows: the folders in `exact` (each ending in
// "/"), and the folders in `guarded` together with every folder on the way
// to them.
struct HiddenFolders {
    std::vector<std::string> exact;
    std::vector<std::string> guarded;

    bool Hides(std::string_view folderPath) const;
};

// One entry as the listing sees it.
struct ListingEntry {
    std::string name;
    bool isFolder = false;
    uint64_t size = 0;
    time_t modified = 0;
};

// Whether names beginning with "." are listed.
enum class HiddenNames { Hide, Show };

// Builds the page for `folder` (ending in "/"), reached by `requestPath`
// (ending in "/"), a slice of entries at a time, so that a folder of many
// thousand entries need not hold up everything else. The entries are read
// from `place`, the folder opened (O_PATH is enough); its name only decides
// which entries are hidden. Folders come before files, each group by name
// ignoring case, the order a case-insensitive file system lists them in; an
// unreadable folder is listed as empty.
class ListingBuilder {
public:
    ListingBuilder(const ListingDecor& decor, std::string_view requestPath, const std::string& folder,
                   const UniqueFd& place, HiddenFolders hidden, HiddenNames hiddenNames = HiddenNames::Hide);
    // Reads up to `maxEntries` more entries; true once the page is complete.
    bool Step(size_t maxEntries);
    std::string& page() { return page_; }

private:
    struct DirCloser {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };

    void AddEntry(const dirent& found);
    void AppendEntries();

    std::string linkPrefix_;
    std::string folder_;
    HiddenFolders hidden_;
    std::unique_ptr<DIR, DirCloser> dir_;
    HiddenNames hiddenNames_;
    std::string page_;
    std::vector<ListingEntry> folders_;
    std::vector<ListingEntry> files_;
    bool finished_ = false;
};

// The whole page at once, the folder opened by its name.
std::string ListingPage(const ListingDecor& decor, std::string_view requestPath, const std::string& folder,
                        const HiddenFolders& hidden, HiddenNames hiddenNames = HiddenNames::Hide);

// The pieces of the page, in order.
void AppendListingHead(std::string& page, const ListingDecor& decor, std::string_view requestPath);
// `linkPrefix` is the request path, percent-encoded. False when the entry's
// date cannot be shown: it is then left out.
bool AppendEntryLine(std::string& lines, const ListingEntry& entry, std::string_view linkPrefix);
void AppendListingEnd(std::string& page, std::string_view folderLines, std::string_view fileLines);
