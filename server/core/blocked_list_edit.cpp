/*
 * Works on the dialog's copy of the block list and on the times it shows. Every time is derived
 * from an entry's start and duration through SecondsSinceStart. Changing the remaining time
 * therefore rewrites only the duration, and the start stays as stored. FinishBlockingEdit merges
 * the working copy with the server's current list.
 */
#include "server/core/blocked_list_edit.h"

#include <algorithm>
#include <climits>

namespace {

constexpr int64_t kDaySeconds = 86400;

int64_t SecondsLeft(const BlockEntry& entry, time_t now)
{
    return int64_t(entry.duration) - SecondsSinceStart(entry, now);
}

// Sets the duration so that the entry ends `seconds` after `now`, within
// what the 32-bit duration can hold.
void EndIn(BlockEntry& entry, int64_t seconds, time_t now)
{
    // The duration counts from the start, so the elapsed seconds are added: an entry started 100 s
    // ago that should end in 60 s gets 160. The clamp keeps a far end inside int32.
    int64_t duration = std::clamp<int64_t>(SecondsSinceStart(entry, now) + seconds, INT32_MIN, INT32_MAX);
    entry.duration = static_cast<int32_t>(duration);
}

std::string TimeText(time_t when)
{
    tm local{};
    char text[32] = {};
    if (!localtime_r(&when, &local) || !asctime_r(&local, text))
        return {};
    std::string shown(text);
    // asctime_r ends its text with a newline, which is dropped here. A failed conversion gives an
    // empty string.
    if (!shown.empty() && shown.back() == '\n')
        shown.pop_back();
    return shown;
}

RemainingTime Split(int64_t seconds)
{
    RemainingTime shown;
    shown.days = static_cast<int>(seconds / kDaySeconds);
    // For example, 90061 seconds split into 1 day, 1 hour, 1 minute and 1 second.
    shown.hours = static_cast<int>(seconds % kDaySeconds / 3600);
    shown.minutes = static_cast<int>(seconds % 3600 / 60);
    shown.seconds = static_cast<int>(seconds % 60);
    return shown;
}

}  // namespace

BlockingEdit BeginBlockingEdit(const BlockEntries& current)
{
    return {current, current};
}

BlockEntries FinishBlockingEdit(const BlockEntries& current, BlockingEdit edit)
{
    // Compared by value, not by position: an entry that expired meanwhile
    // shifts the ones after it, and they are not news.
    for (const BlockEntry& entry : current)
        if (std::find(edit.snapshot.begin(), edit.snapshot.end(), entry) == edit.snapshot.end())
            edit.working.push_back(entry);
    return std::move(edit.working);
}

bool AddBlockEntry(BlockEntries& working, std::string_view address, time_t now)
{
    if (address.empty())
        return false;
    working.push_back({std::string(address), std::string(address), static_cast<int32_t>(now), kNewBlockSeconds});
    return true;
}

bool DeleteBlockEntry(BlockEntries& working, int row)
{
    if (row < 0 || static_cast<size_t>(row) >= working.size())
        return false;
    working.erase(working.begin() + row);
    return true;
}

RemainingTime ShowRemainingTime(BlockEntry& entry, time_t now)
{
    RemainingTime shown = Split(std::max<int64_t>(SecondsLeft(entry, now), 0));
    if (shown.days > kMaxShownDays) {
        shown.days = kMaxShownDays;
        // The shown hours, minutes and seconds are kept, so the entry ends exactly when the shown
        // time says.
        EndIn(entry, kMaxShownDays * kDaySeconds + shown.hours * 3600 + shown.minutes * 60 + shown.seconds, now);
    }
    return shown;
}

void ChangeRemainingTime(BlockEntry& entry, int days, int hours, int minutes, time_t now)
{
    // Only the seconds part of the old remaining time survives, since the spinners hold no
    // seconds.
    int64_t seconds = std::max<int64_t>(SecondsLeft(entry, now), 0) % 60;
    EndIn(entry, days * kDaySeconds + hours * int64_t(3600) + minutes * int64_t(60) + seconds, now);
}

std::string BlockStartText(const BlockEntry& entry, time_t now)
{
    // The start is rebuilt as now minus the wrapped elapsed seconds rather than from the stored
    // 32-bit value, so it stays right after 2038.
    return TimeText(now - SecondsSinceStart(entry, now));
}

std::string BlockEndText(const BlockEntry& entry, time_t now)
{
    return TimeText(now + SecondsLeft(entry, now));
}
