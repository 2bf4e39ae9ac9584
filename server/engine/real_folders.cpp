/*
 * Keeps the resolved site root and exposed folders, plus a cache of opened folder descriptors.
 * Refresh rebuilds them when the site, the refused set or the folders' version changes, or once a
 * second has passed. Open fills the cache as folders are first asked for, and each entry holds its
 * descriptor's real path with the refused and exposed folders that relate to it.
 */
#include "server/engine/real_folders.h"

#include "server/engine/site_map.h"
#include "support/files.h"

#include <fcntl.h>

namespace {

constexpr int64_t kLifetimeMs = 1000;

std::vector<RealFolders::Folder> FoldersNear(const std::vector<RealFolders::Folder>& folders,
                                             std::string_view realFolder)
{
    std::vector<RealFolders::Folder> near;
    for (const RealFolders::Folder& folder : folders)
        if (!folder.real.empty() &&
            (IsSameOrInside(realFolder, folder.real) || IsSameOrInside(folder.real, realFolder)))
            near.push_back(folder);
    return near;
}

}  // namespace

void RealFolders::Refresh(const SiteMap& site, const RefusedFolders& refused, int64_t nowMs)
{
    // Any rebuild clears places_, so a Place returned by Open must not be kept past the next
    // Refresh.
    if (site_ == &site && refused_ == &refused && version_ == site.FoldersVersion() && nowMs - takenAtMs_ < kLifetimeMs)
        return;
    site_ = &site;
    refused_ = &refused;
    version_ = site.FoldersVersion();
    takenAtMs_ = nowMs;
    root_ = RealPath(site.WorkingFolder());
    exposed_.clear();
    for (const FolderRecord& folder : site.ExposedFolders())
        exposed_.push_back({RealPath(folder.folder), folder.isProtected != 0});
    places_.clear();
}

const RealFolders::Place& RealFolders::Open(const std::string& folder)
{
    static const Place kUnopened{{}, {}, RefusedFolders({}), {}};
    auto found = places_.find(folder);
    if (found == places_.end()) {
        UniqueFd opened(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!opened)
            return kUnopened;  // tried again by the next request
        // The path is read back from the descriptor, so the Place describes the folder that was
        // actually opened, with links followed, rather than the name asked for.
        std::string real = PathOfDescriptor(opened.get());
        Place place{std::move(opened), real, refused_->Near(real), FoldersNear(exposed_, real)};
        found = places_.emplace(folder, std::move(place)).first;
    }
    return found->second;
}
