/*
 * Implements the typed Load, Find and Save functions over a SettingsStore. Load goes through
 * LoadValue, which asks ReadEntry for the value and its state: a missing value is written back
 * with its default, and a wrong-typed or unreadable one is noted as a settings problem while the
 * default serves. Find goes through FindValue and GetEntry, which neither write nor note. Flags
 * are stored as the numbers 1 and 0 and become a bool through IsOn, under the setting's FlagOn
 * rule.
 */
#include "settings/setting.h"

#include "settings/settings_problems.h"

#include <type_traits>

namespace {

// Builds the middle of a problem line. An unreadable value is told how its expected type is
// spelled in the file, and a wrong-typed one which type was wanted instead.
const char* TypeWritten(SettingsStore::EntryState state, bool wantNumber)
{
    if (state == SettingsStore::EntryState::Unreadable)
        return wantNumber ? "cannot be read: a number is written dword:XXXXXXXX, in hexadecimal"
                          : "cannot be read: a text is written in double quotes";
    return wantNumber ? "should be a number, written dword:XXXXXXXX in hexadecimal, not a text in quotes"
                      : "should be a text in double quotes, not a dword";
}

template <typename T>
T LoadValue(SettingsStore& store, std::string_view name, T fallback, const std::string& fallbackText)
{
    T value = fallback;
    SettingsStore::EntryRead read = store.ReadEntry(name, value);
    // Writing the default makes the file list every value that can be changed.
    if (read.state == SettingsStore::EntryState::Missing) {
        store.PutEntry(name, value);
    } else if (read.state != SettingsStore::EntryState::Found) {
        NoteSettingsProblem(SettingsLineText(store.FilePath(), read.lineNumber, name) + " " +
                            TypeWritten(read.state, std::is_same_v<T, uint32_t>) + "; it is left as it stands and " +
                            fallbackText + " is used for this run");
        value = fallback;
    }
    return value;
}

template <typename T>
std::optional<T> FindValue(const SettingsStore& store, std::string_view name)
{
    T value{};
    if (!store.GetEntry(name, value))
        return std::nullopt;
    return value;
}

// With a stored 2, a NonZero flag is on and an OnlyOne flag is off.
bool IsOn(uint32_t stored, FlagOn on)
{
    return on == FlagOn::OnlyOne ? stored == 1 : stored != 0;
}

}  // namespace

uint32_t Load(SettingsStore& store, const NumberSetting& setting)
{
    return Load(store, setting, setting.fallback);
}

uint32_t Load(SettingsStore& store, const NumberSetting& setting, uint32_t fallback)
{
    return LoadValue<uint32_t>(store, setting.name, fallback, std::to_string(fallback));
}

bool Load(SettingsStore& store, const FlagSetting& setting)
{
    // The fallback is turned into 1 or 0, so a missing flag is written back as a dword.
    const uint32_t fallback = setting.fallback ? 1 : 0;
    return IsOn(LoadValue<uint32_t>(store, setting.name, fallback, std::to_string(fallback)), setting.on);
}

std::string Load(SettingsStore& store, const TextSetting& setting)
{
    return Load(store, setting, setting.fallback);
}

std::string Load(SettingsStore& store, const TextSetting& setting, std::string_view fallback)
{
    // A text default is shown quoted in the problem line, as "Notepad.exe".
    return LoadValue<std::string>(store, setting.name, std::string(fallback), "\"" + std::string(fallback) + "\"");
}

std::optional<uint32_t> Find(const SettingsStore& store, const NumberSetting& setting)
{
    return FindValue<uint32_t>(store, setting.name);
}

std::optional<bool> Find(const SettingsStore& store, const FlagSetting& setting)
{
    std::optional<uint32_t> stored = FindValue<uint32_t>(store, setting.name);
    if (!stored)
        return std::nullopt;
    // Uses the same IsOn rule as Load, so Find and Load agree on whether a stored number counts as
    // on.
    return IsOn(*stored, setting.on);
}

std::optional<std::string> Find(const SettingsStore& store, const TextSetting& setting)
{
    return FindValue<std::string>(store, setting.name);
}

bool Save(SettingsStore& store, const NumberSetting& setting, uint32_t value)
{
    return store.PutEntry(setting.name, value);
}

bool Save(SettingsStore& store, const FlagSetting& setting, bool on)
{
    return store.PutEntry(setting.name, on ? 1u : 0u);
}

bool Save(SettingsStore& store, const TextSetting& setting, std::string_view value)
{
    return store.PutEntry(setting.name, value);
}
