/*
 * Holds listing entries as fixed records that point into one shared name buffer, and sorts those
 * records in place. Add appends the name and records its offset and length, and operator[]
 * rebuilds an entry whose name views that buffer.
 */
#include "server/engine/listing_entries.h"

#include "support/text.h"

#include <algorithm>
#include <limits>

void ListingEntries::Add(const ListingEntry& entry)
{
    // Offsets are 32 bits: a folder whose names pass 4 GiB is listed in part.
    if (entry.name.size() > std::numeric_limits<uint16_t>::max() ||
        names_.size() + entry.name.size() > std::numeric_limits<uint32_t>::max())
        return;
    records_.push_back({static_cast<uint32_t>(names_.size()), static_cast<uint16_t>(entry.name.size()), entry.isFolder,
                        entry.size, static_cast<int64_t>(entry.modified)});
    names_.append(entry.name);
}

ListingEntry ListingEntries::operator[](size_t index) const
{
    const Record& record = records_[index];
    return {NameOf(record), record.isFolder, record.size, static_cast<time_t>(record.modified)};
}

void ListingEntries::Sort(ListingOrder order)
{
    const auto byKey = [this, key = order.key](const Record& a, const Record& b) {
        if (key == SortKey::Modified && a.modified != b.modified)
            return a.modified < b.modified;
        if (key == SortKey::Size && a.size != b.size)
            return a.size < b.size;
        return LessIgnoringCase(NameOf(a), NameOf(b));
    };
    const bool descending = order.order == SortOrder::Descending;
    // Folders stay first even in descending order, because only byKey's arguments are swapped;
    // ties by name are reversed too, so files "b" 10, "A" 10 and "c" 5 by size descending give b,
    // A, c.
    std::sort(records_.begin(), records_.end(), [&](const Record& a, const Record& b) {
        if (a.isFolder != b.isFolder)
            return a.isFolder;
        return descending ? byKey(b, a) : byKey(a, b);
    });
}
