#include "server/core/blocked_list.h"

#include "server/core/blocked_list_file.h"

#include <algorithm>

void BlockedList::SetPath(std::string path)
{
    path_ = std::move(path);
    recorded_ = kNoFile;
}

bool BlockedList::IsBlocked(std::string_view address, time_t when) const
{
    return std::any_of(entries_.begin(), entries_.end(), [&](const BlockEntry& entry) {
        return entry.address == address && IsActive(entry, when);
    });
}

bool BlockedList::AnyExpired(time_t now) const
{
    return std::any_of(entries_.begin(), entries_.end(),
                       [now](const BlockEntry& entry) { return !IsActive(entry, now); });
}

void BlockedList::Refresh(time_t now)
{
    FileIdentity current = CurrentIdentity(path_);
    if (current == kNoFile) {
        entries_.clear();
        return;
    }
    if (current == recorded_ && !AnyExpired(now))
        return;

    entries_.clear();
    if (ReadBlockFile(path_, now, entries_)) {
        // Someone writing the file while it was read: what was read may be
        // a part, and rewriting it would undo their edit. Read it again at
        // the next refresh instead.
        if (CurrentIdentity(path_) != current)
            return;
        WriteBlockFile(path_, entries_, now);
    }
    recorded_ = CurrentIdentity(path_);
}

void BlockedList::Replace(BlockEntries entries, time_t now)
{
    entries_ = std::move(entries);
    // A file that could not be written keeps its recorded identity: had it
    // been edited by hand meanwhile, the next refresh still picks that up.
    if (WriteBlockFile(path_, entries_, now))
        recorded_ = CurrentIdentity(path_);
}
