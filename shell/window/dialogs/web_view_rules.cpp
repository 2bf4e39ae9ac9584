#include "shell/window/dialogs/web_view_rules.h"

#include "desktop/stored_column_width.h"
#include "settings/server_settings.h"

#include <limits>

namespace {

// The margin the last column leaves, so that no scroll bar appears.
constexpr int kLastColumnMargin = 10;
// The filling column keeps at least this much when the list is narrow.
constexpr int kMinFillWidth = 60;

int DefaultWidth(std::span<const ListColumn> columns, size_t index, int clientWidth)
{
    if (columns[index].defaultWidth > 0)
        return columns[index].defaultWidth;
    int rest = clientWidth - kLastColumnMargin;
    for (size_t i = 0; i < index; ++i)
        rest -= columns[i].defaultWidth;
    return std::max(rest, kMinFillWidth);
}

}  // namespace

std::vector<int> LoadColumnWidths(std::string_view key, std::span<const ListColumn> columns, int clientWidth)
{
    SettingsStore store = ServerRegistry().SubKey(key);
    std::vector<int> widths;
    for (size_t i = 0; i < columns.size(); ++i)
        widths.push_back(LoadColumnWidth(store, columns[i].title, DefaultWidth(columns, i, clientWidth)));
    return widths;
}

void StoreColumnWidths(std::string_view key, std::span<const ListColumn> columns, std::span<const int> widths)
{
    SettingsStore store = ServerRegistry().SubKey(key);
    for (size_t i = 0; i < columns.size() && i < widths.size(); ++i)
        StoreColumnWidth(store, columns[i].title, widths[i]);
}

uint32_t PostSizeMbFromText(std::string_view digits)
{
    constexpr uint64_t kCeiling = std::numeric_limits<uint32_t>::max();
    uint64_t megabytes = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            break;
        megabytes = std::min<uint64_t>(megabytes * 10 + static_cast<uint64_t>(c - '0'), kCeiling);
    }
    return static_cast<uint32_t>(megabytes);
}
