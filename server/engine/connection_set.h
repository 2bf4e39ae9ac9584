// The live connections, oldest first: swept once a second for their time
// limits, counted per client (an IPv6 one by its /64), and destroyed together when the
// server shuts down. The slots for running programs are handed out here, and
// the programs that connections leave running when they go are reaped here.
// When room is needed, connections kept idle between requests go first, then
// those that have waited longest without sending a whole head.
#pragma once

#include "server/engine/program_slots.h"
#include "support/event_loop.h"
#include "support/ip_address.h"
#include "support/process.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>

class Connection;

class ConnectionSet {
public:
    explicit ConnectionSet(EventLoop& loop);
    ~ConnectionSet();
    ConnectionSet(const ConnectionSet&) = delete;
    ConnectionSet& operator=(const ConnectionSet&) = delete;

    void Add(Connection* connection);
    void Remove(Connection* connection);
    size_t size() const { return count_; }
    // Connections one client may hold at once; 0 for no limit.
    void SetMaxPerAddress(uint32_t limit) { maxPerAddress_ = limit; }
    // Whether a connection from `peer` may join the ones that address holds.
    // At its limit, the address's oldest idle connection, else its
    // connection that has waited longest without a whole head, is closed
    // for it (a client that reset it may not have been noticed yet); with
    // none such, the new one is refused.
    bool MakeRoomFor(const Endpoint& peer);
    // Closes up to `count` connections, idle ones first, then those still
    // reading their head that have waited longest; returns how many it closed.
    size_t CloseToMakeRoom(size_t count);
    // The server is shutting down: idle connections close now, the others
    // once their present answer is sent.
    void StopKeepingAlive();
    bool keepingAlive() const { return keepingAlive_; }
    // Deletes every live connection at once.
    void CloseAll();
    ChildReaper& reaper() { return reaper_; }
    ProgramSlots& programs() { return programs_; }

private:
    void Sweep();

    EventLoop& loop_;
    EventLoop::TimerId sweepTimer_;
    Connection* head_ = nullptr;
    Connection* tail_ = nullptr;
    size_t count_ = 0;
    uint32_t maxPerAddress_ = 0;
    bool keepingAlive_ = true;
    std::unordered_map<IpAddress, uint32_t> perAddress_;  // live connections of each client's network
    // Outlive the connections: their destructors give programs and their
    // slots back.
    ProgramSlots programs_;
    ChildReaper reaper_;
};
