// Child processes: started straight from an argument vector (never through
// a shell), watched through a pidfd, and always reaped.
#pragma once

#include "support/event_loop.h"
#include "support/unique_fd.h"

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct SpawnPlan {
    std::vector<std::string> arguments;    // arguments[0] is the program's path
    std::vector<std::string> environment;  // "NAME=value" entries, in order
    std::string workingFolder;             // empty: the caller's
    int standardInput = -1;
    int standardOutput = -1;  // standard error goes to the same file
};

// A started child, leader of its own process group. Destroying one that has
// not been reaped kills its group and reaps it, so no zombie is left behind.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(pid_t pid, UniqueFd pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {}
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ~ChildProcess();

    explicit operator bool() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Readable once the child has exited.
    int pidfd() const { return pidfd_.get(); }

    // Sends the signal to the child and the rest of its process group.
    void Signal(int signal);
    // Reaps the child when it has exited; true once reaped.
    bool TryReap();
    // Waits for the exit and reaps; the wait status.
    int WaitForExit();

private:
    pid_t pid_ = -1;
    UniqueFd pidfd_;
};

// Starts the program with an empty signal mask and every signal at its
// default action (the server blocks and ignores some), its standard
// streams on the given descriptors and no other descriptor open.
// Returns 0, or the errno value of the failure.
int SpawnProcess(const SpawnPlan& plan, ChildProcess& child);

// Children whose results nobody waits for any more: asked to stop at once
// (SIGTERM), killed when they have not stopped after the grace period, and
// reaped on the loop thread as soon as they exit.
class ChildReaper {
public:
    ChildReaper(EventLoop& loop, int64_t graceMs);
    ~ChildReaper();  // kills and reaps every child still held
    ChildReaper(const ChildReaper&) = delete;
    ChildReaper& operator=(const ChildReaper&) = delete;

    void Adopt(ChildProcess child);
    size_t size() const { return orphans_.size(); }

private:
    class Orphan;
    void Release(Orphan* orphan);

    EventLoop& loop_;
    int64_t graceMs_;
    std::unordered_map<Orphan*, std::unique_ptr<Orphan>> orphans_;
};
