/*
 * Column widths for list views are kept under a named sub key of the server registry, with one
 * entry per column title. LoadColumnWidths reads each stored width and falls back to a default
 * when the entry is missing or unusable; it writes that default back so the registry is complete
 * next time. StoreColumnWidths writes current widths. PostSizeMbFromText reads a typed megabyte
 * count.
 */
#include "shell/web_view_rules.h"

#include "server/core/server_settings.h"
#include "shell/column_width.h"

#include <limits>

namespace {

// The margin the last column leaves, so that no scroll bar appears.
constexpr int kLastColumnMargin = 10;
// The filling column keeps at least this much when the list is narrow.
constexpr int kMinFillWidth = 60;

// A positive defaultWidth is used as is. Otherwise the column fills what is left after the margin
// and the earlier columns only. For example, client 500 with earlier defaults 200 and 150 gives
// 500-10-200-150 = 140. Anything below 60 becomes 60.
uint32_t DefaultWidth(std::span<const ListColumn> columns, size_t index, int clientWidth)
{
    if (columns[index].defaultWidth > 0)
        return static_cast<uint32_t>(columns[index].defaultWidth);
    int rest = clientWidth - kLastColumnMargin;
    for (size_t i = 0; i < index; ++i)
        rest -= columns[i].defaultWidth;
    return static_cast<uint32_t>(std::max(rest, kMinFillWidth));
}

}  // namespace

std::vector<int> LoadColumnWidths(std::string_view key, std::span<const ListColumn> columns, int clientWidth)
{
    KX_REGISTRY store = ServerRegistry().SubKey(key);
    std::vector<int> widths;
    for (size_t i = 0; i < columns.size(); ++i) {
        uint32_t width = DefaultWidth(columns, i, clientWidth);
        uint32_t stored = 0;
        // A missing or unusable entry is replaced by the default, so the stored value and the
        // returned width agree.
        if (store.GetEntry(columns[i].title, stored) && IsUsableColumnWidth(stored))
            width = stored;
        else
            store.PutEntry(columns[i].title, width);
        widths.push_back(static_cast<int>(width));
    }
    return widths;
}

void StoreColumnWidths(std::string_view key, std::span<const ListColumn> columns, std::span<const int> widths)
{
    KX_REGISTRY store = ServerRegistry().SubKey(key);
    // Stops at the shorter of the two spans, so extra widths or columns are ignored.
    for (size_t i = 0; i < columns.size() && i < widths.size(); ++i)
        store.PutEntry(columns[i].title, static_cast<uint32_t>(std::max(widths[i], 0)));
}

uint32_t PostSizeMbFromText(std::string_view digits)
{
    constexpr uint64_t kCeiling = std::numeric_limits<uint32_t>::max();
    uint64_t megabytes = 0;
    // Only the leading digits count: "12a" gives 12, and "" or "a1" gives 0. The running value is
    // held at the uint32 maximum, so "99999999999" gives 4294967295 instead of wrapping.
    for (char c : digits) {
        if (c < '0' || c > '9')
            break;
        megabytes = std::min<uint64_t>(megabytes * 10 + static_cast<uint64_t>(c - '0'), kCeiling);
    }
    return static_cast<uint32_t>(megabytes);
}
