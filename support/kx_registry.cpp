/*
 * Keeps registry-style keys and entries in a single settings file; each entry is addressed by a
 * key path that begins with a hive name, plus an entry name. Every read loads the document through
 * LoadSettingsFile and every write goes through ModifySettingsFile, so an object holds only its
 * key string. The folder getters use the KX_HOME profile when that variable is set, and otherwise
 * XDG locations under the vendor folder.
 */
#include "support/kx_registry.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "support/file_store.h"
#include "support/files.h"
#include "support/settings_file.h"
#include "support/text_lines.h"
#include "support/xdg_folders.h"

namespace {

constexpr std::string_view kVendorFolder = "MorvaneUtilities/";
constexpr std::string_view kSettingsFileName = "registry.reg";

std::string_view HiveName(KX_REGISTRY::Hive hive)
{
    // Any hive other than CurrentUser is named HKEY_LOCAL_MACHINE.
    return hive == KX_REGISTRY::Hive::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

// KX_HOME, read on every call so that tests can switch profiles; empty when unset.
std::string ProfileHome()
{
    const char* home = std::getenv("KX_HOME");
    return home ? home : "";
}

std::string ExecutableFolder()
{
    char target[PATH_MAX];
    // readlink does not add a terminating NUL, hence the explicit length. A result that fills the
    // whole buffer may be truncated, so it is treated as failure and "./" is used.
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
    std::filesystem::path help(KX_REGISTRY::GetRootDir() + "../share/kx_webserver/help/");
    // With a root of /usr/bin/, the path /usr/bin/../share/kx_webserver/help/ normalises to
    // /usr/share/kx_webserver/help/.
    return help.lexically_normal().string();
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs: a line XDG_DOCUMENTS_DIR="$HOME/Docs"
// (the value is "$HOME/..." or an absolute path); empty when it has none.
std::string DocumentsDirFromUserDirs()
{
    FileRead file = ReadWholeFile(JoinPath(XdgConfigHome(), "user-dirs.dirs"));
    std::string_view rest = file.text, text, eol;
    // Only the first XDG_DOCUMENTS_DIR line counts; if it is malformed the result is empty, even
    // when a later line is well formed.
    while (TakeLine(rest, text, eol)) {
        if (!text.starts_with("XDG_DOCUMENTS_DIR="))
            continue;
        text.remove_prefix(std::string_view("XDG_DOCUMENTS_DIR=").size());
        if (text.size() < 2 || text.front() != '"' || text.back() != '"')
            return {};
        text = text.substr(1, text.size() - 2);
        // "$HOME/Docs" becomes UserHome() + "/Docs", since the slash after the first five
        // characters is kept. Any other relative value gives empty, so the caller falls back.
        if (text.starts_with("$HOME"))
            return UserHome() + std::string(text.substr(5));
        return text.starts_with('/') ? std::string(text) : std::string();
    }
    return {};
}

bool StoreValue(const std::string& key, std::string_view name, const SettingsValue& value)
{
    // The edit is made inside ModifySettingsFile's callback, which gets the parsed document and
    // returns Put's result.
    return ModifySettingsFile(KX_REGISTRY::SettingsFilePath(), [&](SettingsDocument& document) {
        return document.Put(key, name, value);
    });
}

}  // namespace

// ("Software\\App", CurrentUser) gives "HKEY_CURRENT_USER\\Software\\App". One leading backslash
// is dropped so that both spellings name the same key, and an empty path names the hive alone.
KX_REGISTRY::KX_REGISTRY(std::string_view keyPath, Hive hive) : fullKey_(HiveName(hive))
{
    if (keyPath.starts_with('\\'))
        keyPath.remove_prefix(1);
    if (!keyPath.empty())
        fullKey_.append("\\").append(keyPath);
}

KX_REGISTRY KX_REGISTRY::SubKey(std::string_view name) const
{
    KX_REGISTRY sub = *this;
    // `name` is appended as it stands; no leading backslash is stripped here.
    sub.fullKey_.append("\\").append(name);
    return sub;
}

bool KX_REGISTRY::GetEntry(std::string_view name, uint32_t& value) const
{
    // The file is loaded again on every call, so changes made by other writers are seen. A missing
    // or non-Dword entry returns false and leaves `value` untouched.
    auto document = LoadSettingsFile(SettingsFilePath());
    const SettingsValue* found = document->Find(fullKey_, name);
    if (!found || found->type != SettingsValue::Type::Dword)
        return false;
    value = found->dword;
    return true;
}

bool KX_REGISTRY::GetEntry(std::string_view name, std::string& value) const
{
    auto document = LoadSettingsFile(SettingsFilePath());
    const SettingsValue* found = document->Find(fullKey_, name);
    if (!found || found->type != SettingsValue::Type::String)
        return false;
    value = found->text;
    return true;
}

namespace {

// A missing entry gives a default EntryRead. An unreadable entry carries its line number and raw
// text, and a wrong-typed entry carries only its line number.
KX_REGISTRY::EntryRead Describe(const SettingsValue* found, SettingsValue::Type wanted)
{
    using State = KX_REGISTRY::EntryState;
    if (!found)
        return {};
    if (found->type == SettingsValue::Type::Unreadable)
        return {State::Unreadable, found->lineNumber, found->text};
    return {found->type == wanted ? State::Found : State::WrongType, found->lineNumber, {}};
}

}  // namespace

KX_REGISTRY::EntryRead KX_REGISTRY::ReadEntry(std::string_view name, uint32_t& value) const
{
    auto document = LoadSettingsFile(SettingsFilePath());
    const SettingsValue* found = document->Find(fullKey_, name);
    EntryRead read = Describe(found, SettingsValue::Type::Dword);
    // `value` is written only for Found; every other state leaves it as the caller set it.
    if (read.state == EntryState::Found)
        value = found->dword;
    return read;
}

KX_REGISTRY::EntryRead KX_REGISTRY::ReadEntry(std::string_view name, std::string& value) const
{
    auto document = LoadSettingsFile(SettingsFilePath());
    const SettingsValue* found = document->Find(fullKey_, name);
    EntryRead read = Describe(found, SettingsValue::Type::String);
    if (read.state == EntryState::Found)
        value = found->text;
    return read;
}

bool KX_REGISTRY::PutEntry(std::string_view name, uint32_t value)
{
    return StoreValue(fullKey_, name, {SettingsValue::Type::Dword, value, {}});
}

bool KX_REGISTRY::PutEntry(std::string_view name, std::string_view value)
{
    return StoreValue(fullKey_, name, {SettingsValue::Type::String, 0, std::string(value)});
}

bool KX_REGISTRY::ExistEntry(std::string_view name) const
{
    const SettingsValue* found = LoadSettingsFile(SettingsFilePath())->Find(fullKey_, name);
    // Unreadable entries count as absent, but entries of the wrong type count as existing.
    return found && found->type != SettingsValue::Type::Unreadable;
}

bool KX_REGISTRY::DeleteEntry(std::string_view name)
{
    return ModifySettingsFile(SettingsFilePath(), [&](SettingsDocument& document) {
        return document.Remove(fullKey_, name);
    });
}

// ---- profile folders -------------------------------------------------------

std::string KX_REGISTRY::GetRootDir()
{
    // The function-local static is initialised once, on the first call, and the C++ language makes
    // that initialisation thread-safe.
    static const std::string root = ExecutableFolder();  // the executable does not move
    return root;
}

std::string KX_REGISTRY::SettingsFilePath()
{
    // The settings file is KX_HOME/registry.reg with a profile, and registry.reg inside the vendor
    // folder under the XDG config home without one.
    std::string home = ProfileHome();
    if (!home.empty())
        return JoinPath(home, kSettingsFileName);
    return JoinPath(XdgConfigHome(),
                    std::string(kVendorFolder) + std::string(kSettingsFileName));
}

std::string KX_REGISTRY::SettingsFileProblem()
{
    std::string path = SettingsFilePath();
    const char* reason = nullptr;
    // Returns empty when the file loaded without fault; otherwise it names the path and the
    // reason.
    switch (LoadSettingsFile(path)->fault()) {
    case SettingsFileFault::None:
        return {};
    case SettingsFileFault::TooBig:
        reason = "it is larger than 1 MiB";
        break;
    case SettingsFileFault::NotAFile:
        reason = "it is not a regular file";
        break;
    case SettingsFileFault::Utf16:
        reason = "it is UTF-16 text; save it as UTF-8";
        break;
    case SettingsFileFault::NotText:
        reason = "it holds bytes that are not text (NUL or other control bytes)";
        break;
    }
    return path + " is not read as settings: " + reason +
           ". It is left as it stands, nothing is written to it, and every setting has its default for this run";
}

std::string KX_REGISTRY::GetDataDir()
{
    // A profile keeps data/ inside it; without one, the vendor folder goes under XDG_DATA_HOME,
    // which falls back to .local/share.
    std::string home = ProfileHome();
    if (!home.empty())
        return JoinPath(home, "data/");
    return JoinPath(XdgFolder("XDG_DATA_HOME", ".local/share"), kVendorFolder);
}

std::string KX_REGISTRY::GetLogDir()
{
    // The same pattern as the data folder, with log/ and XDG_STATE_HOME.
    std::string home = ProfileHome();
    if (!home.empty())
        return JoinPath(home, "log/");
    return JoinPath(XdgFolder("XDG_STATE_HOME", ".local/state"), kVendorFolder);
}

std::string KX_REGISTRY::GetDocumentsDir()
{
    std::string folder = DocumentsDirFromUserDirs();
    if (folder.empty())
        folder = JoinPath(UserHome(), "Documents");
    // Trailing slashes are removed but a lone "/" is kept, so "/home/u/Docs//" becomes
    // "/home/u/Docs".
    while (folder.size() > 1 && folder.ends_with('/'))
        folder.pop_back();
    return folder;
}

// A profile may carry its own help; else the installed help serves. A profile
// whose help is nowhere still gets its own folder, the place to put it.
std::string KX_REGISTRY::GetHelpDir()
{
    // Without a profile the installed folder is used. With one, its own help/ wins when it exists;
    // otherwise the installed folder is used when that exists, and when neither exists the
    // profile's own path is returned.
    std::string home = ProfileHome();
    std::string own = home.empty() ? std::string() : JoinPath(home, "help/");
    if (!own.empty() && IsDirectory(own))
        return own;
    std::string installed = InstalledHelpDir();
    if (own.empty() || IsDirectory(installed))
        return installed;
    return own;
}
