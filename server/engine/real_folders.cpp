#include "server/engine/real_folders.h"

#include "server/engine/site_map.h"
#include "support/files.h"

#include <fcntl.h>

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
    places_.clear();
}

const RealFolders::Place& RealFolders::Open(const std::string& folder)
{
    static const Place kUnopened;
    auto found = places_.find(folder);
    if (found == places_.end()) {
        UniqueFd opened(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!opened)
            return kUnopened;  // tried again by the next request
        std::string real = PathOfDescriptor(opened.get());
        found = places_.emplace(folder, Place{std::move(opened), std::move(real)}).first;
    }
    return found->second;
}
