// What the Web View dialog decides, apart from its widgets so that it runs
// without a display: the columns of its two lists with their stored widths,
// and the post size typed in megabytes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

struct ListColumn {
    std::string_view title;  // also the name of the width's value
    int defaultWidth;        // pixels; 0: what the columns before it leave
};

inline constexpr std::string_view kFolderColumnsKey = "ColumnsFolders";
inline constexpr ListColumn kFolderColumns[] = {{"Name", 100}, {"Protected", 60}, {"Folder", 0}};
inline constexpr std::string_view kExeColumnsKey = "ColumnsExes";
inline constexpr ListColumn kExeColumns[] = {{"Executable", 100}, {"Name", 0}};

// The widths stored under `key`, each missing one written back with its
// default at once. The last column's default fills the list's client width
// less the columns before it and a margin; a stored width no column can
// have (a damaged or hand-edited file) counts as missing.
std::vector<int> LoadColumnWidths(std::string_view key, std::span<const ListColumn> columns, int clientWidth);
void StoreColumnWidths(std::string_view key, std::span<const ListColumn> columns, std::span<const int> widths);

// The "Maximum Postdata Size" box's digits as megabytes; a number too big
// for the setting stays too big rather than wrapping round to a small one.
uint32_t PostSizeMbFromText(std::string_view digits);
