// What the Web View dialog decides, apart from its widgets so that it runs
// without a display: the columns of its two lists, and the post size typed
// in megabytes.
#pragma once

#include "desktop/stored_column_width.h"

#include <cstdint>
#include <string_view>

inline constexpr StoredColumn kFolderColumns[] = {{"Name", 100}, {"Protected", 60}, {"Folder", 0}};
inline constexpr StoredColumn kExeColumns[] = {{"Executable", 100}, {"Name", 0}};

// Each list's last column fills its client width, less a margin so that no
// scroll bar appears; a narrow list still shows some of it.
constexpr ColumnFill ListFill(int clientWidth)
{
    return {clientWidth, 10, 60};
}

// The "Maximum Postdata Size" box's digits as megabytes; a number too big
// for the setting stays too big rather than wrapping round to a small one.
uint32_t PostSizeMbFromText(std::string_view digits);
