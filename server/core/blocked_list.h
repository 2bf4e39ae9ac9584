// The blocked client addresses, kept in line with their file in the data
// folder: expired entries leave the file at the next refresh, and a file
// edited by hand (or deleted) is read again when it changes. A line of the
// file that is not a sound entry is noted as a settings problem, with the
// file and its line.
#pragma once

#include "server/core/block_entry.h"
#include "server/core/blocked_list_file.h"
#include "support/file_store.h"
#include "support/ip_prefix.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class BlockedList {
public:
    // Forgets the file's recorded identity, so the next refresh reads it.
    void SetPath(std::string path);
    const std::string& path() const { return path_; }

    // True when an entry naming the address, or a prefix holding it, is
    // active at `when`. An IPv4 client seen as ::ffff:a.b.c.d is the IPv4
    // address. Expiry counts here too, between refreshes.
    bool IsBlocked(const IpAddress& address, time_t when) const;
    // The same for an address as text; text that is no address is never blocked.
    bool IsBlocked(std::string_view address, time_t when) const;

    // Brings the list in line with the file. The file is read only when it
    // changed since the last refresh or an entry has expired; when lines
    // have to go, what was read is written back without them, and the
    // file's identity after that rewrite is recorded, so the rewrite does
    // not count as a change. A missing file empties the list.
    void Refresh(time_t now);
    // Refresh for the serving loop, which finishes requests all the time:
    // the file is looked at no more than once a second of `nowMs` (a steady
    // clock; the first time after SetPath at once), so a hand edit takes
    // effect within a second rather than costing a look per request.
    void RefreshWhenDue(time_t now, int64_t nowMs);

    // The IP Blocking dialog's OK: `change` makes the new list from the
    // file's entries as they are at this moment, the list takes it over and
    // the file is written anew with the entries active at `now`, all under
    // the file's lock, so that an entry another program adds meanwhile is
    // neither lost nor undone.
    using Change = std::function<BlockEntries(BlockEntries current)>;
    void Edit(const Change& change, time_t now);

    const BlockEntries& entries() const { return entries_; }

private:
    bool AnyExpired(time_t now) const;
    void Take(BlockEntries entries);
    void Read(const BlockFileRead& file);

    std::string path_;
    BlockEntries entries_;
    std::vector<std::optional<IpPrefix>> blocks_;  // what each entry's address names
    std::vector<UnreadBlockLine> unread_;          // written back as they stand
    std::unordered_set<std::string> told_;         // lines reported as no sound entry
    FileIdentity recorded_ = kNoFile;
    std::optional<int64_t> refreshedAtMs_;  // by RefreshWhenDue
};
