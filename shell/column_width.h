// Stored column widths come from a settings file a person may edit.
#pragma once

#include <cstdint>

// Narrower than 8 pixels a column cannot be found again to drag it wider;
// wider than 4000 it is no longer a width but a damaged value.
inline constexpr bool IsUsableColumnWidth(uint32_t width)
{
    return width >= 8 && width <= 4000;
}
