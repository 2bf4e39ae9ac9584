// What the engine asks of the site configuration to map request paths to
// files: the exposed folders, the runnable scripts and the access switches.
// The site configuration implements it; the engine reaches it through
// ServerContext::Site().
#pragma once

#include "server/engine/site_records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ResolvedFolder {
    FolderRecord record;    // the exposed folder the path falls into
    std::string remainder;  // the rest of the lookup path inside that folder
    std::string fullPath;   // the file or folder on disk, as named there
    bool isFolder = false;
    // The exposed folder on disk that `fullPath` begins with, where it is
    // opened from; empty: `fullPath` is opened as it stands.
    std::string folder = {};
};

class SiteMap {
public:
    virtual ~SiteMap() = default;

    // `lookupPath` is the request path as sent, without its leading "/"
    // ("Share/a.txt"; "" for "/"); folders and files are found by that name
    // first, then ignoring case. Nothing when it falls into no exposed
    // folder, leaves the folder, names nothing on disk, or, unless hidden
    // files are served, passes through a name beginning with ".".
    virtual std::optional<ResolvedFolder> ResolveFolder(std::string_view lookupPath) const = 0;
    // Where `lookupPath` lies when every name in it is on disk as sent: the
    // same folder and the same refusals as ResolveFolder, without a look at
    // the disk, so that opening it is the look-up (`isFolder` stays false).
    // When that fails, ResolveFolder finds what it names ignoring case.
    virtual std::optional<ResolvedFolder> PlaceAsSent(std::string_view lookupPath) const = 0;
    // The executables entry for a remainder of the scripts folder.
    virtual std::optional<ExecutableRecord> FindExecutable(std::string_view remainder) const = 0;
    virtual bool AllowListing() const = 0;
    virtual bool AllowExecute() const = 0;
    // The folder visitors upload into, as it lies on disk.
    virtual std::string UploadFolder() const = 0;
    // The site's root folder.
    virtual const std::string& WorkingFolder() const = 0;
    // Every exposed folder: the standard ones as they lie on disk, then the
    // additional shares.
    virtual std::vector<FolderRecord> ExposedFolders() const = 0;
    // Whether "text/*" files are answered as UTF-8 (a charset parameter
    // added unless their type names one).
    virtual bool TextFilesAreUtf8() const = 0;
    // Whether names beginning with "." are listed and served.
    virtual bool ServesHiddenFiles() const = 0;
    // Whether text is sent gzip-compressed to clients that take it.
    virtual bool CompressesText() const { return false; }
    // Changes whenever the exposed folders or their protection change, so
    // that what is derived from them is taken again for the next request.
    virtual uint64_t FoldersVersion() const { return 0; }
};
