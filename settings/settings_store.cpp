/*
 * Implements SettingsStore over a registry-style settings file. Each store names a full key path
 * under a hive, and its reads and writes go to that key in the file given to InFile, or else in
 * the profile's settings file. Reads load the file through LoadSettingsFile and look the name up
 * under the key; writes hand a change of the document to ModifySettingsFile. GetEntry answers only
 * whether a usable value is there, while ReadEntry also tells why one is not and on which line.
 */
#include "settings/settings_store.h"

#include "settings/profile_folders.h"
#include "support/settings_file.h"

#include <utility>

namespace {

std::string_view HiveName(SettingsStore::Hive hive)
{
    return hive == SettingsStore::Hive::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

bool StoreValue(const std::string& path, const std::string& key, std::string_view name, const SettingsValue& value)
{
    return ModifySettingsFile(path, [&](SettingsDocument& document) { return document.Put(key, name, value); });
}

}  // namespace

// One leading backslash is dropped so the key joins the hive with exactly one. For example,
// CurrentUser and "\Software\X" give HKEY_CURRENT_USER\Software\X, and an empty path leaves only
// the hive name.
SettingsStore::SettingsStore(std::string_view keyPath, Hive hive) : fullKey_(HiveName(hive))
{
    if (keyPath.starts_with('\\'))
        keyPath.remove_prefix(1);
    if (!keyPath.empty())
        fullKey_.append("\\").append(keyPath);
}

SettingsStore SettingsStore::InFile(std::string filePath, std::string_view keyPath)
{
    SettingsStore store(keyPath);
    store.filePath_ = std::move(filePath);
    return store;
}

std::string SettingsStore::FilePath() const
{
    // An empty filePath_ stands for the profile's settings file, which is looked up again on each
    // call.
    return filePath_.empty() ? profile::SettingsFilePath() : filePath_;
}

SettingsStore SettingsStore::SubKey(std::string_view name) const
{
    // The copy keeps filePath_, so a sub-key of an InFile store stays in that same file.
    SettingsStore sub = *this;
    sub.fullKey_.append("\\").append(name);
    return sub;
}

bool SettingsStore::GetEntry(std::string_view name, uint32_t& value) const
{
    auto document = LoadSettingsFile(FilePath());
    const SettingsValue* found = document->Find(fullKey_, name);
    // A value of the other type, or one that cannot be read, is answered as if absent.
    if (!found || found->type != SettingsValue::Type::Dword)
        return false;
    value = found->dword;
    return true;
}

bool SettingsStore::GetEntry(std::string_view name, std::string& value) const
{
    auto document = LoadSettingsFile(FilePath());
    const SettingsValue* found = document->Find(fullKey_, name);
    if (!found || found->type != SettingsValue::Type::String)
        return false;
    value = found->text;
    return true;
}

namespace {

// Only an unreadable value carries its text. A found or wrong-typed value carries just its line,
// and nothing found gives a default-built read.
SettingsStore::EntryRead Describe(const SettingsValue* found, SettingsValue::Type wanted)
{
    using State = SettingsStore::EntryState;
    if (!found)
        return {};
    if (found->type == SettingsValue::Type::Unreadable)
        return {State::Unreadable, found->lineNumber, found->text};
    return {found->type == wanted ? State::Found : State::WrongType, found->lineNumber, {}};
}

}  // namespace

SettingsStore::EntryRead SettingsStore::ReadEntry(std::string_view name, uint32_t& value) const
{
    auto document = LoadSettingsFile(FilePath());
    const SettingsValue* found = document->Find(fullKey_, name);
    EntryRead read = Describe(found, SettingsValue::Type::Dword);
    // value is left untouched unless the entry was found, so the caller's default remains for a
    // wrong-typed or unreadable entry.
    if (read.state == EntryState::Found)
        value = found->dword;
    return read;
}

SettingsStore::EntryRead SettingsStore::ReadEntry(std::string_view name, std::string& value) const
{
    auto document = LoadSettingsFile(FilePath());
    const SettingsValue* found = document->Find(fullKey_, name);
    EntryRead read = Describe(found, SettingsValue::Type::String);
    if (read.state == EntryState::Found)
        value = found->text;
    return read;
}

bool SettingsStore::PutEntry(std::string_view name, uint32_t value)
{
    return StoreValue(FilePath(), fullKey_, name, {SettingsValue::Type::Dword, value, {}});
}

bool SettingsStore::PutEntry(std::string_view name, std::string_view value)
{
    return StoreValue(FilePath(), fullKey_, name, {SettingsValue::Type::String, 0, std::string(value)});
}

bool SettingsStore::ExistEntry(std::string_view name) const
{
    const SettingsValue* found = LoadSettingsFile(FilePath())->Find(fullKey_, name);
    // Any readable type counts, so a text stored under a number setting's name still exists.
    return found && found->type != SettingsValue::Type::Unreadable;
}

bool SettingsStore::DeleteEntry(std::string_view name)
{
    return ModifySettingsFile(FilePath(), [&](SettingsDocument& document) { return document.Remove(fullKey_, name); });
}

// Looks only at the profile's settings file, never a store's own file. It returns an empty string
// when the file loads without a fault, else a sentence naming the path and the reason.
std::string SettingsStore::SettingsFileProblem()
{
    std::string path = profile::SettingsFilePath();
    const char* reason = nullptr;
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
