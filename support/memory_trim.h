// Gives freed heap memory back to the system once a burst of work is over.
// The allocator keeps what a burst freed (connection buffers, requests) for
// reuse; after thousands of connections that is hundreds of megabytes the
// server no longer needs. Trimming on every quiet moment would cost a walk
// of the heap each time, so it happens once per burst.
#pragma once

#include <cstddef>
#include <functional>

class BurstTrimmer {
public:
    // A burst: this many live items at once, or this much work done, since
    // the last trim.
    static constexpr size_t kBurstLoad = 64;
    static constexpr size_t kBurstWork = 1000;
    // The burst is over once the load has fallen to this.
    static constexpr size_t kQuietLoad = 4;

    // `trim` gives the memory back; malloc_trim unless a test says otherwise.
    explicit BurstTrimmer(std::function<void()> trim = {});

    // Called from the idle step with the current load (live connections and
    // queued work) and the work finished since the last call. True when it
    // trimmed.
    bool Step(size_t load, size_t workDone);

private:
    std::function<void()> trim_;
    size_t peakLoad_ = 0;
    size_t work_ = 0;
};
