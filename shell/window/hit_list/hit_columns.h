// The hit list's columns, in one table: title, default width, cell text,
// and the order a click on the column's header puts the rows in.
#pragma once

#include "desktop/stored_column_width.h"
#include "server/core/hit_records.h"

#include <array>
#include <string>
#include <string_view>

inline constexpr int kHitColumnCount = 7;
inline constexpr std::array<StoredColumn, kHitColumnCount> kHitColumns = {{
    {"Hit Name", 150},
    {"In Folder", 200},
    {"#Hits", 50},
    {"Time Last Hit", 140},
    {"Total Size", 60},
    {"Last Refered By", 225},
    {"Last URL", 200},
}};

std::string HitCellText(const HitRecord& hit, int column);

// True when `a` goes above `b` once the rows are sorted by the column.
bool HitRowBefore(int column, const HitRecord& a, const HitRecord& b);
