// A value of a settings store, declared once with its name as the file
// spells it, its type and its default (setting_table.h), and read and
// written only through the functions below: a value is never read as
// another type than its declaration's, and its name is never spelled again.
#pragma once

#include "settings/settings_store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

template <typename Value>
struct Setting {
    std::string_view name;
    Value fallback;
};
using NumberSetting = Setting<uint32_t>;
using TextSetting = Setting<std::string_view>;

// A flag is stored as a number, 1 on and 0 off. Most flags count any other
// number as on too; a few have only ever counted 1.
enum class FlagOn { NonZero, OnlyOne };
struct FlagSetting {
    std::string_view name;
    bool fallback;
    FlagOn on = FlagOn::NonZero;
};

// The stored value; a missing one is written back with the default at once,
// so that the file shows what can be changed. A value of another type, or
// one that cannot be read, is left in the file as it stands and noted as a
// settings problem (settings_problems.h); the default serves for this run.
uint32_t Load(SettingsStore& store, const NumberSetting& setting);
bool Load(SettingsStore& store, const FlagSetting& setting);
std::string Load(SettingsStore& store, const TextSetting& setting);
// The same with a default worked out at run time (the port, the server's
// name, the working folder) in place of the declared one.
uint32_t Load(SettingsStore& store, const NumberSetting& setting, uint32_t fallback);
std::string Load(SettingsStore& store, const TextSetting& setting, std::string_view fallback);

// The stored value, or nothing when it is missing or of another type;
// nothing is written or noted.
std::optional<uint32_t> Find(const SettingsStore& store, const NumberSetting& setting);
std::optional<bool> Find(const SettingsStore& store, const FlagSetting& setting);
std::optional<std::string> Find(const SettingsStore& store, const TextSetting& setting);

// The stored value, or the default when it is missing or of another type;
// nothing is written or noted.
template <typename AnySetting>
auto Read(const SettingsStore& store, const AnySetting& setting)
{
    using Value = typename decltype(Find(store, setting))::value_type;
    return Find(store, setting).value_or(Value(setting.fallback));
}

// False when the file could not be written.
bool Save(SettingsStore& store, const NumberSetting& setting, uint32_t value);
bool Save(SettingsStore& store, const FlagSetting& setting, bool on);
bool Save(SettingsStore& store, const TextSetting& setting, std::string_view value);

// Whether the file holds a value of either type under the setting's name
// that can be read: for the values whose presence alone says something.
template <typename AnySetting>
bool IsStored(const SettingsStore& store, const AnySetting& setting)
{
    return store.ExistEntry(setting.name);
}
