/*
 * Gives each hit-list column its cell text and its sort rule, both chosen by column index 0 to 6
 * in the order of kHitColumns. Text columns sort ascending and ignore case. Hits, time and size
 * sort descending, so the largest come first. The name column uses a layered order. An
 * out-of-range column gets empty text and never orders rows.
 */
#include "shell/window/hit_list/hit_columns.h"

#include "support/text.h"

#include <ctime>

namespace {

std::string LastHitText(const HitRecord& hit)
{
    // A record with no hits has no time to show.
    if (hit.hits == 0)
        return {};
    tm local{};
    // If the conversion to local time fails, the cell is also left empty.
    if (!::localtime_r(&hit.lastHit, &local))
        return {};
    char text[16];
    // strftime returns 0 when the text does not fit, and that is shown as empty.
    return std::strftime(text, sizeof text, "%H:%M:%S", &local) ? text : "";
}

bool TextBefore(std::string_view a, std::string_view b)
{
    return CompareIgnoreCase(a, b) < 0;
}

// Folders first, then the served documents by name and folder, then the
// others by status.
bool NameBefore(const HitRecord& a, const HitRecord& b)
{
    if (a.isFolder != b.isFolder)
        return a.isFolder;
    const bool aServed = a.status == 200;
    if (aServed != (b.status == 200))
        return aServed;
    // Records that were not served sort by status code alone, so 301 comes before 404.
    if (!aServed)
        return a.status < b.status;
    if (int byName = CompareIgnoreCase(a.name, b.name))
        return byName < 0;
    return TextBefore(a.folder, b.folder);
}

}  // namespace

std::string HitCellText(const HitRecord& hit, int column)
{
    switch (column) {
    case 0:
        return hit.name;
    case 1:
        return hit.folder;
    case 2:
        return std::to_string(hit.hits);
    case 3:
        return LastHitText(hit);
    case 4:
        // The size is printed as a signed 64-bit number.
        return std::to_string(static_cast<int64_t>(hit.totalSize));
    case 5:
        return hit.referer;
    case 6:
        return hit.url;
    default:
        return {};
    }
}

bool HitRowBefore(int column, const HitRecord& a, const HitRecord& b)
{
    switch (column) {
    case 0:
        return NameBefore(a, b);
    case 1:
        return TextBefore(a.folder, b.folder);
    case 2:
        // More hits sort higher.
        return a.hits > b.hits;
    case 3:
        return a.lastHit > b.lastHit;
    case 4:
        return a.totalSize > b.totalSize;
    case 5:
        return TextBefore(a.referer, b.referer);
    case 6:
        return TextBefore(a.url, b.url);
    default:
        return false;
    }
}
