// One blocked client address or block of addresses, for a limited time.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

struct BlockEntry {
    std::string name;      // shown as the resolved name; new entries repeat the address
    std::string address;   // an address or a prefix the client's address is matched against
    int32_t start = 0;     // seconds since 1970, 32-bit like the file's numbers
    int32_t duration = 0;  // seconds, counted from start

    bool operator==(const BlockEntry&) const = default;
};

using BlockEntries = std::vector<BlockEntry>;

// A new entry lasts 1000 days.
inline constexpr int32_t kNewBlockSeconds = 86400000;

// Seconds since the entry's start, in wrapping 32-bit arithmetic, so that
// a start written after 2038 still compares correctly with the clock.
inline int32_t SecondsSinceStart(const BlockEntry& entry, time_t when)
{
    return static_cast<int32_t>(static_cast<uint32_t>(when) - static_cast<uint32_t>(entry.start));
}

// Active while less than `duration` seconds have passed since `start`.
inline bool IsActive(const BlockEntry& entry, time_t when)
{
    return SecondsSinceStart(entry, when) < entry.duration;
}
