// The live connections, oldest first: swept once a second for their time
// limits, and destroyed together when the server shuts down. The slots for
// running programs are handed out here, and the programs that connections
// leave running when they go are reaped here.
#pragma once

#include "server/engine/program_slots.h"
#include "support/event_loop.h"
#include "support/process.h"

#include <cstddef>

class CRequestSocket;

class ConnectionSet {
public:
    explicit ConnectionSet(EventLoop& loop);
    ~ConnectionSet();
    ConnectionSet(const ConnectionSet&) = delete;
    ConnectionSet& operator=(const ConnectionSet&) = delete;

    void Add(CRequestSocket* connection);
    void Remove(CRequestSocket* connection);
    size_t size() const { return count_; }
    // Deletes every live connection at once.
    void CloseAll();
    ChildReaper& reaper() { return reaper_; }
    ProgramSlots& programs() { return programs_; }

private:
    void Sweep();

    EventLoop& loop_;
    EventLoop::TimerId sweepTimer_;
    CRequestSocket* head_ = nullptr;
    CRequestSocket* tail_ = nullptr;
    size_t count_ = 0;
    // Outlive the connections: their destructors give programs and their
    // slots back.
    ProgramSlots programs_;
    ChildReaper reaper_;
};
