/*
 * Checks stored widths against a usable range, writes defaults for missing ones at once, and
 * stores widths clamped at zero, keyed by column title.
 */
#include "desktop/stored_column_width.h"

#include <algorithm>
#include <cstdint>

namespace {

// Narrower than 8 pixels a column cannot be found again to drag it wider;
// wider than 4000 it is no longer a width but a damaged value.
constexpr bool IsUsableColumnWidth(uint32_t width)
{
    return width >= 8 && width <= 4000;
}

int FillWidth(std::span<const int> before, ColumnFill fill)
{
    // Example: listWidth 600, margin 20 and earlier widths 200 and 150 leave 230; a narrower list
    // is raised to minimum.
    int rest = fill.listWidth - fill.margin;
    for (int width : before)
        rest -= width;
    return std::max(rest, fill.minimum);
}

void StoreColumnWidth(SettingsStore& store, std::string_view title, int width)
{
    // A negative width is stored as 0, which a later load treats as missing.
    store.PutEntry(title, static_cast<uint32_t>(std::max(width, 0)));
}

}  // namespace

std::vector<int> LoadColumnWidths(SettingsStore& store, std::span<const StoredColumn> columns, ColumnFill fill)
{
    std::vector<int> widths;
    for (const StoredColumn& column : columns) {
        uint32_t stored = 0;
        if (store.GetEntry(column.title, stored) && IsUsableColumnWidth(stored)) {
            widths.push_back(static_cast<int>(stored));
            continue;
        }
        // A filling column counts only the widths of columns before it in the table.
        const int width = column.defaultWidth > 0 ? column.defaultWidth : FillWidth(widths, fill);
        StoreColumnWidth(store, column.title, width);
        widths.push_back(width);
    }
    return widths;
}

void StoreColumnWidths(SettingsStore& store, std::span<const StoredColumn> columns, std::span<const int> widths)
{
    // Stops at the shorter span, so extra widths or extra columns are ignored.
    for (size_t i = 0; i < columns.size() && i < widths.size(); ++i)
        StoreColumnWidth(store, columns[i].title, widths[i]);
}
