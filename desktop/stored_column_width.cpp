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

}  // namespace

int LoadColumnWidth(SettingsStore& store, std::string_view name, int defaultWidth)
{
    uint32_t stored = 0;
    if (store.GetEntry(name, stored) && IsUsableColumnWidth(stored))
        return static_cast<int>(stored);
    StoreColumnWidth(store, name, defaultWidth);
    return defaultWidth;
}

void StoreColumnWidth(SettingsStore& store, std::string_view name, int width)
{
    store.PutEntry(name, static_cast<uint32_t>(std::max(width, 0)));
}
