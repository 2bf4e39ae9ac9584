/*
 * Holds a list of folder prefixes and answers whether a path falls in one of them. Each prefix is
 * absolute, normalized and ends in "/", and a folder's real path is added too when links lead
 * elsewhere. The trailing slash makes matches cover whole folders only: "/etc/" covers
 * "/etc/passwd" but not "/etcetera".
 */
#include "server/engine/refused_folders.h"

#include "settings/profile_folders.h"
#include "settings/settings_store.h"
#include "support/files.h"
#include "support/path_lookup.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace {

constexpr const char* kSystemFolders[] = {"/etc", "/proc", "/sys", "/dev",  "/boot", "/root", "/run",
                                          "/var", "/usr",  "/bin", "/sbin", "/lib",  "/lib64"};

std::string AsFolder(std::string path)
{
    if (!path.ends_with('/'))
        path.push_back('/');
    return path;
}

std::string Absolute(std::string_view path)
{
    if (path.starts_with('/'))
        return std::string(path);
    char cwd[PATH_MAX];
    // When the current folder cannot be read, relative folders are taken from "/".
    return JoinPath(::getcwd(cwd, sizeof cwd) ? cwd : "/", path);
}

}  // namespace

RefusedFolders::RefusedFolders(const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders) {
        folders_.push_back(AsFolder(NormalizePath(Absolute(folder))));
        // A folder reached through a link is refused under its real name too.
        if (char* real = ::realpath(folder.c_str(), nullptr)) {
            std::string realFolder = AsFolder(real);
            std::free(real);
            // The real path is added only when resolving links changes the name.
            if (realFolder != folders_.back())
                folders_.push_back(std::move(realFolder));
        }
    }
}

const RefusedFolders& RefusedFolders::OfThisProcess()
{
    // Built once, on the first call; a function-local static is initialized once even when callers
    // arrive together.
    static const RefusedFolders kRefused = [] {
        std::vector<std::string> folders(std::begin(kSystemFolders), std::end(kSystemFolders));
        folders.push_back(profile::ProgramDir());
        folders.emplace_back(ExtractDirectory(profile::SettingsFilePath()));
        folders.push_back(profile::DataDir());
        folders.push_back(profile::LogDir());
        return RefusedFolders(folders);
    }();
    return kRefused;
}

bool RefusedFolders::Covers(std::string_view path) const
{
    // The path gets a trailing "/" too, so a refused folder itself is covered: "/etc" becomes
    // "/etc/", which matches.
    std::string folder = AsFolder(std::string(path));
    for (const std::string& refused : folders_)
        if (folder.starts_with(refused))
            return true;
    return false;
}

RefusedFolders RefusedFolders::Near(std::string_view realFolder) const
{
    RefusedFolders near = *this;
    std::erase_if(near.folders_, [realFolder](const std::string& refused) {
        return !IsSameOrInside(realFolder, refused) && !IsSameOrInside(refused, realFolder);
    });
    return near;
}

bool RefusedFolders::CoversRealPath(std::string_view realPath, std::string_view realWorkingFolder) const
{
    bool inSite = !realWorkingFolder.empty() && IsSameOrInside(realPath, realWorkingFolder);
    for (const std::string& refused : folders_) {
        if (!IsSameOrInside(realPath, refused))
            continue;
        // Example: with root "/var/www" and refused "/var/", the path "/var/www/a.html" lies in
        // the site and the root lies in "/var/", so it passes; "/var/log/x" lies outside the site
        // and is refused.
        if (!(inSite && IsSameOrInside(realWorkingFolder, refused)))
            return true;
    }
    return false;
}
