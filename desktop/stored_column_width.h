// Column widths kept in a settings store, which a person may edit by hand:
// a stored width no column can have counts as missing.
#pragma once

#include "settings/settings_store.h"

#include <string_view>

// The width stored under `name`, or `defaultWidth` when it is missing or
// damaged; the default is then written back at once, so that the file
// shows what can be changed.
int LoadColumnWidth(SettingsStore& store, std::string_view name, int defaultWidth);
void StoreColumnWidth(SettingsStore& store, std::string_view name, int width);
