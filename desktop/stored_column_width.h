// A list's column widths kept in a settings store of their own (a sub-key),
// which a person may edit by hand: one value per column, named by the
// column's title. A stored width no column can have counts as missing.
#pragma once

#include "settings/settings_store.h"

#include <span>
#include <string_view>
#include <vector>

struct StoredColumn {
    std::string_view title;  // shown in the header, and the name of the width's value
    int defaultWidth;        // pixels; 0: the column fills what the columns before it leave
};

// Where a filling column's default comes from.
struct ColumnFill {
    int listWidth = 0;  // the list's client width
    int margin = 0;     // left free, so that no scroll bar appears
    int minimum = 0;    // the least a narrow list still gives the column
};

// The width stored for each column, or its default when it is missing or
// damaged; a default is written back at once, so that the file shows what
// can be changed. A filling column's default is the list's width less the
// margin and the widths of the columns before it, as loaded.
std::vector<int> LoadColumnWidths(SettingsStore& store, std::span<const StoredColumn> columns, ColumnFill fill = {});
void StoreColumnWidths(SettingsStore& store, std::span<const StoredColumn> columns, std::span<const int> widths);
