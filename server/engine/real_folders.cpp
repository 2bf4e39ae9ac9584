#include "server/engine/real_folders.h"

#include "server/engine/site_map.h"
#include "support/files.h"

namespace {

constexpr int64_t kLifetimeMs = 1000;

}  // namespace

void RealFolders::Refresh(const SiteMap& site, int64_t nowMs)
{
    if (site_ == &site && version_ == site.FoldersVersion() && nowMs - takenAtMs_ < kLifetimeMs)
        return;
    site_ = &site;
    version_ = site.FoldersVersion();
    takenAtMs_ = nowMs;
    root_ = RealPath(site.WorkingFolder());
    exposed_.clear();
    for (const FolderRecord& folder : site.ExposedFolders())
        exposed_.push_back({RealPath(folder.folder), folder.isProtected != 0});
}
