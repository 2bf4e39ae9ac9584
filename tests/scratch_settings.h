// A settings file of a test's own, apart from any profile: for the windows
// and rules that are handed their settings rather than reaching for them.
#pragma once

#include "settings/settings_store.h"
#include "tests/test_support.h"

#include <string>
#include <string_view>

class ScratchSettings {
public:
    // A key of the scratch file.
    SettingsStore Store(std::string_view key = "Software\\Kx\\Test") const
    {
        return SettingsStore::InFile(path(), key);
    }
    // The file's text, as a person could have written it.
    void Write(std::string_view text) const { testing_support::WriteText(path(), std::string(text)); }
    std::string Read() const { return testing_support::ReadText(path()); }
    std::string path() const { return folder_ / "settings.reg"; }

private:
    testing_support::TempFolder folder_;
};
