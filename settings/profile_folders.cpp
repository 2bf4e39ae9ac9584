#include "settings/profile_folders.h"

#include "support/file_store.h"
#include "support/files.h"
#include "support/text_lines.h"
#include "support/xdg_folders.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace profile {

namespace {

constexpr std::string_view kVendorFolder = "MorvaneUtilities/";
constexpr std::string_view kSettingsFileName = "registry.reg";

// KX_HOME, read on every call so that tests can switch profiles; empty when unset.
std::string ProfileHome()
{
    const char* home = std::getenv("KX_HOME");
    return home ? home : "";
}

std::string ExecutableFolder()
{
    char target[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", target, sizeof target);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target)
        return "./";
    return std::string(ExtractDirectory(std::string_view(target, static_cast<size_t>(length))));
}

// The help the package installs: <prefix>/share/kx_webserver/help/ beside
// <prefix>/bin/. The executable's folder has its links resolved, so folding
// "bin/.." away names the same folder.
std::string InstalledHelpDir()
{
    std::filesystem::path help(ProgramDir() + "../share/kx_webserver/help/");
    return help.lexically_normal().string();
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs: a line XDG_DOCUMENTS_DIR="$HOME/Docs"
// (the value is "$HOME/..." or an absolute path); empty when it has none.
std::string DocumentsDirFromUserDirs()
{
    FileRead file = ReadWholeFile(JoinPath(XdgConfigHome(), "user-dirs.dirs"));
    std::string_view rest = file.text, text, eol;
    while (TakeLine(rest, text, eol)) {
        if (!text.starts_with("XDG_DOCUMENTS_DIR="))
            continue;
        text.remove_prefix(std::string_view("XDG_DOCUMENTS_DIR=").size());
        if (text.size() < 2 || text.front() != '"' || text.back() != '"')
            return {};
        text = text.substr(1, text.size() - 2);
        if (text.starts_with("$HOME"))
            return UserHome() + std::string(text.substr(5));
        return text.starts_with('/') ? std::string(text) : std::string();
    }
    return {};
}

}  // namespace

std::string ProgramDir()
{
    static const std::string kRoot = ExecutableFolder();  // the executable does not move
    return kRoot;
}

std::string SettingsFilePath()
{
    std::string home = ProfileHome();
    if (!home.empty())
        return JoinPath(home, kSettingsFileName);
    return JoinPath(XdgConfigHome(), std::string(kVendorFolder) + std::string(kSettingsFileName));
}

std::string DataDir()
{
    std::string home = ProfileHome();
    if (!home.empty())
        return JoinPath(home, "data/");
    return JoinPath(XdgFolder("XDG_DATA_HOME", ".local/share"), kVendorFolder);
}

std::string LogDir()
{
    std::string home = ProfileHome();
    if (!home.empty())
        return JoinPath(home, "log/");
    return JoinPath(XdgFolder("XDG_STATE_HOME", ".local/state"), kVendorFolder);
}

std::string DocumentsDir()
{
    std::string folder = DocumentsDirFromUserDirs();
    if (folder.empty())
        folder = JoinPath(UserHome(), "Documents");
    while (folder.size() > 1 && folder.ends_with('/'))
        folder.pop_back();
    return folder;
}

// A profile may carry its own help; else the installed help serves. A profile
// whose help is nowhere still gets its own folder, the place to put it.
std::string HelpDir()
{
    std::string home = ProfileHome();
    std::string own = home.empty() ? std::string() : JoinPath(home, "help/");
    if (!own.empty() && IsDirectory(own))
        return own;
    std::string installed = InstalledHelpDir();
    if (own.empty() || IsDirectory(installed))
        return installed;
    return own;
}

}  // namespace profile
