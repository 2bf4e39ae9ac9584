#include "server/engine/real_folders.h"

#include "support/files.h"

namespace {

constexpr int64_t kLifetimeMs = 1000;
// Far more than a site exposes; shares edited again and again start it over.
constexpr size_t kMaxFolders = 1024;

}  // namespace

const std::string& RealFolders::Of(const std::string& folder, int64_t nowMs)
{
    auto found = known_.find(folder);
    if (found != known_.end() && nowMs - found->second.atMs < kLifetimeMs)
        return found->second.real;
    if (found == known_.end() && known_.size() >= kMaxFolders)
        known_.clear();
    Known& known = known_[folder];
    known = {RealPath(folder), nowMs};
    return known.real;
}
