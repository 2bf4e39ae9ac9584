#include "server/core/blocked_list.h"

#include "settings/server_settings.h"
#include "support/file_lock.h"

#include <algorithm>

void BlockedList::SetPath(std::string path)
{
    path_ = std::move(path);
    recorded_ = kNoFile;
    refreshedAtMs_.reset();
}

bool BlockedList::IsBlocked(const IpAddress& address, time_t when) const
{
    for (size_t at = 0; at < entries_.size(); ++at)
        if (blocks_[at] && blocks_[at]->Contains(address) && IsActive(entries_[at], when))
            return true;
    return false;
}

bool BlockedList::IsBlocked(std::string_view address, time_t when) const
{
    std::optional<IpAddress> parsed = IpAddress::Parse(address);
    return parsed && IsBlocked(*parsed, when);
}

void BlockedList::Take(BlockEntries entries)
{
    entries_ = std::move(entries);
    blocks_.clear();
    for (const BlockEntry& entry : entries_)
        blocks_.push_back(IpPrefix::Parse(entry.address));
}

void BlockedList::Read(const BlockFileRead& file)
{
    Take(file.entries);
    unread_ = file.unread;
    // Told once, though a rewrite may move the line.
    for (const BlockLineProblem& problem : file.problems)
        if (told_.insert(problem.text).second)
            NoteSettingsProblem(BlockLineProblemText(path_, problem));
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
        Read({});
        return;
    }
    if (current == recorded_ && !AnyExpired(now))
        return;

    FileRead file = ReadWholeFile(path_);
    if (file.status != ReadStatus::Ok) {
        Read({});
        recorded_ = CurrentIdentity(path_);
        return;
    }
    Read(ParseBlockFile(file.text, now));
    // The identity the file had when it was opened: a write that lands
    // while or after it is read still counts as a change.
    recorded_ = file.identity;

    // Written back only when lines have to go (or change their layout), and
    // never over a file someone else wrote meanwhile: what was read may be
    // a part of it, and rewriting it would undo their edit. The lock keeps
    // other writers out between that look and the write.
    std::string text = FormatBlockFile(entries_, unread_, now);
    if (text == file.text)
        return;
    FileLock lock = FileLock::Exclusive(path_);
    if (!lock || CurrentIdentity(path_) != file.identity)
        return;
    if (std::optional<FileIdentity> written = WriteBlockFile(path_, text))
        recorded_ = *written;  // our own rewrite is no change
}

void BlockedList::RefreshWhenDue(time_t now, int64_t nowMs)
{
    constexpr int64_t kIntervalMs = 1000;
    if (refreshedAtMs_ && nowMs - *refreshedAtMs_ < kIntervalMs)
        return;
    refreshedAtMs_ = nowMs;
    Refresh(now);
}

void BlockedList::Edit(const Change& change, time_t now)
{
    FileLock lock = FileLock::Exclusive(path_);
    FileRead file = ReadWholeFile(path_);
    // A file that cannot be read counts as what was last read of it.
    if (file.status != ReadStatus::Failed)
        Read(ParseBlockFile(file.text, now));
    Take(change(entries_));
    if (!lock)
        return;  // writing could undo another writer's edit
    // A file that could not be written keeps its recorded identity: had it
    // been edited by hand meanwhile, the next refresh still picks that up.
    if (std::optional<FileIdentity> written = WriteBlockFile(path_, FormatBlockFile(entries_, unread_, now)))
        recorded_ = *written;
}
