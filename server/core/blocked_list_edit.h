// What the IP Blocking dialog does to the list, apart from any display: it
// edits a copy, and on OK the copy replaces the server's list together with
// whatever changed in that list while the dialog was open.
#pragma once

#include "server/core/block_entry.h"

#include <string>
#include <string_view>

struct BlockingEdit {
    BlockEntries snapshot;  // the server's list when the dialog opened
    BlockEntries working;   // the copy the operator edits
};

BlockingEdit BeginBlockingEdit(const BlockEntries& current);
// The list to take over on OK: the working copy, followed by every entry
// of `current` the snapshot does not hold (entries that arrived or changed
// while the dialog was open).
BlockEntries FinishBlockingEdit(const BlockEntries& current, BlockingEdit edit);

// New: blocks `address` for 1000 days from `now`; the address also serves
// as its name and is not checked. An empty answer adds nothing (false).
bool AddBlockEntry(BlockEntries& working, std::string_view address, time_t now);
// Delete: false, and nothing removed, without a selection (-1) or past the end.
bool DeleteBlockEntry(BlockEntries& working, int row);

// The remaining time of an entry as its three spinners show it.
struct RemainingTime {
    int days = 0;
    int hours = 0;    // 0-23
    int minutes = 0;  // 0-59
    int seconds = 0;  // 0-59, not shown
    bool operator==(const RemainingTime&) const = default;
};
inline constexpr int kMaxShownDays = 1000;

// Selecting an entry: its remaining time at `now` (zero once it has
// expired). More than 1000 days are shown as 1000, and the entry is
// shortened to end when the time shown says.
RemainingTime ShowRemainingTime(BlockEntry& entry, time_t now);
// A spinner changed: the entry now ends at `now` plus the days, hours and
// minutes given plus the seconds part of its remaining time; its start
// stays.
void ChangeRemainingTime(BlockEntry& entry, int days, int hours, int minutes, time_t now);

// The start and end texts: local time in the fixed asctime form
// ("Wed Jun 30 21:49:08 1993", without the line end).
std::string BlockStartText(const BlockEntry& entry, time_t now);
std::string BlockEndText(const BlockEntry& entry, time_t now);
