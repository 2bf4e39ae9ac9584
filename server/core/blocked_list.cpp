#include "server/core/blocked_list.h"

#include "server/core/blocked_list_file.h"
#include "support/file_lock.h"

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

    FileRead file = ReadWholeFile(path_);
    if (file.status != ReadStatus::Ok) {
        entries_.clear();
        recorded_ = CurrentIdentity(path_);
        return;
    }
    entries_ = ParseBlockText(file.text, now);
    // The identity the file had when it was opened: a write that lands
    // while or after it is read still counts as a change.
    recorded_ = file.identity;

    // Written back only when lines have to go (or change their layout), and
    // never over a file someone else wrote meanwhile: what was read may be
    // a part of it, and rewriting it would undo their edit. The lock keeps
    // other writers out between that look and the write.
    std::string text = FormatBlockText(entries_, now);
    if (text == file.text)
        return;
    FileLock lock = FileLock::Exclusive(path_);
    if (!lock || CurrentIdentity(path_) != file.identity)
        return;
    if (std::optional<FileIdentity> written = WriteBlockFile(path_, text))
        recorded_ = *written;  // our own rewrite is no change
}

void BlockedList::Edit(const Change& change, time_t now)
{
    FileLock lock = FileLock::Exclusive(path_);
    FileRead file = ReadWholeFile(path_);
    // A file that cannot be read counts as what was last read of it.
    BlockEntries current = file.status == ReadStatus::Failed ? entries_ : ParseBlockText(file.text, now);
    entries_ = change(std::move(current));
    if (!lock)
        return;  // writing could undo another writer's edit
    // A file that could not be written keeps its recorded identity: had it
    // been edited by hand meanwhile, the next refresh still picks that up.
    if (std::optional<FileIdentity> written = WriteBlockFile(path_, FormatBlockText(entries_, now)))
        recorded_ = *written;
}
